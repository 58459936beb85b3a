// The program-wide state the polygon editor works on, owned in one place for
// the tests and benchmarks that run the editor without the program frame.
#pragma once

#include "console/console.h"
#include "db/record_file.h"
#include "editor/editor_context.h"

namespace kestran {

struct editor_parts {
    colour_scheme colours;
    settings setup;
    definition def;
    area_record area;
    stored_polygon stored;
    graphics_state graphics;
    editor_state editor;
    diagnostics diag;

    // The editor's view of these parts, on this console and these files.
    editor_context context_over(console& con, record_files& files) {
        return {con, colours, files, setup, def, area, stored, graphics, editor, diag};
    }
};

}  // namespace kestran

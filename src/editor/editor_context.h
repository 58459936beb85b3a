// What the polygon editor works on, and where it goes next.
//
// The editor's procedures are plain functions over an `editor_context`: the
// pieces of program-wide state the editor reads and changes, by reference.
// A procedure that ends a screen of the flow (the editor menu, the node
// command loop) returns an `editor_next` naming what comes next; the program
// frame maps it onto its places, installs the error handler in force before
// each of them and runs them from its place loop, so going round the editor
// for a day never grows the stack. Failures are thrown as `failure` and reach
// the error handler through that loop.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "core/decimal.h"
#include "core/diagnostics.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "db/settings.h"
#include "editor/editor_state.h"
#include "graphics/device.h"
#include "graphics/map_window.h"

namespace kestran {

struct editor_context {
    console& con;
    colour_scheme& colours;
    record_files& files;
    settings& setup;
    definition& def;
    area_record& area;
    stored_polygon& stored;
    graphics_state& graphics;
    editor_state& editor;
    // The loop counters the error screen shows: loop_i follows the node
    // being worked on.
    diagnostics& diag;
};

// The same state as the displays see it.
inline display_context display_view(editor_context& ctx) {
    return display_context{ctx.graphics, ctx.con, ctx.files, ctx.setup, ctx.def, ctx.editor, ctx.diag};
}

enum class editor_next : std::uint8_t {
    editor_menu,
    node_command_loop,
    geographic_menu,       // back to the geographic data menu
    change_database_name,  // the data manager's name change, then the editor menu
    leave_to_dos,
    leave_to_main_menu,  // chain to the suite's main menu
};

}  // namespace kestran

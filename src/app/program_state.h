// Room app (src/app): the program's state, places, menus and screens around
// the editor; it uses every room but topology and gis (no GIS code).
//
// All program-wide state, one struct per owner. Every place and procedure
// takes what it needs from here by reference; there are no globals, so tests
// can run many independent programs in one process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chain.h"
#include "console/console.h"
#include "core/decimal.h"
#include "core/diagnostics.h"
#include "core/error.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "db/settings.h"
#include "editor/editor_state.h"
#include "graphics/device.h"

namespace kestran {

// The places the flow continues at. A place never returns to its caller: it
// names the place that comes next, and the place loop runs it.
enum class place : std::uint8_t {
    start_up,
    file_status_check,
    menu,          // installs the error screen, then shows the menu
    menu_display,  // shows the menu under the handler in force
    definition_screen,
    editor_entry,
    editor_menu,         // one pass of the polygon editor menu
    node_command_loop,   // the node editor, from its loop head
    editor_name_change,  // the database name change, then the editor menu
    error_screen,
    end,  // the program ends with exit_status
};

struct error_info {
    std::string error_code;  // last trapped error; empty until one is
    std::uint16_t error_location = 0;
    std::optional<place> error_handler;

    // Keeps a trapped failure as the last error of the run.
    void record(const failure& f) {
        error_code = f.code();
        error_location = f.location();
    }
};

struct menu_state {
    std::string poly_file_status;
    std::string var_file_status;
    std::string menu_status_line;
    std::vector<std::string> menu_options;
    decimal option_count;
    decimal selected_option;
};

struct program_state {
    console& con;
    record_files& files;
    program_chainer& chainer;

    colour_scheme colours;
    settings setup;
    definition def;
    area_record area;
    stored_polygon stored;
    graphics_state graphics;
    editor_state editor;
    menu_state menu;
    error_info error;
    diagnostics diag;
    // The code reading the settings failed with at start-up; empty when they
    // were read. The definition screen then says what is missing.
    std::string settings_failure;
    int exit_status = 0;
    // The last words left on the cleared screen by an ending (the farewell
    // of the menu or the editor, or an error before any handler), for the
    // terminal to show again once it has been handed back.
    std::string farewell;

    program_state(console& c, record_files& f, program_chainer& ch) : con(c), files(f), chainer(ch) {}
};

}  // namespace kestran

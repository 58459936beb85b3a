// Start-up, the file status check, the geographic data menu and its dispatch.
#include <string>

#include "app/database_functions.h"
#include "app/definition_screen.h"
#include "app/editor_places.h"
#include "app/exits.h"
#include "app/places.h"
#include "app/status_report.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "console/selector.h"
#include "core/error.h"

namespace kestran {
namespace {

const char* const geographic_menu_options[] = {
    "     SET BASIC PARAMETERS FOR A NEW FILE ", "     CREATE OR EDIT POLYGON DATA         ",
    "     DISPLAY POLYGON STATUS              ", "     REORGANIZE A GEOFILE                ",
    "     JOIN TWO DATA FILES                 ", "     IMPORT SEQUENTIAL GEODATA           ",
    "     CHANGE ACTIVE DATA BASE NAME        ", "     CHANGE TOTAL # OF AREAS ON A FILE   ",
    "     RETURN TO MAIN MENU                 ", "     RETURN TO DOS                       ",
};

// Whether a database file opens: the expected way of finding that it has
// not been started is that opening it fails. That failure is a trapped error
// like any other, so its code becomes the last error of the run.
bool database_file_opens(program_state& s, std::string_view suffix) {
    const std::string name = s.setup.database_name + std::string(suffix);
    try {
        open_record_file(s.files, name, 0, 1);
        close_record_file(s.files, 1);
        return true;
    } catch (const failure& f) {
        s.error.error_code = f.code();
        s.error.error_location = f.location();
        close_after_failure(s.files, 1);
        return false;
    }
}

place sample_disk_then_chain(program_state& s, std::string_view program) {
    input_line(s.con, "PUT THE SAMPLE DATA DISK IN DEF. DRIVE & PUSH RETURN WHEN READY");
    return chain_to(s, program);
}

}  // namespace

place start_up(program_state& s) {
    s.colours = colour_scheme{};
    // The disk system needs no reset here: every block goes straight to the
    // disk and every file is found afresh on its next use.
    clear_screen(s.con);
    s.error.error_handler = place::definition_screen;
    try {
        read_settings(s.files, s.setup);
    } catch (const failure& f) {
        s.settings_failure = f.code();
        throw;
    }
    data_disk_prompt(s);
    clear_screen(s.con);
    s.error.error_handler = place::file_status_check;
    if (file_size_kb(s.files, s.setup.database_name + "DBD") >= 1) {
        read_definition(s.files, s.setup, s.def);
        return place::file_status_check;
    }
    return place::definition_screen;
}

place file_status_check(program_state& s) {
    s.menu.poly_file_status = database_file_opens(s, "GEO") ? " POLY FILE EXISTS" : " POLY FILE NOT STARTED ";
    s.menu.var_file_status =
        s.setup.database_name + (database_file_opens(s, "INF") ? " VAR FILE EXISTS" : " VAR FILE NOT STARTED");
    return place::menu;
}

place menu_display(program_state& s) {
    clear_screen(s.con);
    s.menu.menu_options.assign(std::begin(geographic_menu_options), std::end(geographic_menu_options));
    s.menu.option_count = 10;
    s.menu.menu_status_line = s.menu.poly_file_status + " " + s.menu.var_file_status;
    const menu_request request{s.menu.menu_status_line, "GEOGRAPHIC DATA MENU", "SELECT AN OPTION:",
                               &s.menu.menu_options, s.setup.database_name};
    const int chosen = select_option(s.con, s.colours, request);
    s.menu.selected_option = chosen;
    switch (chosen) {
        case 1:
            return place::definition_screen;
        case 2:
            return place::editor_entry;
        case 3:
            print_status_report(s);
            return place::menu;
        case 7:
            change_database_name(s);
            return place::menu;
        default:
            break;
    }
    clear_screen(s.con);
    switch (chosen) {
        case 10:
            print_line(s.con, "THANKS FOR USING TERVALIX");
            return end_program(s, "THANKS FOR USING TERVALIX");
        case 8:
            add_areas(s);
            return place::menu;
        case 9:
            return chain_to(s, "ZORB.EXE");
        case 6:
            return sample_disk_then_chain(s, "TANVORI2.EXE");
        case 5:
            return sample_disk_then_chain(s, "MELDAX.EXE");
        default:
            return sample_disk_then_chain(s, "SORVA.EXE");
    }
}

place run_place(program_state& s, place where) {
    switch (where) {
        case place::start_up:
            return start_up(s);
        case place::file_status_check:
            return file_status_check(s);
        case place::menu:
            s.error.error_handler = place::error_screen;
            return menu_display(s);
        case place::menu_display:
            return menu_display(s);
        case place::definition_screen:
            return definition_screen(s);
        case place::editor_entry:
            return editor_entry(s);
        case place::editor_menu:
            return editor_menu_place(s);
        case place::node_command_loop:
            return node_command_place(s);
        case place::editor_name_change:
            return editor_name_change(s);
        case place::error_screen:
            return error_screen(s);
        case place::end:
            break;
    }
    return place::end;
}

int run_program(program_state& s, place first) {
    place next = first;
    while (next != place::end) {
        try {
            next = run_place(s, next);
        } catch (const failure& f) {
            s.error.error_code = f.code();
            s.error.error_location = f.location();
            if (!s.error.error_handler) {
                const std::string text = f.what();
                new_line(s.con);
                put_text(s.con, text);
                s.farewell = text;
                return 1;
            }
            next = *s.error.error_handler;
        }
    }
    return s.exit_status;
}

}  // namespace kestran

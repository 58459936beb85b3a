// Start-up, the file status check, the geographic data menu and its dispatch.
#include <array>
#include <string>

#include "app/database_functions.h"
#include "app/definition_screen.h"
#include "app/editor_places.h"
#include "app/exits.h"
#include "app/places.h"
#include "app/status_report.h"
#include "app/unsaved_work.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "console/selector.h"
#include "core/error.h"
#include "db/locks.h"

namespace kestran {
namespace {

// Whether a database file opens: the expected way of finding that it has
// not been started is that opening it fails. That answer is no error of the
// run: the status report's last-error line stays empty for a database whose
// variable file was never made.
bool database_file_opens(program_state& s, std::string_view suffix) {
    const std::string name = s.setup.database_name + std::string(suffix);
    try {
        // A file that is not there is the common answer, given without a throw.
        if (!open_record_file_if_present(s.files, name, 0, 1)) {
            close_after_failure(s.files, 1);
            return false;
        }
        close_record_file(s.files, 1);
        return true;
    } catch (const failure&) {
        close_after_failure(s.files, 1);
        return false;
    }
}

place sample_disk_then_chain(program_state& s, std::string_view program) {
    input_line(s.con, "PUT THE SAMPLE DATA DISK IN DEF. DRIVE & PUSH RETURN WHEN READY");
    return chain_to(s, program);
}

// The geographic data menu: each option's text and what it does. The
// options that leave the program or start a longer dialogue clear the screen
// first; the others draw their own.
struct menu_entry {
    const char* text;
    bool clears_screen;
    place (*run)(program_state&);
};

const std::array<menu_entry, 10> geographic_menu = {{
    {"     SET BASIC PARAMETERS FOR A NEW FILE ", false, [](program_state&) { return place::definition_screen; }},
    {"     CREATE OR EDIT POLYGON DATA         ", false, [](program_state&) { return place::editor_entry; }},
    {"     DISPLAY POLYGON STATUS              ", false,
     [](program_state& s) {
         print_status_report(s);
         return place::menu;
     }},
    {"     REORGANIZE A GEOFILE                ", true,
     [](program_state& s) { return sample_disk_then_chain(s, "SORVA.EXE"); }},
    {"     JOIN TWO DATA FILES                 ", true,
     [](program_state& s) { return sample_disk_then_chain(s, "MELDAX.EXE"); }},
    {"     IMPORT SEQUENTIAL GEODATA           ", true,
     [](program_state& s) { return sample_disk_then_chain(s, "TANVORI2.EXE"); }},
    {"     CHANGE ACTIVE DATA BASE NAME        ", false,
     [](program_state& s) {
         change_database_name(s);
         return place::menu;
     }},
    {"     CHANGE TOTAL # OF AREAS ON A FILE   ", true,
     [](program_state& s) {
         add_areas(s);
         return place::menu;
     }},
    {"     RETURN TO MAIN MENU                 ", true, leave_to_main_menu},
    {"     RETURN TO DOS                       ", true,
     [](program_state& s) { return end_program_saying(s, "THANKS FOR USING TERVALIX"); }},
}};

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
    join_defined_database(s);
    clear_screen(s.con);
    s.error.error_handler = place::file_status_check;
    if (file_size_kb(s.files, s.setup.database_name + "DBD") >= 1) {
        read_definition(s.files, s.setup, s.def);
        offer_unsaved_work(s);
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
    // No area is in the editor at this menu.
    give_back_area(s.files);
    clear_screen(s.con);
    s.menu.menu_options.clear();
    for (const menu_entry& entry : geographic_menu) s.menu.menu_options.emplace_back(entry.text);
    s.menu.option_count = decimal(static_cast<int>(geographic_menu.size()));
    s.menu.menu_status_line = s.menu.poly_file_status + " " + s.menu.var_file_status;
    const menu_request request{s.menu.menu_status_line, "GEOGRAPHIC DATA MENU", select_an_option, &s.menu.menu_options,
                               s.setup.database_name};
    const int chosen = select_option(s.con, s.colours, request);
    s.menu.selected_option = chosen;
    if (chosen < 1 || chosen > static_cast<int>(geographic_menu.size())) return place::menu;
    const menu_entry& entry = geographic_menu[static_cast<std::size_t>(chosen - 1)];
    if (entry.clears_screen) clear_screen(s.con);
    return entry.run(s);
}

place run_place(program_state& s, place where) {
    switch (where) {
    case place::start_up: return start_up(s);
    case place::file_status_check: return file_status_check(s);
    case place::menu: s.error.error_handler = place::error_screen; return menu_display(s);
    case place::menu_display: return menu_display(s);
    case place::definition_screen: return definition_screen(s);
    case place::editor_entry: return editor_entry(s);
    case place::editor_menu: return editor_menu_place(s);
    case place::node_command_loop: return node_command_place(s);
    case place::editor_name_change: return editor_name_change(s);
    case place::error_screen: return error_screen(s);
    case place::end: break;
    }
    return place::end;
}

int run_program(program_state& s, place first) {
    place next = first;
    while (next != place::end) {
        try {
            next = run_place(s, next);
        } catch (const failure& f) {
            s.error.record(f);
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

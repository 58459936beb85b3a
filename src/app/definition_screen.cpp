#include "app/definition_screen.h"

#include <optional>
#include <string>

#include "app/database_functions.h"
#include "app/exits.h"
#include "app/workspace.h"
#include "console/keyboard.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/primitives.h"
#include "db/edit_journal.h"
#include "db/locks.h"
#include "db/settings.h"
#include "editor/editor_menu.h"

namespace kestran {
namespace {

// Reads one coordinate at `row` until it is a number; returns it. The row
// and everything below it are blanked before each try (or only the row).
decimal ask_coordinate(program_state& s, int row, bool clear_rows_below, std::string_view prompt, const decimal* kept) {
    for (;;) {
        set_cursor(s.con, row, 0);
        if (clear_rows_below) {
            clear_below(s.con);
        } else {
            clear_to_eol(s.con);
        }
        const std::string field = input_fields(s.con, prompt, 1).front();
        if (check_numeric_entry(field)) return decimal::parse(field);
        if (kept != nullptr) return *kept;  // a maximum keeps what it held
    }
}

// A minimum may be below 0: maps in degrees west of Greenwich or south of
// the equator are defined here as well as by an import.
decimal ask_minimum(program_state& s, int row, std::string_view prompt) {
    return ask_coordinate(s, row, true, prompt, nullptr);
}

void ask_maximum(program_state& s, int row, bool clear_rows_below, std::string_view prompt, decimal& maximum,
                 const decimal& minimum) {
    do {
        maximum = ask_coordinate(s, row, clear_rows_below, prompt, &maximum);
    } while (!(maximum > minimum));
}

void print_summary_line(program_state& s, std::string_view label, const decimal& left, std::string_view right_label,
                        const decimal& right) {
    put_text(s.con, label);
    put_number(s.con, left);
    put_tab(s.con, 30);
    put_text(s.con, right_label);
    put_last_number(s.con, right);
    new_line(s.con);
}

place initialise_database(program_state& s) {
    s.error.error_handler = place::error_screen;
    new_line(s.con);
    // The database starts over: no other operator may hold an area of it
    // meanwhile, nor read it while it is written.
    const whole_database_hold every_area(s.files, s.setup, "DEFINITION");
    if (every_area.answer() == lock_answer::refused) {
        say_on_row_23(s.con, "DATA BASE IN USE BY " + holder_words(every_area.holder()));
        return place::menu;
    }
    std::optional<database_gate> gate(std::in_place, s.files, s.setup, lock_mode::exclusive);
    if (gate->answer() == lock_answer::refused) {
        say_on_row_23(s.con, "DATA BASE BUSY: " + holder_words(gate->holder()));
        return place::menu;
    }
    print_line(s.con, "INITIALIZING DATA BASE DEFINITION");
    // The database starts over: work the editor kept over an error belongs
    // to the map that was.
    s.editor.left_by_error = false;
    s.editor.left_for_menu = false;
    s.def.loaded_count = 0;
    // Until its status records are on the disk the database counts no areas:
    // whatever stops the initialisation (a full disk, a break at the name
    // prompt), the definition never claims records the status file lacks.
    definition none_stored_yet = s.def;
    none_stored_yet.area_count = 0;
    write_definition(s.files, s.setup, none_stored_yet);
    gate.reset();
    std::string base_name;
    do {
        base_name = input_fields(s.con, "WHAT NAME SHOULD THE POLYGONS BE CALLED?", 1).front();
    } while (!storable_area_name(base_name));
    gate.emplace(s.files, s.setup, lock_mode::exclusive);
    s.area.area_name = base_name.substr(0, 25);
    s.area.done_flag = "0";
    try {
        write_area_record(s.files, s.setup, s.area, decimal(0));
    } catch (const failure& refused) {
        keep_only_stored_areas(s, decimal(0), refused);
    }
    s.area.area_min_x = s.def.min_x;
    s.area.area_min_y = s.def.min_y;
    s.area.area_max_x = s.def.max_x;
    s.area.area_max_y = s.def.max_y;
    store_new_area_records(s, decimal(1), s.def.area_count);
    write_definition(s.files, s.setup, s.def);
    s.menu.poly_file_status.clear();
    s.menu.var_file_status.clear();
    return place::file_status_check;
}

// Without settings there is no database to define: the screen says what is
// missing and how to make it, on the free rows above the first question.
void show_settings_notice(program_state& s) {
    if (s.settings_failure.empty()) return;
    set_cursor(s.con, 6, 0);
    if (folder_has(s.files, settings_file_name)) {
        print_line(s.con, "THE SETTINGS FILE QUORIL IN THIS FOLDER CANNOT BE READ (" + s.settings_failure + ").");
        print_line(s.con, "PUSH ENTER TO LEAVE, THEN MEND IT, OR REMOVE IT AND TYPE: kestran init NAME");
    } else {
        print_line(s.con, "THERE IS NO SETTINGS FILE QUORIL IN THIS FOLDER, SO NO DATA BASE IS NAMED.");
        print_line(s.con, "TO MAKE ONE HERE, PUSH ENTER TO LEAVE AND TYPE: kestran init NAME");
    }
}

// Leaves for the suite's main menu. Until start-up has read the settings,
// this screen is its own error handler: a main menu that cannot be started
// would bring the operator straight back here, without a word and without a
// way out. The program ends instead, saying why.
place leave_for_main_menu(program_state& s) {
    // With the settings read, a main menu that cannot be started ends on the
    // error screen ("CF") wherever this screen was reached from, as RETURN
    // TO MAIN MENU does: at start-up in a folder without a database as well
    // as from the geographic data menu.
    if (s.error.error_handler != place::definition_screen) {
        s.error.error_handler = place::error_screen;
        return leave_to_main_menu(s);
    }
    try {
        return leave_to_main_menu(s);
    } catch (const failure& f) {
        s.error.record(f);
        return end_program(s, "kestran: cannot start the main menu ZORB.EXE: not next to kestran, not on PATH", 1);
    }
}

// What the question before making the database anew names: the digitised
// polygons its definition counts; empty when there is none to lose.
std::string what_would_go(program_state& s) {
    if (file_size_kb(s.files, s.setup.database_name + "DBD") < 1) return {};
    definition stored;
    try {
        read_definition(s.files, s.setup, stored);
    } catch (const failure& f) {
        // A definition that does not read may still count polygons.
        return "A DEFINITION THAT CANNOT BE READ (" + f.code() + ")";
    }
    if (!(stored.loaded_count >= decimal(1))) return {};
    const std::string count = stored.loaded_count.file_form();
    return count + (stored.loaded_count == decimal(1) ? " DIGITISED POLYGON" : " DIGITISED POLYGONS");
}

// Making the database anew throws its digitised polygons away: the operator
// is asked first, and anything but Y keeps every file of it as it was (the
// answers just typed are forgotten). A disk that fails the look goes to the
// error screen, nothing written.
bool may_make_anew(program_state& s) {
    s.error.error_handler = place::error_screen;
    const std::string lost = what_would_go(s);
    if (!lost.empty()) {
        set_cursor(s.con, 6, 0);
        const std::string answer = input_line(s.con, "THE DATA BASE HOLDS " + lost + ". ERASE ALL?(Y/N)");
        if (upper_case(answer) != "Y") {
            try {
                read_definition(s.files, s.setup, s.def);
            } catch (const failure&) {
                s.def = definition{};  // nothing of the answers is kept either way
            }
            return false;
        }
    }
    // Unsaved work of the map that goes is kept under a name of its own,
    // never offered for the new one.
    std::string kept_as;
    (void)set_unsaved_work_aside(s.files, s.setup.database_name, kept_as);
    return true;
}

}  // namespace

bool check_numeric_entry(std::string_view text) {
    if (text.empty()) return false;
    const auto first = static_cast<unsigned char>(text.front());
    return first >= key::minus && first <= key::digit_9;
}

place definition_screen(program_state& s) {
    console& con = s.con;
    clear_screen(con);
    print_line(con, "            DATA BASE DEFINITION ");
    print_line(con, "YOUR FIRST TASK  IS TO DEFINE SEVERAL PARAMETERS TO DESCRIBE YOUR");
    print_line(con, "MAP, USING  THE LIMITS  AND RECOMMENDATIONS NOTED IN THE TERVALIX");
    print_line(con, "USERS GUIDE. PUSH ENTER AT THE NEXT PROMPT TO GO TO THE MAIN MENU");
    print_line(con, "=================================================================");
    show_settings_notice(s);
    for (;;) {
        set_cursor(con, 9, 0);
        const std::string answer = input_line(con, "How many polygons or physical areas will there be? (MAX=1000)");
        s.def.area_count = decimal::parse(answer);
        if (answer.empty()) return leave_for_main_menu(s);
        if (s.def.area_count < decimal(2)) continue;
        if (s.def.area_count > decimal(most_areas)) {
            print_line(con, "NUMBER TOO BIG, USE MULTI DISKS");
            continue;
        }
        print_line(con, "MAX. # OF SIDES PER POLYGON IS SET AT 71");
        break;
    }
    s.def.min_x = ask_minimum(s, 11, "INPUT MINIMUM X VALUE >>>");
    ask_maximum(s, 12, true, "INPUT MAXIMUM X VALUE >>>", s.def.max_x, s.def.min_x);
    s.def.min_y = ask_minimum(s, 13, "INPUT MINIMUM Y VALUE >>>");
    ask_maximum(s, 14, false, "INPUT MAXIMUM Y VALUE >>>", s.def.max_y, s.def.min_y);

    clear_screen(con);
    print_summary_line(s, "POLYGONS  :", s.def.area_count, "MAX # OF SIDES", decimal(71));
    print_summary_line(s, "SMALLEST X:", s.def.min_x, "LARGEST X     ", s.def.max_x);
    print_summary_line(s, "SMALLEST Y:", s.def.min_y, "LARGEST Y     ", s.def.max_y);
    new_line(con);
    print_line(con, "F1- Save    F2- Redo   F10- Main Menu");
    // A key below F1 moves up by ten codes, so that the digits 1 and 2 and the
    // colon act as F1, F2 and F10.
    int choice = read_key(con);
    if (choice < scan::f1) choice += scan::f1 - '1';
    if (choice == scan::f2) return place::definition_screen;
    if (choice == scan::f10) return leave_for_main_menu(s);
    if (!may_make_anew(s)) return place::file_status_check;
    return initialise_database(s);
}

}  // namespace kestran

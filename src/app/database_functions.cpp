#include "app/database_functions.h"

#include <optional>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "db/locks.h"
#include "editor/editor_menu.h"

namespace kestran {
namespace {

void warn_about_variable_data(console& con) {
    print_line(con, "THIS OPTION SHOULDN'T BE USED IF YOU HAVE ALREADY ADDED");
    print_line(con, "DATA TO YOUR .INF DATA FILE (VARIABLES TO MAP DATA SET)");
    print_line(con, "The best solution, if you've already loaded a lot of information");
    print_line(con, "is to QUANDREL the data out to a sequential file, add ");
    print_line(con, "a number of zero filled rows to the end equal to the number");
    print_line(con, "of new areas you are adding, then erase the old XXXX.INF file.");
    print_line(con, " and reload the data with the PELLISTOR function.");
    print_line(con, "Press enter to skip this operation.");
    new_line(con);
}

}  // namespace

void store_area_record(program_state& s, const decimal& k) {
    try {
        write_area_record(s.files, s.setup, s.area, k);
    } catch (const failure& f) {
        // The operator is not told; the failure is kept as the last trapped.
        s.error.record(f);
    }
}

void keep_only_stored_areas(program_state& s, const decimal& stored, const failure& refused) {
    s.def.area_count = stored;
    try {
        write_definition(s.files, s.setup, s.def);
    } catch (const failure&) {
        // The definition on the disk then still counts no more areas than
        // were stored before; the record's refusal is the one to show.
    }
    throw refused;
}

void store_new_area_records(program_state& s, const decimal& first, const decimal& last) {
    for (decimal k = first; k <= last; k += decimal(1)) {
        s.diag.loop_j = k;
        try {
            write_area_record(s.files, s.setup, s.area, k);
        } catch (const failure& refused) {
            keep_only_stored_areas(s, k - decimal(1), refused);
        }
    }
}

void data_disk_prompt(program_state& s) {
    if (s.setup.database_name.starts_with("A:")) input_line(s.con, "PLEASE PUT YOUR DATA DISK IN DRV A");
}

void change_database_name(program_state& s) {
    clear_screen(s.con);
    std::string answer = input_line(s.con, "ENTER NEW DATA BASE NAME (D:XXXXXXX.)");
    if (answer.empty()) return;
    if (answer.back() != '.') answer.push_back('.');
    s.setup.database_name = answer;
    give_back_all_locks(s.files);
    join_defined_database(s);
}

void join_defined_database(program_state& s) {
    try {
        if (file_size_kb(s.files, s.setup.database_name + "DBD") < 1) return;
    } catch (const failure&) {
        return;  // a name that names no database has no operators
    }
    lock_holder holder;
    const lock_answer joined = join_database(s.files, s.setup, "", holder);
    if (joined == lock_answer::refused) {
        say_on_row_23(s.con, "DATA BASE BEING REPLACED BY " + holder_words(holder));
    } else if (joined == lock_answer::no_locks && !s.files.locks.no_locks_said) {
        s.files.locks.no_locks_said = true;
        say_on_row_23(s.con, "NO LOCKS ON THIS DISK: ONE OPERATOR AT A TIME");
    }
}

void add_areas(program_state& s) {
    if (file_size_kb(s.files, s.setup.database_name + "INF") >= 128) warn_about_variable_data(s.con);
    decimal added;
    for (;;) {
        const std::string answer = input_line(s.con, "HOW MANY ADDITIONAL POLYGONS TO ADD?");
        added = decimal::parse(answer);
        if (answer.empty() || added.is_zero()) return;
        // Only a whole, positive number of areas can be added: anything else
        // would lower the total below 2 or below the polygons already loaded.
        if (added.is_negative() || !added.is_whole()) continue;
        if (added + s.def.area_count > decimal(most_areas)) {
            print_line(s.con, "SORRY, THATS MORE THAN 1,000.");
            continue;
        }
        break;
    }
    // Every area locked and the writes held from readers; the loaded count
    // is the one on the disk now, which other operators' saves may have
    // raised since it was read.
    const whole_database_hold every_area(s.files, s.setup, "ADDING AREAS");
    if (every_area.answer() == lock_answer::refused) {
        say_on_row_23(s.con, "DATA BASE IN USE BY " + holder_words(every_area.holder()));
        return;
    }
    const database_gate gate(s.files, s.setup, lock_mode::exclusive);
    if (gate.answer() == lock_answer::refused) {
        say_on_row_23(s.con, "DATA BASE BUSY: " + holder_words(gate.holder()));
        return;
    }
    if (s.files.storage.keeps_locks()) read_definition(s.files, s.setup, s.def);
    if (added + s.def.area_count > decimal(most_areas)) return;
    s.area.area_name = added_area_name;
    s.area.done_flag = "0";
    s.area.area_min_x = s.def.min_x;
    s.area.area_min_y = s.def.min_y;
    s.area.area_max_x = s.def.max_x;
    s.area.area_max_y = s.def.max_y;
    const decimal last = s.def.area_count + added;
    store_new_area_records(s, s.def.area_count + decimal(1), last);
    s.def.area_count = last;
    write_definition(s.files, s.setup, s.def);
}

}  // namespace kestran

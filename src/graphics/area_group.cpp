#include "graphics/area_group.h"

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/message_row.h"
#include "console/output.h"
#include "console/primitives.h"
#include "db/area_status.h"
#include "db/locks.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "graphics/polygon_display.h"

namespace kestran {

namespace {

constexpr int most_chosen = 10;

// A range field may begin only with "-", ".", "/" or a digit.
bool range_field_starts_well(const std::string& field) {
    // An empty field must be refused here, since front() may not be called on an empty string.
    if (field.empty()) return false;
    const auto first = static_cast<unsigned char>(field.front());
    return first >= '-' && first <= '9';
}

// The list of up to ten area numbers; false when it ended with no entry.
bool ask_area_list(display_context& d, area_selection& selection) {
    console& con = d.con;
    int entries = 0;
    while (entries < most_chosen) {
        const int position = entries + 1;
        put_text(con, "ENTER NO. ");
        put_number(con, decimal(position));
        put_text(con, " POLYGON NUMBER ");
        std::string answer = input_line(con, "?");
        if (answer.empty()) break;
        const std::size_t first = answer.find_first_not_of(' ');
        if (first != std::string::npos && !range_field_starts_well(answer.substr(first)) && answer[first] != '+') {
            // A name: the one area it starts, or the question again with the
            // areas it names, or with none.
            const std::vector<named_area> found = areas_named(d.files, con, d.setup, d.def.area_count, answer);
            if (found.size() != 1) {
                ring_bell(con);
                std::string told = found.empty() ? "NO AREA NAMED " + answer : std::string("AREAS:");
                for (const named_area& a : found) told += " " + a.number.file_form() + " " + a.name;
                print_line(con, told.substr(0, 79));
                continue;
            }
            answer = found.front().number.file_form();
        }
        const decimal value = decimal::parse(answer);
        if (value < decimal(1) || value > d.def.planned_count) continue;
        d.editor.chosen_areas[static_cast<std::size_t>(position)] = answer;
        entries = position;
    }
    if (entries == 0) return false;
    selection = {decimal(1), decimal(entries), true};
    return true;
}

// The range question; false after a bad answer, once it has been shown.
bool ask_area_range(display_context& d, area_selection& selection) {
    console& con = d.con;
    const std::vector<std::string> fields = input_fields(con, "ENTER THE STARTING # AND ENDING # ", 2);
    // Both fields are tested before either is parsed, so a word such as "ALL" is refused by its
    // first character.
    if (!range_field_starts_well(fields[0]) || !range_field_starts_well(fields[1])) {
        (void)input_line(con, "BAD INPUT  -PRESS RETURN");
        return false;
    }
    const decimal first = decimal::parse(fields[0]);
    const decimal last = decimal::parse(fields[1]);
    if (first < decimal(1) || last > d.def.planned_count) {
        (void)input_line(con, "BAD INPUT   -PRESS RETURN");
        return false;
    }
    clear_screen(con);
    selection = {first, last, false};
    return true;
}

}  // namespace

area_selection select_area_group(display_context& d) {
    console& con = d.con;
    for (;;) {
        clear_screen(con);
        print_line(con, "DISPLAY POLYGONS IN GROUPS");
        std::string all = upper_case(input_line(con, "SPECIFY ALL OR CR FOR GROUP(A/CR)?"));
        if (all.empty()) all = "NO";
        // All areas means up to loaded_count, while numbers the operator types are checked against
        // planned_count. An answer other than A goes on to the group questions.
        if (all == "A") return {decimal(1), d.def.loaded_count, false};
        print_line(con, "YOU CAN SELECT UP TO TEN POLYGONS TO SHOW");
        print_line(con, "OR A STARTING AND ENDING NUMBER FOR ANY NUMBER");
        print_line(con, "OF POLYGONS ");
        new_line(con);
        print_line(con, "WHEN PROMPTED, ENTER S FOR A START-END SEQUENCE");
        print_line(con, "OR L FOR A LIST OF POLYGONS");
        std::string way = upper_case(input_line(con, "ENTER S OR L "));
        if (way.empty()) way = "S";
        area_selection selection;
        // Only L asks for a list; S, an empty answer and other words all lead to the range
        // question. A false result goes round the loop and clears the screen.
        if (way == "L" ? ask_area_list(d, selection) : ask_area_range(d, selection)) return selection;
    }
}

void print_area_group(display_context& d, const area_selection& selection) {
    console& con = d.con;
    d.diag.group_start = selection.first;
    d.diag.group_end = selection.last;
    select_printer(con, true);
    print_line(con, d.setup.printer_heading);
    select_printer(con, false);
    // Records of the printout's own: the editor's area and polygon stay as
    // they were.
    area_record area;
    stored_polygon polygon;
    // The status and geometry files stay open for the printout's pass.
    record_pass pass(d.files);
    for (decimal k = selection.first; k <= selection.last; k += 1) {
        d.diag.loop_i = k;
        const decimal n = selected_area(d.editor, k, selection.list_mode);
        select_printer(con, true);
        print_line(con, d.setup.printer_heading);
        {
            // Each area is read as one state: no save writes between its
            // status record and its slot.
            const database_gate gate(d.files, d.setup, lock_mode::shared);
            if (gate.answer() == lock_answer::refused) {
                select_printer(con, false);
                (void)input_line(con, "DATA BASE BUSY: " + holder_words(gate.holder()) + " PRESS CR");
                break;
            }
            read_area_record(d.files, con, d.setup, area, n);
            if (decimal::parse(area.done_flag).is_zero()) continue;
            print_line(con, area.area_name);
            new_line(con);
            read_polygon(d.files, con, d.setup, polygon, n);
        }
        const long long nodes = polygon.node_count.to_integer();
        for (long long j = 1; j <= nodes; ++j) {
            d.diag.loop_j = decimal::from_integer(j);
            const auto at = static_cast<std::size_t>(j);
            put_node_line(con, decimal::from_integer(j), polygon.stored_x[at], polygon.stored_y[at]);
            new_line(con);
        }
        print_line(con, "\f");
        select_printer(con, false);
    }
    pass.finish();
    select_printer(con, false);
    // The printout is one print job: ended here, so that a print command
    // receives it whole now rather than when the program ends.
    con.printer->close();
    clear_prompt_area(con);
    // Where the printout went, above the question that waits for Return.
    print_line(con, "LIST SENT TO " + printout_destination(con));
    (void)input_line(con, "PRESS RETURN TO PROCEED");
}

void area_group_option(display_context& d, std::string_view mode) {
    const area_selection selection = select_area_group(d);
    if (mode == "D") {
        show_area_group(d, selection.first, selection.last, selection.list_mode);
    } else if (mode == "P") {
        print_area_group(d, selection);
    }
}

}  // namespace kestran

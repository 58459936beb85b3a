/*
 * Prints one row per area on the printer, then the extremes of their coordinates, with the
 * operator asked before and told after. The rows come from area records read one at a time into
 * the shared s.area, so that record holds the last area read once the report is done. Progress
 * marks are left in s.diag along the way; a failure caught at the outer level is recorded, output
 * goes back to the screen, and the latest mark tells how far printing came.
 */
#include "app/status_report.h"

#include "console/keyboard.h"
#include "console/message_row.h"
#include "console/output.h"
#include "console/primitives.h"
#include "core/error.h"
#include "db/record_file.h"

namespace kestran {
namespace {

// Set before a step, so a failure in that step shows its mark: if reading area 3 throws, the mark
// is 1545 and loop_j is 3.
void set_mark(program_state& s, int mark) { s.diag.progress_mark = mark; }

void print_rows(program_state& s) {
    console& con = s.con;
    select_printer(con, true);
    print_line(con, s.setup.printer_heading);
    print_line(con, "\x0C");
    // The status file stays open from the title record to the last area's.
    record_pass pass(s.files);
    set_mark(s, 1540);
    // Record 0 is the title record; the areas follow from 1.
    read_area_record(s.files, con, s.setup, s.area, decimal(0));
    set_mark(s, 1541);
    decimal smallest_x = 9999999;
    decimal smallest_y = 9999999;
    decimal largest_x = 0;
    decimal largest_y = 0;
    print_line(con, "         AREA            POLY         MIN        MAX       MIN       MAX");
    print_line(con, "##       NAME            DONE          X          X         Y         Y");
    for (decimal k = 1; k <= s.def.area_count; k += decimal(1)) {
        s.diag.loop_j = k;
        set_mark(s, 1545);
        read_area_record(s.files, con, s.setup, s.area, k);
        set_mark(s, 1546);
        // The totals start from the first area, so that a map wholly below 0
        // or beyond 9999999 reports its own; without areas they print their
        // start values.
        if (k == decimal(1)) {
            smallest_x = s.area.area_min_x;
            smallest_y = s.area.area_min_y;
            largest_x = s.area.area_max_x;
            largest_y = s.area.area_max_y;
        }
        if (smallest_x > s.area.area_min_x) smallest_x = s.area.area_min_x;
        if (smallest_y > s.area.area_min_y) smallest_y = s.area.area_min_y;
        set_mark(s, 1676);
        if (largest_x < s.area.area_max_x) largest_x = s.area.area_max_x;
        if (largest_y < s.area.area_max_y) largest_y = s.area.area_max_y;
        put_text(con, status_row_start(k, s.area));
        // The values follow the heading's order, both X bounds before both Y bounds.
        put_using(con, "#######.## ", {s.area.area_min_x, s.area.area_max_x, s.area.area_min_y, s.area.area_max_y});
        new_line(con);
    }
    pass.finish();
    new_line(con);
    put_using(con, "THE SMALLEST X = ###,###,###.##", {smallest_x});
    new_line(con);
    put_using(con, "THE SMALLEST Y = ###,###,###.##", {smallest_y});
    new_line(con);
    put_using(con, "THE LARGEST  X = ###,###,###.##", {largest_x});
    new_line(con);
    put_using(con, "THE LARGEST  Y = ###,###,###.##", {largest_y});
    new_line(con);
    // The last error trapped earlier in the run, an empty line if there was none.
    print_line(con, s.error.error_code);
    set_mark(s, 1780);
    select_printer(con, false);
    con.printer->close();
}

// Line output back on the screen, even when the printer itself has failed.
void back_to_screen(console& con) {
    return_to_screen(con);
    try {
        con.printer->close();
    } catch (const failure&) {
    }
}

}  // namespace

std::string status_row_start(const decimal& area_number, const area_record& area) {
    // Three blanks pad a one-digit number to four columns; a longer form is cut, so 12345 would
    // show as 1234. With 20 for the name and 6 for the done text, the row start is 30 wide.
    std::string row = (area_number.file_form() + "   ").substr(0, 4);
    std::string name = area.area_name.substr(0, 20);
    name.resize(20, ' ');
    row += name;
    row += decimal::parse(area.done_flag).is_zero() ? "  NO  " : "  YES ";
    return row;
}

void print_status_report(program_state& s) {
    console& con = s.con;
    try {
        clear_screen(con);
        // Only an empty answer prints; anything typed goes back without touching the printer.
        if (!input_line(con, "READY TO PRINT, PRESS CR TO PRINT ANY OTHER KEY TO END").empty()) return;
        print_rows(s);
        // Where the report went, above the question that waits for Return.
        print_line(con, "REPORT SENT TO " + printout_destination(con));
        input_line(con, "PRESS RETURN WHEN READY.");
    } catch (const failure& f) {
        // Recorded first, since the message below reads the code from s.error. The failure is not
        // thrown on, so the caller continues normally.
        s.error.record(f);
        back_to_screen(con);
        print_line(con, "ERROR WAS =" + s.error.error_code);
        put_text(con, "LINE WAS  =");
        put_last_number(con, s.diag.progress_mark);
        new_line(con);
        input_line(con, "PRESS RETURN WHEN READY");
    }
}

}  // namespace kestran

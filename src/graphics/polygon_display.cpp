/*
 * Both displays ask or check on the console, open the device, and let a fit function from
 * map_window.h set the window before any outline is drawn, because outlines and labels are given
 * in map coordinates. The edited polygon comes from the editor's memory. The group is read from
 * the geometry file area by area, through arrays that are used again for the next area. Outlines
 * are open polylines, so a separate stroke from first to last node closes them. The diag counters
 * follow the loops.
 */
#include "graphics/polygon_display.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "core/error.h"
#include "db/polygon_geometry.h"

namespace kestran {

namespace {

constexpr int geometry_file_number = 2;
constexpr std::uint16_t at_group_polygon = 0x0506;
constexpr int polyline_slots = 72;

// Rows 23 and 24 blank, the cursor at the start of row 23.
void blank_question_rows(console& con) {
    set_cursor(con, 23, 0);
    clear_below(con);
    set_cursor(con, 23, 0);
    clear_to_eol(con);
}

// A whole number as decimal digits without blanks.
std::string number_text(const decimal& value) { return value.file_form(); }

// Closes the geometry file when the drawing is abandoned by a failure.
struct open_geometry_file {
    record_files& files;
    // Stays true while areas are read and drawn, so an exception there closes the file. It is
    // cleared before the ordinary close, which keeps a failing close from being followed by a
    // second one.
    bool abandoned = true;
    ~open_geometry_file() {
        if (abandoned) close_after_failure(files, geometry_file_number);
    }
};

}  // namespace

// Runs from node 0 through last_node, so a last_node of 3 gives four labels, 0 to 3. A negative
// last_node draws nothing, and the array size bounds the index whatever last_node holds.
void number_nodes(graphics_state& gs, const working_polygon& polygon, diagnostics& diag) {
    set_colour(gs, 1);
    const long long last = polygon.last_node.to_integer();
    for (long long i = 0; i <= last && i < node_array_size; ++i) {
        diag.loop_i = decimal::from_integer(i);
        const auto at = static_cast<std::size_t>(i);
        draw_text(gs, polygon.work_x[at], polygon.work_y[at], std::to_string(i));
    }
}

void show_working_polygon(display_context& d) {
    console& con = d.con;
    blank_question_rows(con);
    std::string answer = upper_case(input_line(con, "REGULAR OR ZOOMED PLOTTING (R/CR)"));
    if (answer.empty()) answer = "Z";
    const bool regular = answer.front() == 'R';
    bool numbers = false;
    if (!regular) {
        blank_question_rows(con);
        std::string numbering = upper_case(input_line(con, "NUMBER NODES ? (Y/CR=NO)"));
        if (numbering.empty()) numbering = "NO";
        numbers = numbering != "NO";
    }
    graphics_state& gs = d.graphics;
    // The questions come before this because the screen driver's overlay takes the place of the
    // text screen at key waits.
    open_map_device(gs, con, d.files);
    set_colour(gs, 1);
    put_text(con, d.editor.current_name);
    put_zone(con);
    put_text(con, d.editor.display_label);
    new_line(con);
    fit_polygon_window(d, regular);
    const working_polygon& polygon = d.editor.polygon;
    // An index, not a count: it is held below the array size here and raised to at least -1 for
    // draw_polyline, so -1 stands for no nodes and skips the closing stroke.
    const long long last = std::min<long long>(polygon.last_node.to_integer(), node_array_size - 1);
    draw_polyline(gs, polygon.work_x, polygon.work_y, static_cast<int>(std::max<long long>(last, -1)));
    if (last >= 0) {
        const auto at = static_cast<std::size_t>(last);
        plot_point(gs, polygon.work_x[0], polygon.work_y[0]);
        plot_point(gs, polygon.work_x[at], polygon.work_y[at]);
        end_plot(gs);
    }
    if (numbers) number_nodes(gs, polygon, d.diag);
    close_map_device(gs, con);
}

void show_area_group(display_context& d, const decimal& first, const decimal& last, bool list_mode) {
    graphics_state& gs = d.graphics;
    console& con = d.con;
    d.diag.group_start = first;
    d.diag.group_end = last;
    const std::string group_title =
        list_mode ? std::string("DISPLAYING SELECTED AREAS")
                  : "DISPLAYING POLYGONS GROUPS " + number_text(first) + " TO " + number_text(last);
    open_map_device(gs, con, d.files);
    clear_surface(gs);
    set_colour(gs, 2);
    set_char_height(gs, 0);
    // Height 0 is set first and the height then in force is read back and doubled, so the title's
    // size follows the device.
    set_char_height(gs, ask_char_height(gs) * decimal(2));
    // Placed before the fit, after which 0.94 would be taken as a map coordinate.
    draw_text(gs, 0, decimal::parse("0.94"), group_title);
    fit_group_window(d, first, last, list_mode);

    const std::string name = d.setup.database_name + "GEO";
    if (file_size_kb(d.files, name) == 0) {
        (void)input_line(con, no_polygon_data);
        close_map_device(gs, con);
        return;
    }
    open_record_file(d.files, name, polygon_record_length, geometry_file_number);
    open_geometry_file guard{d.files};
    std::array<decimal, polyline_slots> xs{};
    std::array<decimal, polyline_slots> ys{};
    for (decimal k = first; k <= last; k += 1) {
        d.diag.loop_i = k;
        const decimal n = selected_area(d.editor, k, list_mode);
        const long long base = polygon_record_base(n);
        decimal number;
        decimal count;
        read_items(d.files, geometry_file_number, base, {&number, &count});
        // Checked before the count bounds the loop that fills xs and ys.
        if (!count.is_whole() || count.is_negative() || count > decimal(most_nodes)) fail("BD", at_group_polygon);
        const int nodes = static_cast<int>(count.to_integer());
        decimal sx;
        decimal sy;
        for (int j = 0; j < nodes; ++j) {
            d.diag.loop_j = j + 1;
            const auto at = static_cast<std::size_t>(j);
            // With a count of 4, records base + 1 to base + 4 fill slots 0 to 3. Later slots may
            // still hold the previous area's nodes, hence the explicit last index below.
            read_items(d.files, geometry_file_number, base + j + 1, {&xs[at], &ys[at]});
            sx += xs[at];
            sy += ys[at];
        }
        // Also keeps a count of 0 from reaching the divisions and the index nodes - 1.
        if (sx.is_zero() || sy.is_zero()) continue;
        set_colour(gs, 1);
        draw_text(gs, sx / count, sy / count, number_text(n));
        set_colour(gs, 2);
        draw_polyline(gs, xs, ys, nodes - 1);
        const auto end = static_cast<std::size_t>(nodes - 1);
        plot_point(gs, xs[0], ys[0]);
        plot_point(gs, xs[end], ys[end]);
        end_plot(gs);
        pen_up(gs);
    }
    close_map_device(gs, con);
    guard.abandoned = false;
    close_record_file(d.files, geometry_file_number);
}

}  // namespace kestran

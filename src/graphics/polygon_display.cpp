#include "graphics/polygon_display.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "core/error.h"
#include "db/area_status.h"
#include "db/locks.h"
#include "db/polygon_geometry.h"
#include "graphics/crs_units.h"
#include "graphics/map_page.h"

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

// An area's name without the blanks that pad it.
std::string trimmed_name(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    return std::string(name);
}

// What a file's page shows: `what` of the database, in the rectangle `e`,
// with the database's CRS.
page_subject map_subject(display_context& d, const std::string& what, const map_extents& e) {
    page_subject subject;
    subject.title = page_title(d.setup.database_name, what);
    subject.x_min = e.x_min;
    subject.x_max = e.x_max;
    subject.y_min = e.y_min;
    subject.y_max = e.y_max;
    subject.crs = read_crs_units(d.files, d.setup.database_name);
    subject.crs_file = database_title_name(d.setup.database_name) + ".PRJ";
    return subject;
}

// The page of a group: "area 3" by its name, "areas 1 to 6", or the areas
// of a list by their numbers. A selection without areas shows the database.
// The names of the areas come back in `names`, in selection order.
page_subject group_subject(display_context& d, const decimal& first, const decimal& last, bool list_mode,
                           std::vector<std::string>& names) {
    map_extents e = group_extents(d, first, last, list_mode, &names);
    std::string what;
    if (names.size() == 1) {
        const std::string area = "area " + number_text(selected_area(d.editor, first, list_mode));
        const std::string name = trimmed_name(names.front());
        what = name.empty() ? area : name + " (" + area + ")";
    } else if (list_mode) {
        what = "areas";
        for (decimal k = first; k <= last; k += 1)
            what += (k == first ? " " : ", ") + number_text(selected_area(d.editor, k, list_mode));
    } else {
        what = "areas " + number_text(first) + " to " + number_text(last);
    }
    if (names.empty()) e = {d.def.min_x, d.def.max_x, d.def.min_y, d.def.max_y};
    return map_subject(d, what, e);
}

// The label of area n on a file: its number, or its name (as its status
// record holds it) when labels are names and it has one.
std::string area_label(const graphics_state& gs, const decimal& n, const std::string& stored_name) {
    if (gs.label_names) {
        std::string name = trimmed_name(stored_name);
        if (!name.empty()) return name;
    }
    return number_text(n);
}

// How many labels the terminal's drawing left out, on row 23.
void say_labels_left_out(console& con, int count) {
    set_cursor(con, 23, 0);
    clear_to_eol(con);
    put_text(con, count == 1 ? std::string("1 LABEL LEFT OUT (IT WOULD COVER OR TOUCH ANOTHER)")
                             : std::to_string(count) + " LABELS LEFT OUT (THEY WOULD COVER OR TOUCH OTHERS)");
}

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
    open_map_device(gs, con, d.files);
    set_colour(gs, 1);
    put_text(con, d.editor.current_name);
    put_zone(con);
    put_text(con, d.editor.display_label);
    new_line(con);
    if (gs.driver->writes_file()) {
        // A file's page names the polygon and the database it belongs to.
        clear_surface(gs);
        const std::string name = trimmed_name(d.editor.current_name);
        const std::string area = "area " + number_text(d.editor.current_area);
        // A polygon without nodes is shown in the database's rectangle.
        const bool whole_map = regular || d.editor.polygon.last_node.is_negative();
        begin_map_page(gs,
                       map_subject(d, name.empty() ? area : name + " (" + area + ")", polygon_extents(d, whole_map)));
        set_colour(gs, 1);
    } else {
        fit_polygon_window(d, regular);
    }
    const working_polygon& polygon = d.editor.polygon;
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
    open_map_device(gs, con, d.files);
    clear_surface(gs);
    // The group is read as one state: no save writes between its reads.
    std::optional<database_gate> gate(std::in_place, d.files, d.setup, lock_mode::shared);
    if (gate->answer() == lock_answer::refused) {
        (void)input_line(con, "DATA BASE BUSY: " + holder_words(gate->holder()) + " PRESS CR");
        close_map_device(gs, con);
        return;
    }
    // A file's page is laid out as a map; the terminal's drawing keeps its
    // title at the top left and its square window.
    std::optional<map_page> page;
    std::vector<std::string> names;
    if (gs.driver->writes_file()) {
        page = begin_map_page(gs, group_subject(d, first, last, list_mode, names));
    } else {
        const std::string group_title =
            list_mode ? std::string("DISPLAYING SELECTED AREAS")
                      : "DISPLAYING POLYGONS GROUPS " + number_text(first) + " TO " + number_text(last);
        set_colour(gs, 2);
        set_char_height(gs, 0);
        set_char_height(gs, ask_char_height(gs) * decimal(2));
        draw_text(gs, 0, decimal::parse("0.94"), group_title);
        fit_group_window(d, first, last, list_mode);
    }

    const std::string name = d.setup.database_name + "GEO";
    if (file_size_kb(d.files, name) == 0) {
        gate.reset();
        (void)input_line(con, no_polygon_data);
        close_map_device(gs, con);
        return;
    }
    // The geometry file is read once for the drawing.
    record_pass pass(d.files);
    open_record_file(d.files, name, polygon_record_length, geometry_file_number);
    open_geometry_file guard{d.files};
    std::array<decimal, polyline_slots> xs{};
    std::array<decimal, polyline_slots> ys{};
    int left_out = 0;
    for (decimal k = first; k <= last; k += 1) {
        d.diag.loop_i = k;
        const decimal n = selected_area(d.editor, k, list_mode);
        const long long base = polygon_record_base(n);
        decimal number;
        decimal count;
        read_items(d.files, geometry_file_number, base, {&number, &count});
        if (!count.is_whole() || count.is_negative() || count > decimal(most_nodes))
            fail(codes::bad_node_count, at_group_polygon);
        const int nodes = static_cast<int>(count.to_integer());
        decimal sx;
        decimal sy;
        for (int j = 0; j < nodes; ++j) {
            d.diag.loop_j = j + 1;
            const auto at = static_cast<std::size_t>(j);
            read_items(d.files, geometry_file_number, base + j + 1, {&xs[at], &ys[at]});
            sx += xs[at];
            sy += ys[at];
        }
        if (sx.is_zero() || sy.is_zero()) continue;
        if (!page) {
            // The label stands at the mean of the nodes; one that would
            // cover a label drawn before it, or run on from one, is left out.
            const std::string label = number_text(n);
            set_colour(gs, 1);
            if (text_would_meet_text(gs, sx / count, sy / count, label)) ++left_out;
            else draw_text(gs, sx / count, sy / count, label);
        }
        set_colour(gs, 2);
        draw_polyline(gs, xs, ys, nodes - 1);
        const auto end = static_cast<std::size_t>(nodes - 1);
        plot_point(gs, xs[0], ys[0]);
        plot_point(gs, xs[end], ys[end]);
        end_plot(gs);
        pen_up(gs);
        if (page) {
            const auto position = static_cast<std::size_t>((k - first).to_integer());
            label_outline(gs, *page, xs, ys, nodes - 1,
                          area_label(gs, n, position < names.size() ? names[position] : std::string()));
        }
    }
    gate.reset();
    pass.finish();
    if (page) finish_map_page(gs, *page);
    else if (left_out > 0) say_labels_left_out(con, left_out);
    close_map_device(gs, con);
    guard.abandoned = false;
    close_record_file(d.files, geometry_file_number);
}

}  // namespace kestran

#include "editor/polygon_helpers.h"

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "db/area_record.h"
#include "editor/node_entry.h"

namespace kestran {
namespace {

constexpr std::size_t longest_name = 20;

long long node_total(const working_polygon& p) {
    const long long count = p.last_node.to_integer() + 1;
    if (count < 0) return 0;
    return count < most_nodes ? count : most_nodes;
}

}  // namespace

void reassign_area(editor_context& ctx) {
    editor_state& e = ctx.editor;
    std::string answer = input_fields(ctx.con, "POLYGON ## TO ASSIGN", 1)[0];
    e.display_label = answer;
    if (answer.empty()) return;
    answer = upper_case(answer);
    e.display_label = answer;
    const decimal area = decimal::parse(answer);
    if (area < decimal(1)) {
        input_line(ctx.con, "Too Small A Value PUSH RETURN ");
        return;
    }
    if (area > ctx.def.planned_count) {
        input_line(ctx.con, "Too Large A Value PUSH RETURN ");
        return;
    }
    // An area number between two whole numbers names no area: its polygon
    // and its status record would be stored under two different areas.
    if (!area.is_whole()) return;
    put_text(ctx.con, "The Name or ID of the area is " + e.current_name);
    new_line(ctx.con);
    std::string name;
    do {
        name = input_fields(ctx.con, "Enter New Name If Desired", 1)[0];
    } while (!storable_area_name(name));
    if (name.size() > 1) {
        e.current_name = name.substr(0, longest_name);
        e.pending_name = e.current_name;
    }
    e.current_area = area;
}

void flip_polygon_y(editor_context& ctx) {
    working_polygon& p = ctx.editor.polygon;
    const long long count = node_total(p);
    for (long long k = 0; k < count; ++k) {
        ctx.diag.loop_i = decimal::from_integer(k);
        const auto i = static_cast<std::size_t>(k);
        p.work_y[i] = ctx.def.max_y - p.work_y[i];
    }
    clear_screen(ctx.con);
    show_node_list(ctx);
}

void shift_polygon(editor_context& ctx) {
    clear_screen(ctx.con);
    show_node_list(ctx);
    set_cursor(ctx.con, 21, 0);
    const decimal dx = decimal::parse(input_line(ctx.con, "ENTER X ADJUSTMENT (EG. -5,0,5)"));
    const decimal dy = decimal::parse(input_line(ctx.con, "ENTER Y ADJUSTMENT (EG. -5,0,5)"));
    working_polygon& p = ctx.editor.polygon;
    const long long count = node_total(p);
    for (long long k = 0; k < count; ++k) {
        ctx.diag.loop_i = decimal::from_integer(k);
        const auto i = static_cast<std::size_t>(k);
        p.work_x[i] += dx;
        p.work_y[i] += dy;
    }
    show_node_list(ctx);
}

void print_node_list(editor_context& ctx) {
    console& con = ctx.con;
    const working_polygon& p = ctx.editor.polygon;
    select_printer(con, true);
    const long long count = node_total(p);
    for (long long k = 0; k < count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        put_node_line(con, decimal::from_integer(k), p.work_x[i], p.work_y[i]);
        new_line(con);
    }
    print_line(con, std::string(46, '-'));
    select_printer(con, false);
    // The listing is one print job: ended here, so that a print command
    // receives it now rather than when the program ends.
    con.printer->close();
}

}  // namespace kestran

#include "editor/polygon_helpers.h"

#include <optional>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/message_row.h"
#include "console/output.h"
#include "console/primitives.h"
#include "db/area_record.h"
#include "db/area_status.h"
#include "db/locks.h"
#include "editor/area_names.h"
#include "editor/edit_history.h"
#include "editor/editor_menu.h"
#include "editor/editor_messages.h"
#include "editor/node_entry.h"
#include "editor/storable_polygon.h"

namespace kestran {
namespace {

constexpr std::size_t longest_name = 20;

// The name a reassignment stores for an answer longer than one character.
std::string stored_name(const std::string& answer) { return answer.substr(0, longest_name); }

}  // namespace

void reassign_area(editor_context& ctx) {
    editor_state& e = ctx.editor;
    std::string answer = input_field(ctx.con, "POLYGON ## TO ASSIGN");
    e.display_label = answer;
    if (answer.empty()) return;
    answer = upper_case(answer);
    e.display_label = answer;
    decimal area = decimal::parse(answer);
    if (!reads_as_number(answer)) {
        const std::optional<decimal> named = area_by_name(ctx, answer);
        if (!named) return;
        area = *named;
        e.display_label = area.file_form();
    }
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
    if (!area.is_whole()) {
        refuse(ctx, "NO SUCH AREA");
        return;
    }
    if (area != e.current_area) {
        if (!take_into_editor(ctx, area)) return;
        leave_area(e);
        e.stored_as_loaded = stored_area_bytes(ctx.files);
    }
    put_text(ctx.con, "The Name or ID of the area is " + e.current_name);
    new_line(ctx.con);
    // Without a new name the save stores the pending name, or else the name
    // the target area's record holds: that one is checked too, where the
    // record can be read (a record that cannot is the save's to report).
    std::string kept_name = e.pending_name.size() > 1 ? e.pending_name : std::string();
    if (kept_name.empty()) {
        area_record target_record;
        try {
            read_area_record(ctx.files, ctx.con, ctx.setup, target_record, area);
            kept_name = target_record.area_name;
        } catch (const failure&) {
            kept_name.clear();
        }
    }
    // A name the status record cannot hold (a double quote, or too long
    // with the polygon's extents) is refused and asked again.
    std::string name;
    for (;;) {
        name = input_field(ctx.con, "Enter New Name If Desired");
        // The name as the save will write it: beside the extents of the
        // nodes being reassigned.
        const std::string stored = name.size() > 1 ? stored_name(name) : kept_name;
        std::string_view refusal;
        if (!storable_area_name(name)) refusal = no_double_quote;
        // (Where no name at all fits beside the extents, the save says so.)
        else if (!status_storable(e.polygon, stored) && status_storable(e.polygon, std::string())) {
            refusal = name_too_long;
        }
        if (refusal.empty()) break;
        show_refusal(ctx.con, refusal);
    }
    if (name.size() > 1) {
        e.current_name = stored_name(name);
        e.pending_name = e.current_name;
    }
    e.current_area = area;
}

void flip_polygon_y(editor_context& ctx) {
    working_polygon& p = ctx.editor.polygon;
    working_polygon flipped = p;
    const auto count = static_cast<long long>(nodes_held(p));
    for (long long k = 0; k < count; ++k) {
        ctx.diag.loop_i = decimal::from_integer(k);
        const auto i = static_cast<std::size_t>(k);
        // Mirrored about the middle of the map's Y range, so that a node
        // of the map stays on it whatever the range (on a map from Y 0 this
        // is max_y - Y).
        flipped.work_y[i] = ctx.def.min_y + ctx.def.max_y - p.work_y[i];
    }
    // A mirror image the map or the files could not hold is refused:
    // nothing changes.
    std::string_view refusal = keeps_inside(ctx.def, p, flipped) ? std::string_view() : out_of_range;
    if (refusal.empty()) refusal = change_refusal(p, flipped, name_to_store(ctx.editor));
    if (!refusal.empty()) {
        refuse(ctx, refusal);
        return;
    }
    p = flipped;
    clear_screen(ctx.con);
    show_node_list(ctx);
}

void shift_polygon(editor_context& ctx) {
    clear_screen(ctx.con);
    show_node_list(ctx);
    working_polygon& p = ctx.editor.polygon;
    const auto count = static_cast<long long>(nodes_held(p));
    for (;;) {
        set_cursor(ctx.con, 21, 0);
        const decimal dx = decimal::parse(input_line(ctx.con, "ENTER X ADJUSTMENT (EG. -5,0,5)"));
        const decimal dy = decimal::parse(input_line(ctx.con, "ENTER Y ADJUSTMENT (EG. -5,0,5)"));
        working_polygon shifted = p;
        for (long long k = 0; k < count; ++k) {
            ctx.diag.loop_i = decimal::from_integer(k);
            const auto i = static_cast<std::size_t>(k);
            shifted.work_x[i] += dx;
            shifted.work_y[i] += dy;
        }
        std::string_view refusal = keeps_inside(ctx.def, p, shifted) ? std::string_view() : out_of_range;
        if (refusal.empty()) refusal = change_refusal(p, shifted, name_to_store(ctx.editor));
        if (refusal.empty()) {
            p = shifted;
            break;
        }
        // A shift that the map or the files could not hold: refused, the
        // reason on the message row, both adjustments asked again on their
        // rows.
        set_cursor(ctx.con, 21, 0);
        clear_to_eol(ctx.con);
        clear_below(ctx.con);
        show_refusal(ctx.con, refusal);
    }
    show_node_list(ctx);
}

void print_node_list(editor_context& ctx) {
    console& con = ctx.con;
    const working_polygon& p = ctx.editor.polygon;
    select_printer(con, true);
    const auto count = static_cast<long long>(nodes_held(p));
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

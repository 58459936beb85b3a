#include "editor/join.h"

#include <optional>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/message_row.h"
#include "console/output.h"
#include "core/error.h"
#include "db/locks.h"
#include "db/polygon_geometry.h"
#include "editor/area_names.h"
#include "editor/editor_messages.h"
#include "editor/storable_polygon.h"

namespace kestran {

namespace {

constexpr int highest_slot = most_nodes - 1;

// The other polygon's nodes on the printer, 23 characters each, all on one
// printed line. A failure is thrown with the screen back and the printer
// closed.
void print_join_list(console& con, const stored_polygon& stored) {
    try {
        select_printer(con, true);
        const long long count = stored.node_count.to_integer();
        for (int i = 1; i <= count && i <= most_nodes; ++i) {
            const auto at = static_cast<std::size_t>(i);
            put_using(con, "##.", {decimal(i)});
            put_using(con, "#######.##", {stored.stored_x[at], stored.stored_y[at]});
        }
        select_printer(con, false);
        con.printer->close();
    } catch (const failure&) {
        return_to_screen(con);
        try {
            con.printer->close();
        } catch (const failure&) {
            // The job is already lost; the first failure is the one kept.
        }
        throw;
    }
}

// Copies stored node `index` to the slot after the last node; false once the
// working polygon is full.
bool append_node(working_polygon& polygon, const stored_polygon& stored, long long index) {
    const long long slot = polygon.last_node.to_integer() + 1;
    if (slot < 0 || slot > highest_slot) return false;
    const auto from = static_cast<std::size_t>(index);
    const auto to = static_cast<std::size_t>(slot);
    polygon.work_x[to] = stored.stored_x[from];
    polygon.work_y[to] = stored.stored_y[from];
    polygon.last_node += decimal(1);
    return true;
}

// The run in the given direction. Each end is taken to its nearest node
// number, so that both directions cover the same nodes, and the run is cut
// to the other polygon's nodes 1 to node_count; ends far outside them are
// cut without stepping through them one by one.
void append_run(working_polygon& polygon, const stored_polygon& stored, const decimal& join_start,
                const decimal& join_end, bool forwards) {
    const decimal one(1);
    const decimal& count = stored.node_count;  // whole, 0 to 72, as read_polygon accepts it
    const decimal first = join_start.rounded() < one ? one : join_start.rounded();
    const decimal last = join_end.rounded() > count ? count : join_end.rounded();
    if (first > last) return;
    const long long low = first.to_integer();
    const long long high = last.to_integer();
    for (long long k = 0; k <= high - low; ++k) {
        if (!append_node(polygon, stored, forwards ? low + k : high - k)) return;
    }
}

}  // namespace

void join_coordinates(editor_context& ctx) {
    console& con = ctx.con;
    stored_polygon& stored = ctx.stored;
    working_polygon& polygon = ctx.editor.polygon;
    const std::string number = input_line(con, "ENTER NUMBER TO CONCATENATE");
    if (number.empty()) return;
    decimal join_area = decimal::parse(number);
    if (!reads_as_number(number)) {
        const std::optional<decimal> named = area_by_name(ctx, number);
        if (!named) return;
        join_area = *named;
    }
    if (join_area < decimal(1) || join_area > ctx.def.planned_count) {
        refuse(ctx, "NO SUCH AREA");
        return;
    }
    {
        // Read as one state: no save writes the slot meanwhile.
        const database_gate gate(ctx.files, ctx.setup, lock_mode::shared);
        if (gate.answer() == lock_answer::refused) {
            refuse(ctx, "DATA BASE BUSY: " + holder_words(gate.holder()));
            return;
        }
        read_polygon(ctx.files, con, ctx.setup, stored, join_area);
    }

    if (!input_line(con, "PRESS P TO PRINT LIST OF JOIN COORDINATES OR ENTER TO SKIP ").empty()) {
        try {
            print_join_list(con, stored);
            // Where the list went, on the line before the next question.
            print_line(con, "LIST SENT TO " + printout_destination(con));
        } catch (const failure& printing) {
            // The join goes on; the printer's failure is kept as the last trapped.
            ctx.editor.handled_failure = printing;
        }
    }

    const std::string start = input_line(con, "ENTER START COORDINATE OR ENTER FOR 0");
    if (!start.empty() && !reads_as_number(start)) {
        refuse(ctx, no_such_node);
        return;
    }
    const decimal join_start = start.empty() ? decimal(1) : decimal::parse(start);
    const std::string end = input_line(con, "ENTER END COORDINATE OR ENTER FOR LAST");
    if (!end.empty() && !reads_as_number(end)) {
        refuse(ctx, no_such_node);
        return;
    }
    const decimal join_end = end.empty() ? stored.node_count : decimal::parse(end);
    const std::string join_direction = input_fields(con, "DIRECTION F/B", 1).front();
    ctx.diag.group_start = join_start;
    ctx.diag.group_end = join_end;
    if (join_direction != "F" && join_direction != "B") {
        refuse(ctx, "DIRECTION MUST BE F OR B");
        return;
    }

    working_polygon joined = polygon;
    append_run(joined, stored, join_start, join_end, join_direction == "F");
    // A run after which the status record could not hold the name beside
    // the extents is refused: the bell, and no node changes.
    if (const std::string_view refusal = change_refusal(polygon, joined, name_to_store(ctx.editor)); !refusal.empty()) {
        refuse(ctx, refusal);
        return;
    }
    const decimal added = joined.last_node - polygon.last_node;
    polygon = joined;
    report(ctx, added.file_form() + " NODES JOINED");
}

}  // namespace kestran

/*
 * Tests whether a working polygon, or a change to one, fits the map and the records by building
 * the status record in memory and measuring it; nothing is written here. Node counts come from one
 * clamped function, so slots past the polygon's end are not read. The change checks refuse only a
 * limit the change newly breaks, so a polygon already over it can still be edited.
 */
#include "editor/storable_polygon.h"

#include "db/polygon_geometry.h"
#include "editor/editor_messages.h"

namespace kestran {

std::size_t nodes_held(const working_polygon& p) {
    // last_node is an index: 4 means five nodes, -1 an empty polygon.
    const long long count = p.last_node.to_integer() + 1;
    if (count < 0) return 0;
    return static_cast<std::size_t>(count < most_nodes ? count : most_nodes);
}

// A pending name of one character counts as none.
std::string name_to_store(const editor_state& e) { return e.pending_name.size() > 1 ? e.pending_name : e.current_name; }

area_record status_to_store(const working_polygon& p, std::string_view name) {
    stored_polygon s;
    const std::size_t count = nodes_held(p);
    s.node_count = decimal::from_integer(static_cast<long long>(count));
    // Stored nodes start at 1, work nodes at 0.
    for (std::size_t i = 1; i <= count; ++i) {
        s.stored_x[i] = p.work_x[i - 1];
        s.stored_y[i] = p.work_y[i - 1];
    }
    area_record a;
    a.area_name = std::string(name);
    a.done_flag = "1";
    polygon_extents(s, a);
    return a;
}

bool nodes_storable(const working_polygon& p) {
    const std::size_t count = nodes_held(p);
    for (std::size_t i = 0; i < count; ++i) {
        if (!node_record_fits(p.work_x[i], p.work_y[i])) return false;
    }
    return true;
}

bool status_storable(const working_polygon& p, std::string_view name) {
    return area_record_fits(status_to_store(p, name));
}

bool change_storable(const working_polygon& before, const working_polygon& after, std::string_view name) {
    return change_refusal(before, after, name).empty();
}

bool inside_map(const definition& d, const decimal& x, const decimal& y) {
    return x >= d.min_x && x <= d.max_x && y >= d.min_y && y <= d.max_y;
}

bool keeps_inside(const definition& d, const working_polygon& before, const working_polygon& after) {
    // Only nodes present on both sides are compared; an added one is not checked here.
    const std::size_t count = nodes_held(after) < nodes_held(before) ? nodes_held(after) : nodes_held(before);
    for (std::size_t i = 0; i < count; ++i) {
        if (inside_map(d, before.work_x[i], before.work_y[i]) && !inside_map(d, after.work_x[i], after.work_y[i])) {
            return false;
        }
    }
    return true;
}

std::string_view change_refusal(const working_polygon& before, const working_polygon& after, std::string_view name) {
    // When both limits are newly broken, the node reason wins.
    if (!nodes_storable(after) && nodes_storable(before)) return node_too_long;
    if (!status_storable(after, name) && status_storable(before, name)) return name_too_long;
    return {};
}

}  // namespace kestran

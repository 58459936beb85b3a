#include "graphics/map_window.h"

#include "console/keyboard.h"
#include "db/area_status.h"
#include "db/record_file.h"

namespace kestran {

decimal selected_area(const editor_state& editor, const decimal& k, bool list_mode) {
    if (!list_mode) return k.truncated();
    // Positions outside the ten of the list name no area.
    if (k < decimal(1) || k > decimal(10)) return decimal{};
    return decimal::parse(editor.chosen_areas[static_cast<std::size_t>(k.to_integer())]).rounded();
}

void open_map_device(graphics_state& gs, console& con, record_files& files) {
    open_device(gs, con, files, gs.active_device);
}

void close_map_device(graphics_state& gs, console& con) {
    set_window(gs, 0, 1, 0, 1);
    set_viewport(gs, 0, 1, 0, 1);
    // A drawing on a file is written before its closing key, so that the
    // console names the file written while the key is awaited.
    if (gs.driver != nullptr && gs.driver->writes_file()) {
        close_device(gs);
        read_key(con);
        return;
    }
    read_key(con);
    close_device(gs);
}

map_extents group_extents(display_context& d, const decimal& first, const decimal& last, bool list_mode,
                          std::vector<std::string>* names) {
    // A selection without areas keeps the window these start values make.
    map_extents e{999999, -9999999, 999999, -9999999};
    // The status records are read into a record of the display's own, so the
    // editor's current area record stays as it was.
    area_record area;
    // The status file stays open for the pass over the group.
    record_pass pass(d.files);
    for (decimal k = first; k <= last; k += 1) {
        d.diag.loop_i = k;
        read_area_record(d.files, d.con, d.setup, area, selected_area(d.editor, k, list_mode));
        if (names != nullptr) names->push_back(area.area_name);
        // The window starts from the first area's extents, so that a map
        // lying anywhere (beyond a million units, wholly negative) gets its
        // own rectangle.
        if (k == first) e = {area.area_min_x, area.area_max_x, area.area_min_y, area.area_max_y};
        if (area.area_min_x < e.x_min) e.x_min = area.area_min_x;
        if (area.area_min_y < e.y_min) e.y_min = area.area_min_y;
        if (area.area_max_x > e.x_max) e.x_max = area.area_max_x;
        if (area.area_max_y > e.y_max) e.y_max = area.area_max_y;
    }
    pass.finish();
    return e;
}

map_extents polygon_extents(display_context& d, bool regular) {
    if (regular) return {d.def.min_x, d.def.max_x, d.def.min_y, d.def.max_y};
    const working_polygon& polygon = d.editor.polygon;
    // The window starts from the first node, so that nodes lying anywhere
    // get their own rectangle; a polygon without nodes keeps the window of
    // these start values.
    map_extents e{99999, -99999, 99999, -99999};
    const long long last = polygon.last_node.to_integer();
    if (last >= 0) e = {polygon.work_x[0], polygon.work_x[0], polygon.work_y[0], polygon.work_y[0]};
    for (long long i = 0; i <= last && i < node_array_size; ++i) {
        // The node loop's counter, so that a window refused for having no
        // extent leaves the error screen showing a node of this polygon.
        d.diag.loop_i = decimal::from_integer(i);
        const auto at = static_cast<std::size_t>(i);
        if (polygon.work_x[at] < e.x_min) e.x_min = polygon.work_x[at];
        if (polygon.work_x[at] > e.x_max) e.x_max = polygon.work_x[at];
        if (polygon.work_y[at] < e.y_min) e.y_min = polygon.work_y[at];
        if (polygon.work_y[at] > e.y_max) e.y_max = polygon.work_y[at];
    }
    return e;
}

void fit_group_window(display_context& d, const decimal& first, const decimal& last, bool list_mode) {
    const map_extents e = group_extents(d, first, last, list_mode);
    place_map(d.graphics, decimal::parse("0.95"), e.x_min, e.x_max, e.y_min, e.y_max);
}

void fit_polygon_window(display_context& d, bool regular) {
    const map_extents e = polygon_extents(d, regular);
    place_map(d.graphics, decimal::parse("0.9"), e.x_min, e.x_max, e.y_min, e.y_max);
}

void place_map(graphics_state& gs, const decimal& top, decimal win_x_min, decimal win_x_max, decimal win_y_min,
               decimal win_y_max) {
    const aspect_ratio aspect = ask_aspect(gs);
    const decimal one(1);
    const decimal two(2);
    const decimal x_margin = aspect.x_aspect == one ? (one - aspect.y_aspect) / two : decimal{};
    const decimal y_margin = aspect.y_aspect == one ? (one - aspect.x_aspect) / two : decimal{};
    const decimal w = win_x_max - win_x_min;
    const decimal h = win_y_max - win_y_min;
    if (w >= h) {
        const decimal d = (w - h) / two;
        win_y_min -= d;
        win_y_max += d;
    } else {
        const decimal d = (h - w) / two;
        win_x_min -= d;
        win_x_max += d;
    }
    set_viewport(gs, x_margin, top - x_margin, y_margin, top - y_margin);
    set_window(gs, win_x_min, win_x_max, win_y_min, win_y_max);
}

}  // namespace kestran

// The frame of every map drawing: open the editor's active device, fit a
// square world window around what is drawn, place it in a viewport that
// keeps the map's proportions on the device, and after the drawing wait for
// one key and close the device.
//
// Fitting around a group of areas starts from the first area's stored
// extents and widens them to those of every area of the selection, digitised
// or not (a selection without areas: the window from 999999 down to
// -9999999); fitting around the editor's polygon takes the database extents
// (regular) or the minimum and maximum of the working polygon's nodes
// (zoomed, from the first node; without nodes from 99999 down to -99999). A
// window that ends up with no width or no height is refused by set_window
// with "GE".
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "core/decimal.h"
#include "core/diagnostics.h"
#include "db/definition.h"
#include "db/record_file.h"
#include "db/settings.h"
#include "editor/editor_state.h"
#include "graphics/device.h"

namespace kestran {

// What the displays draw with and from: references into the program's own
// state. The displays change only the graphics state, the console, the
// editor's chosen_areas and the loop counters; the working polygon, the
// definition and the settings are left as they were.
struct display_context {
    graphics_state& graphics;
    console& con;
    record_files& files;
    const settings& setup;
    const definition& def;
    editor_state& editor;
    diagnostics& diag;
};

// The area number at position k of a selection (first, last, list mode):
// k with its fraction cut off, or in list mode the value of entry k of
// chosen_areas rounded to the nearest whole number (a position outside 1 to
// 10 names area 0). The window fit, the group display and the printout all
// take their areas from here, so that each reads the status record and the
// polygon of one and the same area.
decimal selected_area(const editor_state& editor, const decimal& k, bool list_mode);

// Opens the editor's active device.
void open_map_device(graphics_state& gs, console& con, record_files& files);
// Unit window and viewport, one key (the drawing stays until it is pressed),
// then the device is closed. Fails when no device is open.
void close_map_device(graphics_state& gs, console& con);

// A rectangle of world coordinates round what a drawing shows.
struct map_extents {
    decimal x_min, x_max, y_min, y_max;
};

// The stored extents of areas first to last (in list mode the areas named by
// chosen_areas at positions first to last), widened area by area from the
// first one's; each area's name is added to `names` when given. Reads each
// area's status record; fails as read_area_record.
map_extents group_extents(display_context& d, const decimal& first, const decimal& last, bool list_mode,
                          std::vector<std::string>* names = nullptr);
// The database extents (regular) or the minimum and maximum of the working
// polygon's nodes (zoomed, loop_i following the node).
map_extents polygon_extents(display_context& d, bool regular);

// Window around group_extents, then place_map with top 0.95.
void fit_group_window(display_context& d, const decimal& first, const decimal& last, bool list_mode);
// Window around polygon_extents, then place_map with top 0.9.
void fit_polygon_window(display_context& d, bool regular);
// Squares the window on its longer side, centred, and sets viewport and
// window on the open device: the viewport is the square 0 to top on both
// axes, narrowed on the device's longer axis by the shorter one's shortfall.
void place_map(graphics_state& gs, const decimal& top, decimal win_x_min, decimal win_x_max, decimal win_y_min,
               decimal win_y_max);

}  // namespace kestran

// The two drawings of the polygon editor. show_working_polygon draws the
// polygon being edited at the scale of the whole database (regular) or
// zoomed onto it, optionally with node numbers; the node editor calls it at
// the head of its command loop. show_area_group draws the stored polygons of
// a selection of areas under a title, each labelled with its area number at
// the mean of its nodes. Both open the active device, draw, wait for one key
// and close it; neither changes the working polygon or any file.
//
// Failures go to the caller's handler: a zoomed polygon whose nodes lie on
// one point gives a window without extent ("GE" from set_window); a missing
// status file or a polygon the geometry file does not hold fail as the
// record file layer says. The device stays open after a failure so that the
// error screen can close it with close_map_device.
#pragma once

#include "core/decimal.h"
#include "graphics/map_window.h"

namespace kestran {

// Asks "REGULAR OR ZOOMED PLOTTING (R/CR)" and, when zoomed, "NUMBER NODES ?
// (Y/CR=NO)" on rows 23 and 24, prints current_name and display_label as the
// console line, draws the working polygon with its closing segment in colour
// 1, and node numbers unless the second answer was empty or "NO".
void show_working_polygon(display_context& d);

// Node i of the working polygon labelled with i at its position, colour 1.
void number_nodes(graphics_state& gs, const working_polygon& polygon, diagnostics& diag);

// The group display of areas first to last, or in list mode of the areas
// named by chosen_areas at positions first to last. Reads only the header and
// the node records each polygon holds. An area whose X or Y values add up to
// exactly 0 (or that has no nodes) is not drawn; an empty or missing
// geometry file is answered by "SORRY NO DATA YET TO READ (PRESS CR)".
void show_area_group(display_context& d, const decimal& first, const decimal& last, bool list_mode);

}  // namespace kestran

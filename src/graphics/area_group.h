// The group dialogue of the editor menu's options DISPLAY POLYGONS (mode
// "D") and LIST COORDINATES TO PRINTER (mode "P"): the operator selects all
// areas, a list of up to ten area numbers, or a range, and the selection is
// drawn with show_area_group or printed node by node with print_area_group.
#pragma once

#include <string_view>

#include "core/decimal.h"
#include "graphics/map_window.h"

namespace kestran {

// A selection of areas: first to last, or in list mode the positions first
// to last of chosen_areas.
struct area_selection {
    decimal first;
    decimal last;
    bool list_mode = false;
};

// The whole option: select_area_group, then the display ("D") or the
// printout ("P"); any other mode selects and does nothing more. Returns to
// the editor menu, which redraws itself.
void area_group_option(display_context& d, std::string_view mode);

// The dialogue under the title "DISPLAY POLYGONS IN GROUPS". Starts again
// from its title after a bad range or an empty list; asks a bad list entry
// again at the same position. List entries are kept in chosen_areas.
area_selection select_area_group(display_context& d);

// The printer heading, then per area its name, an empty line, one line per
// node (put_node_line) and a form feed; areas whose
// done flag is 0 print only the heading. The print job ends with the
// printout; then "PRESS RETURN TO PROCEED".
void print_area_group(display_context& d, const area_selection& selection);

}  // namespace kestran

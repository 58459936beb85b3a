// The map rectangle an imported database's definition holds: the layer's,
// rounded outward so that the database can grow.
#pragma once

#include <optional>

#include "core/decimal.h"

namespace kestran::gis {

struct map_rectangle {
    decimal min_x, max_x, min_y, max_y;
};

// Whether the status record of an area added later (which takes the map
// rectangle as its extents) fits its record with these extents.
bool holds_added_area(const map_rectangle& rectangle);

// The rectangle that `nodes` (the rectangle of every node) is rounded
// outward to: at the fewest decimals (0 to 12) at which no side moves out
// by more than a hundredth of its width (or of 1 for a layer of no width),
// and at fewer while an area added later could not be written with it.
// Nothing when even whole numbers leave no room for that record.
std::optional<map_rectangle> outward_map_rectangle(const map_rectangle& nodes);

}  // namespace kestran::gis

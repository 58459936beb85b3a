// Global search and replace: one X value, one Y value, or both, replaced in
// every stored polygon of the database. Works on the stored polygons only;
// the working polygon is not touched.
#pragma once

#include "db/area_status.h"
#include "db/polygon_geometry.h"
#include "editor/editor_context.h"

namespace kestran {

// The editor menu's GLOBAL SEARCH REPLACE. Asks for the values to search and
// their replacements, then for every area 1 to area_count whose done flag is
// not 0 reads its status record and polygon (into ctx.area and ctx.stored) and,
// when a coordinate matched exactly, writes the status record with extents
// recomputed from the nodes and then the polygon, before going on to the next
// area. Matching X and Y are replaced each on its own. The area being
// searched is loop_j of the loop counters, the node loop_i.
//
// Any read or write failure ends the search with that failure (for the error
// screen in force): the areas before it stay changed, the ones after it
// untouched. When the area being changed cannot be written whole, what was
// written of it (its status record, its polygon) is put back as it was read
// before the failure goes on, so that no area is left half changed.
void global_search_replace(editor_context& ctx);

}  // namespace kestran

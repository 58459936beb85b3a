// Join and concatenate coordinates: a run of another stored polygon's nodes
// appended to the end of the working polygon, in stored or reverse order.
#pragma once

#include "editor/editor_context.h"

namespace kestran {

// The node editor's J command. Asks for the other polygon's number (empty,
// below 1 or above planned_count: returns at once, nothing changed), reads
// that polygon into ctx.stored, offers to print its nodes, asks for the first
// and last node of the run and the direction, and appends the run to the
// working polygon until it holds 72 nodes. Only "F" (forwards) and "B"
// (backwards) append; any other direction appends nothing. Each end of the
// run is taken to its nearest node, and nodes of the run outside 1 to
// node_count are left out. A run after which the area's status record could
// not hold the name beside the extents rings the bell and appends nothing.
// Nothing is written to disk. The run is kept as group_start and group_end
// of the loop counters.
//
// A failure of the printer ends the listing only; it is left in the
// editor's handled_failure for the program to keep as the last error
// trapped. A failure reading the other polygon goes on to the error screen
// in force.
void join_coordinates(editor_context& ctx);

}  // namespace kestran

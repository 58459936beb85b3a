// Outlines cut down to a node limit: GEOS's topology-preserving
// simplification, its tolerance found by bisection as the smallest that
// leaves at most the limit of nodes.
#pragma once

#include <optional>
#include <vector>

#include "gis/number_text.h"

namespace kestran::gis {

// `ring` holds the nodes of a closed outline without the closing repeat.
// Gives the simplified nodes (again without the repeat), or nothing when
// GEOS fails or no tolerance reaches the limit (a limit below 3).
std::optional<std::vector<node_value>> simplify_outline(const std::vector<node_value>& ring, std::size_t limit);

// Indices of the nodes of `ring` to keep so that the outline is a valid
// polygon, when dropping at most `most_dropped` nodes that each span the
// least area with their neighbours makes it one; nothing otherwise. For an
// outline that rounding has folded over itself near a spike.
std::optional<std::vector<std::size_t>> mend_outline(const std::vector<node_value>& ring, std::size_t most_dropped);

// Whether the closed outline is a valid polygon for GEOS.
bool outline_is_valid(const std::vector<node_value>& ring);

}  // namespace kestran::gis

// Outlines as GEOS sees them: validity, the mending of an outline that
// rounding folded, the harm snapping does, and what does not hold together
// among a database's outlines.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "topology/node.h"

namespace kestran::topology {

// Indices of the nodes of `ring` to keep so that the outline is a valid
// polygon, when dropping at most `most_dropped` nodes that each span the
// least area with their neighbours makes it one; nothing otherwise. For an
// outline that rounding has folded over itself near a spike.
std::optional<std::vector<std::size_t>> mend_outline(const std::vector<node_value>& ring, std::size_t most_dropped);

// Whether the closed outline is a valid polygon for GEOS.
bool outline_is_valid(const std::vector<node_value>& ring);

// For each outline that snapping changed (`changed[i]`), whether the change
// does harm: the snapped outline is not a valid polygon, or it overlaps a
// neighbour (as snapped) by more than the outline as read overlapped it.
std::vector<bool> snapping_harms(std::span<const std::vector<node_value>> before,
                                 std::span<const std::vector<node_value>> after, const std::vector<bool>& changed);

// What does not hold together among the outlines of a database, area k's at
// k - 1 (nothing where it could not be read), one text each: an outline with
// fewer than three distinct nodes, one that crosses or touches itself (and
// where), two areas that overlap (and by how much, in square map units).
std::vector<std::string> outline_problems(const std::vector<std::optional<std::vector<node_value>>>& outlines);

}  // namespace kestran::topology

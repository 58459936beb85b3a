// Whether a ring is plainly simple: a quick proof that spares GEOS's
// validity test for the outlines that need none.
#pragma once

#include <span>

#include "topology/node.h"

namespace kestran::topology {

// True only when the closed ring (without the closing repeat) is proven a
// simple polygon: at least three nodes, all finite, no node equal to the one
// after it, no two edges meeting but neighbours at their common node, and no
// turn back along the edge before. Every sign this rests on is certain in
// double arithmetic; a ring whose proof would need a sign too close to call,
// or more pairs of edges than it is worth, gives false, as does one that is
// not simple. False proves nothing: GEOS decides then.
bool proven_simple(std::span<const node_value> ring);

}  // namespace kestran::topology

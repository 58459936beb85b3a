// Outlines with holes as one ring: a keyhole runs out from the outline to a
// hole along a bridge of zero width, round the hole and back along the same
// bridge, so that an area with an enclave is one closed ring of nodes that
// covers the enclave once.
#pragma once

#include <span>
#include <vector>

#include "topology/node.h"

namespace kestran::topology {

// The outline `shell` with each of `holes` bridged in (rings without the
// closing repeat, at least 3 nodes each). Each bridge joins a node of the
// outline built so far to a node of the hole where that is shortest, crossing
// no edge of the outline nor of a hole; the hole runs the other way round
// from the outline. Of the pairs of nodes (on rings whose product of nodes
// passes a million, of every k-th node), the 64 shortest are tried.
// `bridged[i]` says whether hole i went in (a hole no bridge reaches is left
// out).
std::vector<node_value> keyhole_of(const std::vector<node_value>& shell, std::span<const std::vector<node_value>> holes,
                                   std::vector<bool>& bridged);

// The rings of an outline: where it runs along an edge once each way (a
// bridge), it is cut there, and each ring is cut again until none holds a
// bridge. The ring of largest area comes first (the shell), the holes after
// it, each without its closing repeat; an outline without a bridge gives
// itself.
std::vector<std::vector<node_value>> rings_of_keyhole(const std::vector<node_value>& outline);

}  // namespace kestran::topology

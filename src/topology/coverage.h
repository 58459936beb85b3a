// Room topology (src/topology): the coverage geometry over plain node
// arrays; it uses core and GEOS only: no GDAL, no files, no terminal.
//
// A layer's outlines simplified together, so that neighbours keep meeting.
//
// The outlines are taken as a coverage: the rings of areas that meet along
// common borders. Nodes of different outlines nearer each other than the
// layer's snap tolerance become one node, and a node that lies within it of a
// neighbour's edge is put into that edge too, so that a layer whose
// neighbours' nodes do not quite match still shares its borders. The rings
// are then cut into arcs between junctions (the nodes where the set of
// outlines along the border changes: where three outlines meet, or where a
// shared border meets a free edge); each arc is simplified once and each
// outline rebuilt from its arcs, so two neighbours hold the same nodes along
// their common border. Junctions are kept, except where an outline has more
// junctions than its budget, or where the inner nodes of its arcs that
// cannot go without a crossing leave it above its budget: then the shortest
// arcs between its junctions are collapsed, each to one node that every
// outline along it shares, until its junctions and those nodes fit.
//
// Nodes go by least effective area (Visvalingam-Whyatt: the triangle a node
// spans with its two neighbours on the arc), from one heap over every arc of
// the layer, shared or not, until every outline has at most its budget of
// nodes; a node on a shared arc counts against the budget of each outline
// along it. A node weighs the area it holds as a share of each outline along
// it, summed, twice for an outline already within its budget: a small
// neighbour keeps its shape, and an outline within its budget loses a node
// only where its neighbour has none cheaper to lose. An outline's area is
// taken at most four times the layer's mean, so that the coasts of the
// largest outline are not given up for the borders of its small neighbours.
// A node goes only when the edge that takes the place of its two edges
// crosses no other edge of the layer and its triangle holds no other node,
// so no outline comes to cross itself or a neighbour.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "topology/node.h"

namespace kestran::topology {

// What simplifying the layer did to one outline.
struct outline_change {
    std::size_t nodes_before = 0;   // as read (repeated nodes not counted)
    std::size_t nodes_after = 0;    // as simplified
    std::size_t nodes_snapped = 0;  // moved onto a neighbour's node, or added where a neighbour's node lies on its edge
    std::size_t junctions_collapsed = 0;  // arcs along it collapsed to a node, its junctions too many for its budget
};

struct simplified_layer {
    std::vector<std::vector<node_value>> outlines;  // in the order given, without the closing repeat
    std::vector<outline_change> changes;            // the same order
    double snap_tolerance = 0;                      // the distance nodes were snapped within
    std::vector<node_value> collapsed_at;           // the node each collapsed arc became
};

// Simplifies every ring of `rings` (closed outlines without the closing
// repeat, at least 3 nodes each) to at most `most_nodes` nodes (4 or more).
// Nothing, with `error` set, when an outline cannot be brought to its budget.
std::optional<simplified_layer> simplify_layer(std::span<const std::vector<node_value>> rings, std::size_t most_nodes,
                                               std::string& error);

}  // namespace kestran::topology

// The layer's outlines simplified together, on small layers drawn to show
// each case: a border two areas share, a border whose nodes do not quite
// match, a coast no neighbour shares, an area with as many or more
// junctions than its budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "topology/coverage.h"
#include "topology/rings.h"

namespace kestran::testing {
namespace {

using topology::node_value;
using ring = std::vector<node_value>;

// A zigzag from (x0, y) to (x1, y) of `count` segments, its inner nodes
// `depth` above and below by turns.
ring zigzag(double x0, double x1, double y, int count, double depth) {
    ring nodes;
    for (int i = 0; i <= count; ++i)
        nodes.push_back({x0 + (x1 - x0) * i / count, y + (i == 0 || i == count ? 0 : (i % 2 ? depth : -depth))});
    return nodes;
}

// Two areas, south and north of a zigzag border from (0, 0) to (100, 0) of
// 40 segments; `shift` moves the north area's copy of the border's inner
// nodes up.
std::vector<ring> two_neighbours(double shift) {
    const ring border = zigzag(0, 100, 0, 40, 1);
    ring south{{100, -50}, {0, -50}};
    for (const node_value& n : border) south.push_back(n);
    ring north{{0, 50}, {100, 50}};
    for (auto n = border.rbegin(); n != border.rend(); ++n)
        north.push_back({n->x, n->y + (n->x == 0 || n->x == 100 ? 0 : shift)});
    return {south, north};
}

std::set<std::pair<double, double>> places_of(const ring& nodes) {
    std::set<std::pair<double, double>> places;
    for (const node_value& n : nodes) places.emplace(n.x, n.y);
    return places;
}

// The nodes both outlines hold.
std::set<std::pair<double, double>> shared_places(const ring& a, const ring& b) {
    const auto pa = places_of(a), pb = places_of(b);
    std::set<std::pair<double, double>> both;
    std::set_intersection(pa.begin(), pa.end(), pb.begin(), pb.end(), std::inserter(both, both.begin()));
    return both;
}

TEST(simplify_layer, neighbours_take_the_same_nodes_along_their_border) {
    const std::vector<ring> layer = two_neighbours(0);
    std::string error;
    const auto simplified = topology::simplify_layer(layer, 10, error);
    ASSERT_TRUE(simplified) << error;
    const ring& south = simplified->outlines[0];
    const ring& north = simplified->outlines[1];
    EXPECT_EQ(south.size(), 10U);
    EXPECT_LE(north.size(), 10U);
    EXPECT_TRUE(topology::outline_is_valid(south) && topology::outline_is_valid(north));
    // Every node of the south outline off its free edges is a node of the
    // north outline too: the border was simplified once for both.
    std::size_t on_border = 0;
    for (const node_value& n : south)
        if (std::fabs(n.y) <= 1) {
            ++on_border;
            EXPECT_TRUE(places_of(north).count({n.x, n.y})) << n.x << " " << n.y;
        }
    EXPECT_EQ(shared_places(south, north).size(), on_border);
    EXPECT_GE(on_border, 2U);  // the junctions at both ends stay
    EXPECT_TRUE(places_of(south).count({0, 0}) && places_of(south).count({100, 0}));
    for (const topology::outline_change& change : simplified->changes) {
        EXPECT_EQ(change.nodes_snapped, 0U);
        EXPECT_EQ(change.junctions_collapsed, 0U);
    }
    EXPECT_EQ(simplified->changes[0].nodes_before, 43U);
    EXPECT_EQ(simplified->changes[0].nodes_after, 10U);
}

TEST(simplify_layer, a_border_whose_nodes_do_not_quite_match_is_snapped_and_shared) {
    // The layer is about 100 wide: its snap tolerance is about 1e-5.
    const std::vector<ring> layer = two_neighbours(1e-6);
    std::string error;
    const auto simplified = topology::simplify_layer(layer, 10, error);
    ASSERT_TRUE(simplified) << error;
    EXPECT_GT(simplified->snap_tolerance, 1e-6);
    EXPECT_EQ(simplified->changes[0].nodes_snapped + simplified->changes[1].nodes_snapped, 39U);
    std::size_t on_border = 0;
    for (const node_value& n : simplified->outlines[0]) on_border += std::fabs(n.y) <= 1 ? 1 : 0;
    EXPECT_EQ(shared_places(simplified->outlines[0], simplified->outlines[1]).size(), on_border);

    // Beyond the tolerance the borders stay apart, each simplified without
    // crossing the other.
    const std::vector<ring> apart = two_neighbours(0.01);
    const auto kept_apart = topology::simplify_layer(apart, 10, error);
    ASSERT_TRUE(kept_apart) << error;
    EXPECT_EQ(kept_apart->changes[1].nodes_snapped, 0U);
    EXPECT_EQ(shared_places(kept_apart->outlines[0], kept_apart->outlines[1]).size(), 2U);
}

// Two squares 100 wide meeting along y = 0, the north one's border nodes
// `shift` above the border and half way between the south one's, so that
// each node lies beside the middle of a neighbour's edge.
std::vector<ring> offset_squares(double shift) {
    ring south{{100, -50}, {0, -50}};
    for (int x = 0; x <= 100; x += 10) south.push_back({static_cast<double>(x), 0});
    ring north{{0, 50}, {100, 50}, {100, 0}};
    for (int x = 95; x > 0; x -= 10) north.push_back({static_cast<double>(x), shift});
    north.push_back({0, 0});
    return {south, north};
}

// A node is snapped only within the tolerance itself: a border offset by
// more than the tolerance, though less than its square root, keeps every
// node where it was, for nodes meeting nodes and for nodes meeting edges.
TEST(simplify_layer, nodes_are_snapped_within_the_tolerance_and_never_beyond_it) {
    const struct {
        const char* what;
        std::vector<ring> layer;
        bool snapped;
    } cases[] = {
        {"nodes 5e-6 apart", two_neighbours(5e-6), true},
        {"nodes 2e-5 apart", two_neighbours(2e-5), false},
        {"nodes 1e-4 apart", two_neighbours(1e-4), false},
        {"nodes 3e-3 apart", two_neighbours(3e-3), false},
        {"nodes on the neighbour's edges", offset_squares(0), true},
        {"nodes 2e-5 beside the neighbour's edges", offset_squares(2e-5), false},
        {"nodes 1e-4 beside the neighbour's edges", offset_squares(1e-4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto simplified = topology::simplify_layer(c.layer, 72, error);
        ASSERT_TRUE(simplified) << error;
        EXPECT_DOUBLE_EQ(simplified->snap_tolerance, 1e-5);
        const std::size_t snapped = simplified->changes[0].nodes_snapped + simplified->changes[1].nodes_snapped;
        if (c.snapped) {
            EXPECT_GT(snapped, 0U);
        } else {
            EXPECT_EQ(snapped, 0U);
            EXPECT_EQ(places_of(simplified->outlines[1]), places_of(c.layer[1]));
        }
    }
}

// A node as near to a node of one earlier outline as to one of another
// takes the place of the earlier outline's, whichever is found first.
TEST(simplify_layer, a_node_between_two_equally_near_nodes_takes_the_earlier_outlines) {
    // Within the tolerance of 1e-5 (a ten-millionth of 100), the two corners
    // beyond it of each other, and the distances exactly equal.
    constexpr double d = 0x1p-17;
    const std::vector<ring> layer = {
        {{0, 0}, {50 - d, 0}, {50 - d, 10}, {0, 10}},
        {{50 + d, 0}, {100, 0}, {100, 10}, {50 + d, 10}},
        {{0, 10}, {50, 10}, {100, 10}, {100, 20}, {0, 20}},
    };
    std::string error;
    const auto simplified = topology::simplify_layer(layer, 72, error);
    ASSERT_TRUE(simplified) << error;
    const ring& top = simplified->outlines[2];
    const auto holds = [&](double x, double y) {
        return std::any_of(top.begin(), top.end(), [&](const node_value& p) { return p.x == x && p.y == y; });
    };
    EXPECT_TRUE(holds(50 - d, 10));
    EXPECT_FALSE(holds(50, 10));
    EXPECT_TRUE(holds(50 + d, 10));  // the other corner put into its edge
}

// Whether `outline` runs along the edge from a to b (either way round).
bool has_edge(const ring& outline, const node_value& a, const node_value& b) {
    const auto same = [](const node_value& p, const node_value& q) { return p.x == q.x && p.y == q.y; };
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const node_value& p = outline[i];
        const node_value& q = outline[(i + 1) % outline.size()];
        if ((same(p, a) && same(q, b)) || (same(p, b) && same(q, a))) return true;
    }
    return false;
}

// A free coast holds a peninsula whose tip spans more area than any node of
// the borders: the tip stays, though the outline must lose more nodes than
// its coast holds and its two neighbours are within their budgets.
TEST(simplify_layer, a_coast_no_neighbour_shares_keeps_the_node_that_holds_most_area) {
    // The main area: a border with each neighbour along y = 0, a zigzag of
    // 9 segments a tenth deep, junctions at x = 0, 10 and 20; its coast
    // above, with a peninsula whose tip is (10, 40).
    const ring west_border = zigzag(0, 10, 0, 9, 0.1), east_border = zigzag(10, 20, 0, 9, 0.1);
    ring main(west_border.begin(), west_border.end());
    main.insert(main.end(), east_border.begin() + 1, east_border.end());
    const ring coast{{20, 5}, {11, 6}, {10, 40}, {9, 6}, {0, 5}};
    main.insert(main.end(), coast.begin(), coast.end());
    ring west{{0, -5}}, east{{10, -5}, {20, -5}};
    for (auto n = west_border.rbegin(); n != west_border.rend(); ++n) west.push_back(*n);
    west.insert(west.begin() + 1, {10, -5});
    for (auto n = east_border.rbegin(); n != east_border.rend(); ++n) east.push_back(*n);
    const std::vector<ring> layer{main, west, east};
    ASSERT_EQ(main.size(), 24U);
    ASSERT_LE(west.size(), 12U);
    ASSERT_LE(east.size(), 12U);

    std::string error;
    const auto simplified = topology::simplify_layer(layer, 12, error);
    ASSERT_TRUE(simplified) << error;
    EXPECT_EQ(simplified->outlines[0].size(), 12U);
    EXPECT_TRUE(places_of(simplified->outlines[0]).count({10, 40}));
    // The borders stay shared.
    for (std::size_t k = 1; k < 3; ++k) {
        std::size_t on_border = 0;
        for (const node_value& n : simplified->outlines[k]) on_border += std::fabs(n.y) <= 0.1 ? 1 : 0;
        EXPECT_EQ(shared_places(simplified->outlines[0], simplified->outlines[k]).size(), on_border) << k;
    }
    EXPECT_TRUE(topology::outline_problems({simplified->outlines.begin(), simplified->outlines.end()}).empty());
}

// A square of 30 with a neighbour along each third of its sides: twelve
// neighbours, twelve junctions on the square's outline. Each neighbour has
// a wavy outer edge of 21 nodes 10 away, so it is simplified too;
// neighbours along a side share the edge out from their common corner.
std::vector<ring> ringed_square() {
    ring centre;
    const auto side = [](node_value from, node_value to, int parts, ring& out) {
        for (int i = 0; i < parts; ++i)
            out.push_back({from.x + (to.x - from.x) * i / parts, from.y + (to.y - from.y) * i / parts});
    };
    side({0, 0}, {30, 0}, 3, centre);
    side({30, 0}, {30, 30}, 3, centre);
    side({30, 30}, {0, 30}, 3, centre);
    side({0, 30}, {0, 0}, 3, centre);
    std::vector<ring> layer{centre};
    for (std::size_t k = 0; k < centre.size(); ++k) {
        const node_value a = centre[k], b = centre[(k + 1) % centre.size()];
        const double nx = (b.y - a.y) / 10, ny = -(b.x - a.x) / 10;  // outward
        ring outer{b, a};
        for (int i = 0; i <= 20; ++i) {
            const double t = i / 20.0, bump = i % 2 ? 1 : 0;
            outer.push_back({a.x + (b.x - a.x) * t + nx * (10 + bump), a.y + (b.y - a.y) * t + ny * (10 + bump)});
        }
        layer.push_back(outer);
    }
    return layer;
}

// With as many junctions as its budget the square keeps every one; with
// more, the shortest arcs between them collapse to nodes its neighbours
// share, until they fit. Either way every edge of the square is still an
// edge of a neighbour, and no outline crosses itself or overlaps another.
TEST(simplify_layer, an_area_with_as_many_or_more_junctions_than_its_budget_keeps_meeting_its_neighbours) {
    struct case_of {
        std::size_t budget;
        std::size_t collapsed;  // arcs of the square collapsed
    };
    for (const case_of c : {case_of{12, 0}, case_of{8, 4}, case_of{5, 7}}) {
        SCOPED_TRACE(c.budget);
        const std::vector<ring> layer = ringed_square();
        std::string error;
        const auto simplified = topology::simplify_layer(layer, c.budget, error);
        ASSERT_TRUE(simplified) << error;
        const ring& centre = simplified->outlines[0];
        EXPECT_EQ(simplified->changes[0].junctions_collapsed, c.collapsed);
        EXPECT_EQ(simplified->collapsed_at.size(), c.collapsed);
        EXPECT_EQ(centre.size(), 12 - c.collapsed);
        if (c.collapsed == 0) {
            EXPECT_EQ(places_of(centre), places_of(layer[0]));
        }
        for (std::size_t i = 0; i < centre.size(); ++i) {
            const node_value& a = centre[i];
            const node_value& b = centre[(i + 1) % centre.size()];
            EXPECT_TRUE(std::any_of(simplified->outlines.begin() + 1, simplified->outlines.end(),
                                    [&](const ring& other) { return has_edge(other, a, b); }))
                << a.x << " " << a.y << " to " << b.x << " " << b.y;
        }
        std::size_t collapsed_along = 0;
        for (std::size_t k = 1; k < layer.size(); ++k) {
            EXPECT_LE(simplified->outlines[k].size(), c.budget) << k;
            collapsed_along += simplified->changes[k].junctions_collapsed;
        }
        EXPECT_EQ(collapsed_along, c.collapsed);  // each arc of the square has one neighbour along it
        EXPECT_TRUE(topology::outline_problems({simplified->outlines.begin(), simplified->outlines.end()}).empty());
    }
}

// A square whose border with the area below bends down to (5, -4), round
// the tip (5, -2) of a thin neighbour that comes down from its top side:
// the bend cannot go without the square crossing that neighbour, nor the
// tip without the neighbour folding away. Its four junctions fit a budget
// of 5, but with the bend and the tip it holds 6; one of its junctions is
// then collapsed, and every outline fits.
TEST(simplify_layer, an_outline_whose_borders_cannot_lose_their_nodes_collapses_a_junction_to_fit) {
    const ring square{{0, 0}, {2, 0}, {5, -4}, {8, 0}, {10, 0}, {10, 10}, {6, 10}, {5, -2}, {4, 10}, {0, 10}};
    const ring below{{2, 0}, {2, -10}, {8, -10}, {8, 0}, {5, -4}};
    const ring spike{{4, 10}, {5, -2}, {6, 10}};
    const std::vector<ring> layer{square, below, spike};
    std::string error;
    const auto simplified = topology::simplify_layer(layer, 5, error);
    ASSERT_TRUE(simplified) << error;
    for (std::size_t k = 0; k < layer.size(); ++k) EXPECT_LE(simplified->outlines[k].size(), 5U) << k;
    EXPECT_EQ(simplified->changes[0].junctions_collapsed, 1U);
    EXPECT_EQ(simplified->collapsed_at.size(), 1U);
    EXPECT_TRUE(places_of(simplified->outlines[0]).count({5, -4}));
    EXPECT_TRUE(places_of(simplified->outlines[0]).count({5, -2}));
    EXPECT_TRUE(topology::outline_problems({simplified->outlines.begin(), simplified->outlines.end()}).empty());
    // Each edge of the square between two nodes of a neighbour is an edge
    // of that neighbour too: their borders are the same nodes.
    const ring& kept = simplified->outlines[0];
    for (std::size_t k = 1; k < 3; ++k)
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const node_value& a = kept[i];
            const node_value& b = kept[(i + 1) % kept.size()];
            const auto places = places_of(simplified->outlines[k]);
            if (places.count({a.x, a.y}) && places.count({b.x, b.y})) {
                EXPECT_TRUE(has_edge(simplified->outlines[k], a, b)) << k << ": " << a.x << " " << a.y;
            }
        }
    // At 4 nodes no collapse can make room without a crossing: a clear refusal.
    EXPECT_FALSE(topology::simplify_layer(layer, 4, error));
    EXPECT_NE(error.find("cannot be simplified to 4 nodes"), std::string::npos) << error;
}

}  // namespace
}  // namespace kestran::testing

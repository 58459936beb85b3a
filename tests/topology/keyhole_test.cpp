// Holes kept in one ring: the bridge goes where it is shortest and crosses
// nothing, the ring cuts back into its shell and holes, and the ring checks
// take a bridge for what it is while a crossing stays one.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "topology/keyhole.h"
#include "topology/rings.h"

namespace kestran::testing {
namespace {

using topology::node_value;
using ring = std::vector<node_value>;

ring square(double x0, double y0, double size) {
    return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

bool same_rings(const ring& a, const ring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t shift = 0; shift < a.size(); ++shift) {
        bool all = true;
        for (std::size_t i = 0; i < a.size() && all; ++i)
            all = a[i].x == b[(i + shift) % b.size()].x && a[i].y == b[(i + shift) % b.size()].y;
        if (all) return true;
    }
    return false;
}

TEST(keyhole, two_holes_bridged_at_their_shortest_and_cut_back_out) {
    const ring shell = square(0, 0, 100);
    // A hole near the west side, one near the north-east corner; both run
    // the same way as the shell, so they are turned round.
    const std::vector<ring> holes{square(10, 40, 10), square(80, 80, 10)};
    std::vector<bool> bridged;
    const ring outline = topology::keyhole_of(shell, holes, bridged);
    EXPECT_EQ(bridged, std::vector<bool>({true, true}));
    // Every node of the shell and the holes, and both ends of each bridge twice.
    EXPECT_EQ(outline.size(), 4U + 5U + 5U + 2U);
    // The bridges: (0, 0) to (10, 40) is the west hole's nearest pair of
    // nodes, (100, 100) to (90, 90) the other's.
    const auto has_edge = [&](node_value a, node_value b) {
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const node_value& p = outline[i];
            const node_value& q = outline[(i + 1) % outline.size()];
            if (p.x == a.x && p.y == a.y && q.x == b.x && q.y == b.y) return true;
        }
        return false;
    };
    EXPECT_TRUE(has_edge({0, 0}, {10, 40}) && has_edge({10, 40}, {0, 0}));
    EXPECT_TRUE(has_edge({100, 100}, {90, 90}) && has_edge({90, 90}, {100, 100}));
    EXPECT_TRUE(topology::outline_is_valid(outline));

    const std::vector<ring> rings = topology::rings_of_keyhole(outline);
    ASSERT_EQ(rings.size(), 3U);
    EXPECT_TRUE(same_rings(rings[0], shell));
    int found = 0;
    for (std::size_t k = 1; k < rings.size(); ++k)
        for (const ring& hole : holes) {
            const ring turned(hole.rbegin(), hole.rend());
            found += same_rings(rings[k], turned) ? 1 : 0;
        }
    EXPECT_EQ(found, 2);
}

TEST(keyhole, a_bridge_goes_round_what_it_would_cross) {
    // The hole's nearest node to the shell lies behind a second hole: the
    // bridge of the first is taken elsewhere.
    const ring shell = square(0, 0, 100);
    const std::vector<ring> holes{square(40, 40, 20), {{5, 30}, {35, 30}, {35, 70}, {5, 70}}};
    std::vector<bool> bridged;
    const ring outline = topology::keyhole_of(shell, holes, bridged);
    EXPECT_EQ(bridged, std::vector<bool>({true, true}));
    EXPECT_TRUE(topology::outline_is_valid(outline));
    EXPECT_EQ(topology::rings_of_keyhole(outline).size(), 3U);
}

// Long rings: a circle of 200,000 nodes round one of 20,000 would give four
// thousand million pairs of nodes to weigh; a few of them are, and the
// bridge found still crosses nothing and is near the shortest.
TEST(keyhole, long_rings_are_bridged_without_weighing_every_pair) {
    const auto circle = [](double radius, std::size_t count) {
        ring nodes;
        for (std::size_t i = 0; i < count; ++i) {
            const double angle = 6.283185307179586 * static_cast<double>(i) / static_cast<double>(count);
            nodes.push_back({radius * std::cos(angle), radius * std::sin(angle)});
        }
        return nodes;
    };
    const ring shell = circle(100, 200'000);
    std::vector<bool> bridged;
    const ring outline = topology::keyhole_of(shell, std::vector<ring>{circle(90, 20'000)}, bridged);
    EXPECT_EQ(bridged, std::vector<bool>{true});
    EXPECT_EQ(outline.size(), 200'000U + 20'001U + 1U);
    EXPECT_EQ(topology::rings_of_keyhole(outline).size(), 2U);
    // The bridge: the one edge of the outline that runs from the shell to the hole.
    for (std::size_t i = 0; i + 1 < outline.size(); ++i) {
        const double from = std::hypot(outline[i].x, outline[i].y), to = std::hypot(outline[i + 1].x, outline[i + 1].y);
        if (from > 95 && to < 95) {
            EXPECT_LT(std::hypot(outline[i].x - outline[i + 1].x, outline[i].y - outline[i + 1].y), 10.1);
        }
    }
}

TEST(keyhole, the_ring_checks_tell_a_bridge_from_a_crossing) {
    std::vector<bool> bridged;
    const ring keyhole = topology::keyhole_of(square(0, 0, 10), std::vector<ring>{square(4, 4, 2)}, bridged);
    const ring bow_tie{{0, 0}, {10, 10}, {10, 0}, {0, 4}};
    const ring spike{{0, 0}, {10, 0}, {10, 10}, {20, 20}, {10, 10}, {0, 10}};
    EXPECT_TRUE(topology::outline_is_valid(keyhole));
    EXPECT_FALSE(topology::outline_is_valid(bow_tie));
    EXPECT_FALSE(topology::outline_is_valid(spike));
    EXPECT_EQ(topology::rings_of_keyhole(spike).size(), 1U);
    const std::vector<std::string> problems =
        topology::outline_problems({std::optional<ring>(keyhole), std::optional<ring>(bow_tie)});
    ASSERT_EQ(problems.size(), 1U);
    EXPECT_TRUE(problems[0].starts_with("area 2: its outline crosses or touches itself near 2.85714 2.85714"))
        << problems[0];
}

}  // namespace
}  // namespace kestran::testing

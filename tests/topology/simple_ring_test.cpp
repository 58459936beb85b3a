// The quick proof that a ring is simple, which spares GEOS's validity test:
// it says yes to plain rings, never to a ring GEOS finds invalid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "topology/rings.h"
#include "topology/simple_ring.h"

namespace kestran::testing {
namespace {

using topology::node_value;
using topology::proven_simple;

struct ring_case {
    std::string what;
    std::vector<node_value> ring;
    bool proven;
};

TEST(proven_simple, says_yes_to_plain_rings_and_no_to_every_fault) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ring_case> cases = {
        {"triangle", {{0, 0}, {4, 0}, {0, 3}}, true},
        {"square, either way round", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
        {"nodes in line along an edge", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}, {0, 3}}, true},
        {"a long straight run of nearly aligned nodes",
         {{0, 0}, {0.1, 1.0 / 3}, {0.2, 2.0 / 3}, {0.3, 1}, {0.4, 4.0 / 3}, {5, 0}},
         true},
        {"fewer than three nodes", {{0, 0}, {1, 1}}, false},
        {"three nodes in line", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"a node repeated after itself", {{0, 0}, {1, 0}, {1, 0}, {1, 1}}, false},
        {"bow tie: two edges cross", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, false},
        {"figure of eight: the ring touches itself at a node",
         {{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}, {-2, 2}, {-2, 0}, {1, 1}},
         false},
        {"a node on another edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, false},
        {"a spike straight back", {{0, 0}, {4, 0}, {2, 0}, {2, 3}}, false},
        {"a spike back, in line to within a rounding", {{0.1, 0.1}, {0.7, 0.7}, {0.3, 0.3}, {0, 1}}, false},
        {"a thin spike that stays clear", {{0, 0}, {4, 0}, {4 - 1e-15, 1e-30}, {2, 3}}, true},
        {"an edge run twice (a bridge)", {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 2}, {2, 4}, {0, 4}}, false},
        {"a coordinate not a number", {{0, 0}, {4, 0}, {nan, 4}}, false},
        {"an infinite coordinate", {{0, 0}, {4, 0}, {std::numeric_limits<double>::infinity(), 4}}, false},
        {"nodes so close their products underflow", {{0, 0}, {1e-200, 0}, {0, 1e-200}}, false},
    };
    for (const ring_case& c : cases) EXPECT_EQ(proven_simple(c.ring), c.proven) << c.what;
}

// Random rings of every kind, many of them crossing or touching themselves:
// whatever is proven simple GEOS finds valid, and most plain ones are proven.
TEST(proven_simple, never_says_yes_where_geos_finds_the_outline_invalid) {
    std::mt19937 random(20270104);
    std::uniform_real_distribution<double> unit(0, 1);
    int proven = 0, valid = 0;
    for (int round = 0; round < 3000; ++round) {
        const int n = 3 + static_cast<int>(random() % 40);
        std::vector<node_value> ring;
        const int kind = round % 3;
        for (int i = 0; i < n; ++i) {
            if (kind == 0) {
                // Round a centre, so mostly simple.
                const double angle = 6.283185307179586 * i / n, radius = 1 + unit(random);
                ring.push_back({radius * std::cos(angle), radius * std::sin(angle)});
            } else if (kind == 1) {
                ring.push_back({unit(random), unit(random)});  // anywhere: mostly crossing
            } else {
                // On a coarse lattice: nodes in line, shared and touching.
                ring.push_back({static_cast<double>(random() % 4), static_cast<double>(random() % 4)});
            }
        }
        const bool simple = proven_simple(ring);
        const bool geos_valid = topology::outline_problems({std::optional<std::vector<node_value>>(ring)}).empty();
        EXPECT_TRUE(!simple || geos_valid) << "round " << round;
        proven += simple ? 1 : 0;
        valid += geos_valid ? 1 : 0;
    }
    EXPECT_GT(proven, valid * 9 / 10);
}

}  // namespace
}  // namespace kestran::testing

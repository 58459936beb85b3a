#include "topology/simple_ring.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestran::topology {

namespace {

// Products this small may have lost digits to underflow: no sign is read from them.
constexpr double tiniest = 1e-250;

// The sign of the turn a -> b -> c where double arithmetic makes it certain
// (1 left, -1 right), or 2 where it is too close to call or in line:
// the error bound of the determinant is Shewchuk's first, (3 + 16e) e times
// the sum of the magnitudes of its two products.
int certain_turn(const node_value& a, const node_value& b, const node_value& c) {
    constexpr double epsilon = 0x1p-53;
    constexpr double bound = (3.0 + 16.0 * epsilon) * epsilon;
    const double left = (a.x - c.x) * (b.y - c.y);
    const double right = (a.y - c.y) * (b.x - c.x);
    const double det = left - right;
    const double error = bound * (std::fabs(left) + std::fabs(right));
    // Below the smallest normal numbers the bound no longer holds.
    if (std::fabs(left) + std::fabs(right) <= tiniest) return 2;
    if (det > error) return 1;
    if (det < -error) return -1;
    return 2;
}

struct edge_box {
    double min_x, max_x, min_y, max_y;
};

// An edge in the order of the sweep: the west end of its box, and the node it
// runs from to the next.
struct sweep_key {
    double min_x;
    std::uint32_t from;
};

// Whether the edges p-q and r-s are certainly apart: their boxes apart, or
// both ends of one certainly on one side of the other's line.
bool certainly_apart(const node_value& p, const node_value& q, const node_value& r, const node_value& s) {
    const int r_side = certain_turn(p, q, r), s_side = certain_turn(p, q, s);
    if (r_side != 2 && r_side == s_side) return true;
    const int p_side = certain_turn(r, s, p), q_side = certain_turn(r, s, q);
    return p_side != 2 && p_side == q_side;
}

// Whether the edges a-b and b-c, which share b, share nothing else: the turn
// at b is certain, or c certainly goes on past b, away from a (then a-b lies
// behind the line through b square to it and b-c ahead, b alone on it).
bool bend_clear(const node_value& a, const node_value& b, const node_value& c) {
    const int turn = certain_turn(a, b, c);
    if (turn == 1 || turn == -1) return true;
    // Each product within about 3e of its own size, the sum within e more.
    constexpr double bound = 8 * 0x1p-53;
    const double along_x = (b.x - a.x) * (c.x - b.x), along_y = (b.y - a.y) * (c.y - b.y);
    return along_x + along_y > bound * (std::fabs(along_x) + std::fabs(along_y)) &&
           std::fabs(along_x) + std::fabs(along_y) > tiniest;
}

}  // namespace

bool proven_simple(std::span<const node_value> ring) {
    const std::size_t n = ring.size();
    if (n < 3 || n > std::size_t{1} << 30) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const node_value& a = ring[i];
        const node_value& b = ring[(i + 1) % n];
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || (a.x == b.x && a.y == b.y)) return false;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!bend_clear(ring[i], ring[(i + 1) % n], ring[(i + 2) % n])) return false;
    if (n == 3) return true;
    // The other pairs of edges, swept from west to east: each edge against
    // those whose boxes it overlaps in x, while it is worth it.
    std::vector<edge_box> edges(n);
    std::vector<sweep_key> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        const node_value& a = ring[i];
        const node_value& b = ring[(i + 1) % n];
        edges[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
        order[i] = {edges[i].min_x, static_cast<std::uint32_t>(i)};
    }
    std::sort(order.begin(), order.end(), [](const sweep_key& u, const sweep_key& v) { return u.min_x < v.min_x; });
    const std::size_t most_pairs = 64 * n;
    std::size_t pairs = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = order[k].from;
        const edge_box& u = edges[i];
        for (std::size_t m = k + 1; m < n && order[m].min_x <= u.max_x; ++m) {
            const std::size_t j = order[m].from;
            const edge_box& v = edges[j];
            if (v.max_y < u.min_y || v.min_y > u.max_y) continue;
            const std::size_t gap = i > j ? i - j : j - i;
            if (gap == 1 || gap == n - 1) continue;  // neighbours, checked at their bend
            if (++pairs > most_pairs) return false;
            if (!certainly_apart(ring[i], ring[(i + 1) % n], ring[j], ring[(j + 1) % n])) return false;
        }
    }
    return true;
}

}  // namespace kestran::topology

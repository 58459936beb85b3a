#include "topology/keyhole.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace kestran::topology {

namespace {

using ring = std::vector<node_value>;

double cross(const node_value& a, const node_value& b, const node_value& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool same(const node_value& a, const node_value& b) { return a.x == b.x && a.y == b.y; }

// Whether the segment a-b meets the segment c-d anywhere but at an end both
// share.
bool meets(const node_value& a, const node_value& b, const node_value& c, const node_value& d) {
    if (same(a, c) || same(a, d) || same(b, c) || same(b, d)) {
        // Sharing an end: they meet elsewhere only when they lie along each other.
        return cross(a, b, c) == 0 && cross(a, b, d) == 0 &&
               std::max(std::min(a.x, b.x), std::min(c.x, d.x)) < std::min(std::max(a.x, b.x), std::max(c.x, d.x));
    }
    const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    const auto on = [](const node_value& p, const node_value& q, const node_value& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    return (d1 == 0 && on(a, b, c)) || (d2 == 0 && on(a, b, d)) || (d3 == 0 && on(c, d, a)) || (d4 == 0 && on(c, d, b));
}

bool crosses_any(const node_value& a, const node_value& b, const ring& nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (meets(a, b, nodes[i], nodes[(i + 1) % nodes.size()])) return true;
    return false;
}

}  // namespace

std::vector<node_value> keyhole_of(const std::vector<node_value>& shell, std::span<const std::vector<node_value>> holes,
                                   std::vector<bool>& bridged) {
    ring outline = shell;
    bridged.assign(holes.size(), false);
    const bool shell_positive = signed_area(shell) > 0;
    for (std::size_t h = 0; h < holes.size(); ++h) {
        ring hole = holes[h];
        if (hole.size() < 3) continue;
        if ((signed_area(hole) > 0) == shell_positive) std::reverse(hole.begin(), hole.end());
        // Node pairs, shortest first, until one bridge crosses nothing. On
        // long rings every k-th node of each stands for its neighbours, so
        // that at most a million pairs are weighed, and the shortest few
        // tried: work and memory stay bounded, however long the rings.
        constexpr std::size_t most_pairs = 1'000'000, most_tried = 64;
        std::size_t outline_step = 1, hole_step = 1;
        while ((outline.size() / outline_step) * (hole.size() / hole_step) > most_pairs)
            (outline.size() / outline_step >= hole.size() / hole_step ? outline_step : hole_step) *= 2;
        std::vector<std::pair<double, std::pair<std::size_t, std::size_t>>> pairs;
        pairs.reserve((outline.size() / outline_step + 1) * (hole.size() / hole_step + 1));
        for (std::size_t i = 0; i < outline.size(); i += outline_step)
            for (std::size_t j = 0; j < hole.size(); j += hole_step) {
                const double dx = outline[i].x - hole[j].x, dy = outline[i].y - hole[j].y;
                pairs.push_back({dx * dx + dy * dy, {i, j}});
            }
        const auto tried = pairs.begin() + static_cast<std::ptrdiff_t>(std::min(most_tried, pairs.size()));
        std::partial_sort(pairs.begin(), tried, pairs.end());
        pairs.erase(tried, pairs.end());
        for (const auto& [length, at] : pairs) {
            const auto [i, j] = at;
            const node_value& a = outline[i];
            const node_value& b = hole[j];
            if (!(length > 0) || crosses_any(a, b, outline) || crosses_any(a, b, hole)) continue;
            bool clear = true;
            for (std::size_t other = h + 1; other < holes.size() && clear; ++other)
                clear = !crosses_any(a, b, holes[other]);
            if (!clear) continue;
            // Out along the bridge, round the hole from j back to j, and back.
            ring joined(outline.begin(), outline.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            for (std::size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(j + k) % hole.size()]);
            joined.insert(joined.end(), outline.begin() + static_cast<std::ptrdiff_t>(i), outline.end());
            outline = std::move(joined);
            bridged[h] = true;
            break;
        }
    }
    return outline;
}

std::vector<std::vector<node_value>> rings_of_keyhole(const std::vector<node_value>& outline) {
    std::vector<ring> done, pending{outline};
    while (!pending.empty()) {
        ring r = std::move(pending.back());
        pending.pop_back();
        // Each edge by its ends; an edge whose reverse comes before it is a
        // bridge. The first such edge is taken, with the first edge before it
        // that runs the other way: the edges in order of their ends (and of
        // their places for equal ends) give that edge as the first of its ends.
        struct directed {
            double ax, ay, bx, by;
            std::size_t place;
            bool operator<(const directed& o) const {
                return std::tie(ax, ay, bx, by, place) < std::tie(o.ax, o.ay, o.bx, o.by, o.place);
            }
        };
        const std::size_t n = r.size();
        std::vector<directed> edges(n);
        for (std::size_t t = 0; t < n; ++t) {
            const node_value& a = r[t];
            const node_value& b = r[(t + 1) % n];
            edges[t] = {a.x, a.y, b.x, b.y, t};
        }
        std::sort(edges.begin(), edges.end());
        std::size_t from = n, to = n;
        for (std::size_t t = 0; t < n && from == n; ++t) {
            const node_value& a = r[t];
            const node_value& b = r[(t + 1) % n];
            const directed back{b.x, b.y, a.x, a.y, 0};
            const auto found = std::lower_bound(edges.begin(), edges.end(), back);
            if (found != edges.end() && found->ax == b.x && found->ay == b.y && found->bx == a.x && found->by == a.y &&
                found->place < t) {
                from = found->place;
                to = t;
            }
        }
        if (from == n) {
            done.push_back(std::move(r));
            continue;
        }
        // Edge `from` runs a to b, edge `to` b to a: the nodes after the first
        // up to the second make one ring, the rest the other.
        ring inner(r.begin() + static_cast<std::ptrdiff_t>(from) + 1, r.begin() + static_cast<std::ptrdiff_t>(to));
        ring outer;
        for (std::size_t k = to + 1; k != from + n; ++k) outer.push_back(r[k % n]);
        if (inner.size() < 3 || outer.size() < 3) {
            // A spike, not a bridge: the ring is left as it is.
            done.push_back(std::move(r));
            continue;
        }
        pending.push_back(std::move(inner));
        pending.push_back(std::move(outer));
    }
    if (done.size() > 1) {
        const auto largest = std::max_element(done.begin(), done.end(), [](const ring& a, const ring& b) {
            return std::fabs(signed_area(a)) < std::fabs(signed_area(b));
        });
        std::iter_swap(done.begin(), largest);
    }
    return done;
}

}  // namespace kestran::topology

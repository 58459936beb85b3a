#include "gis/coverage.h"

#include "gis/simplify.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <queue>
#include <unordered_map>
#include <unordered_set>

namespace kestran::gis {

namespace {

bool same(const node_value& a, const node_value& b) { return a.x == b.x && a.y == b.y; }

double cross(const node_value& a, const node_value& b, const node_value& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int side(const node_value& a, const node_value& b, const node_value& c) {
    const double value = cross(a, b, c);
    return (value > 0) - (value < 0);
}

// Whether `p`, on the line through a and b, lies within their box.
bool within(const node_value& a, const node_value& b, const node_value& p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Whether the closed segments a-b and c-d have a point in common.
bool segments_meet(const node_value& a, const node_value& b, const node_value& c, const node_value& d) {
    const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
    if (s1 != s2 && s3 != s4 && s1 * s2 <= 0 && s3 * s4 <= 0 && (s1 != 0 || s2 != 0)) return true;
    return (s1 == 0 && within(a, b, c)) || (s2 == 0 && within(a, b, d)) || (s3 == 0 && within(c, d, a)) ||
           (s4 == 0 && within(c, d, b));
}

// Whether a new edge a-b would cross or run along the edge c-d: edges that
// only touch at a node they share are fine.
bool edges_clash(const node_value& a, const node_value& b, const node_value& c, const node_value& d) {
    if (!segments_meet(a, b, c, d)) return false;
    const bool c_shared = same(c, a) || same(c, b), d_shared = same(d, a) || same(d, b);
    if (c_shared && d_shared) return true;  // the same edge: the outlines between would collapse
    if (!c_shared && !d_shared) return true;
    const node_value& other = c_shared ? d : c;                 // of c-d, the node not shared
    const node_value& own = same(c_shared ? c : d, a) ? b : a;  // of a-b, the node not shared
    return (side(a, b, other) == 0 && within(a, b, other)) || (side(c, d, own) == 0 && within(c, d, own));
}

// Whether `p` lies in the closed triangle a b c (of nonzero area).
bool in_triangle(const node_value& a, const node_value& b, const node_value& c, const node_value& p) {
    const int s1 = side(a, b, p), s2 = side(b, c, p), s3 = side(c, a, p);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

struct point_key {
    std::uint64_t x, y;
    bool operator==(const point_key&) const = default;
};
struct point_hash {
    std::size_t operator()(const point_key& k) const {
        return std::hash<std::uint64_t>{}(k.x * 0x9e3779b97f4a7c15ULL ^ k.y);
    }
};
point_key key_of(const node_value& p) {
    point_key k{};
    // +0.0 and -0.0 are one point.
    const double x = p.x == 0 ? 0.0 : p.x, y = p.y == 0 ? 0.0 : p.y;
    std::memcpy(&k.x, &x, sizeof x);
    std::memcpy(&k.y, &y, sizeof y);
    return k;
}

struct box {
    double min_x = std::numeric_limits<double>::infinity(), min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity(), max_y = -std::numeric_limits<double>::infinity();
    void add(const node_value& p) {
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x);
        max_y = std::max(max_y, p.y);
    }
    double width() const { return std::max(max_x - min_x, max_y - min_y); }
};

// A uniform grid over the layer, each cell listing the things whose box
// meets it, by number; an entry carries the stamp it was made with, so a
// thing that moved leaves stale entries that lookups skip.
class grid {
public:
    grid(const box& extent, std::size_t things) : origin_x_(extent.min_x), origin_y_(extent.min_y) {
        const double side_cells = std::clamp(std::sqrt(static_cast<double>(things)), 1.0, 2048.0);
        columns_ = rows_ = static_cast<std::size_t>(side_cells);
        const double w = std::max(extent.width(), std::numeric_limits<double>::min()) * (1 + 1e-9);
        cell_ = w / static_cast<double>(columns_);
        cells_.resize(columns_ * rows_);
    }
    void insert(std::size_t thing, std::uint32_t stamp, const node_value& a, const node_value& b, double margin = 0) {
        visit_cells(a, b, margin, [&](std::vector<entry>& cell) { cell.push_back({thing, stamp}); });
    }
    // Calls `f(thing, stamp)` for every entry of the cells the box of a, b
    // (widened by `margin`) meets; a thing may come more than once.
    template <typename F>
    void query(const node_value& a, const node_value& b, double margin, F&& f) {
        visit_cells(a, b, margin, [&](std::vector<entry>& cell) {
            for (const entry& e : cell) f(e.thing, e.stamp);
        });
    }

private:
    struct entry {
        std::size_t thing;
        std::uint32_t stamp;
    };
    std::size_t column_of(double x) const {
        const double c = std::floor((x - origin_x_) / cell_);
        return static_cast<std::size_t>(std::clamp(c, 0.0, static_cast<double>(columns_ - 1)));
    }
    std::size_t row_of(double y) const {
        const double r = std::floor((y - origin_y_) / cell_);
        return static_cast<std::size_t>(std::clamp(r, 0.0, static_cast<double>(rows_ - 1)));
    }
    template <typename F>
    void visit_cells(const node_value& a, const node_value& b, double margin, F&& f) {
        const std::size_t c0 = column_of(std::min(a.x, b.x) - margin), c1 = column_of(std::max(a.x, b.x) + margin);
        const std::size_t r0 = row_of(std::min(a.y, b.y) - margin), r1 = row_of(std::max(a.y, b.y) + margin);
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c) f(cells_[r * columns_ + c]);
    }
    double origin_x_, origin_y_, cell_ = 1;
    std::size_t columns_ = 1, rows_ = 1;
    std::vector<std::vector<entry>> cells_;
};

// Snapping: the nodes of each outline that lie within `tolerance` of a node
// of another outline take that node's place, then a node that lies within
// `tolerance` of another outline's edge is put into that edge. Gives the
// snapped rings; `snapped[i]` counts the nodes of ring i moved or added.
std::vector<std::vector<node_value>> snap_rings(std::span<const std::vector<node_value>> rings, double tolerance,
                                                std::vector<std::size_t>& snapped) {
    std::vector<std::vector<node_value>> out(rings.begin(), rings.end());
    snapped.assign(rings.size(), 0);
    if (!(tolerance > 0)) return out;
    box extent;
    std::size_t total = 0;
    for (const auto& ring : rings) {
        for (const node_value& p : ring) extent.add(p);
        total += ring.size();
    }
    // Nodes to nodes: each node meets the nodes of earlier outlines near it.
    struct owned_node {
        node_value at;
        std::size_t ring;
    };
    std::vector<owned_node> kept;
    kept.reserve(total);
    grid nodes(extent, total);
    const double tolerance2 = tolerance * tolerance;
    for (std::size_t r = 0; r < out.size(); ++r) {
        const std::size_t first_own = kept.size();
        // An outline takes no place twice: that would pinch it.
        std::unordered_set<point_key, point_hash> places;
        for (const node_value& p : out[r]) places.insert(key_of(p));
        for (node_value& p : out[r]) {
            const owned_node* nearest = nullptr;
            double best = tolerance2;
            nodes.query(p, p, tolerance, [&](std::size_t thing, std::uint32_t) {
                const owned_node& k = kept[thing];
                if (thing >= first_own) return;
                const double dx = k.at.x - p.x, dy = k.at.y - p.y, d2 = dx * dx + dy * dy;
                if (d2 <= best && (nearest == nullptr || d2 < best)) {
                    best = d2;
                    nearest = &k;
                }
            });
            if (nearest != nullptr && !same(nearest->at, p) && places.insert(key_of(nearest->at)).second) {
                p = nearest->at;
                ++snapped[r];
            }
        }
        for (const node_value& p : out[r]) {
            nodes.insert(kept.size(), 0, p, p);
            kept.push_back({p, r});
        }
    }
    // Nodes onto edges: each edge gathers the nodes of other outlines that lie
    // within the tolerance of it, and takes them in order along it.
    struct edge_ref {
        std::size_t ring, index;
    };
    std::vector<edge_ref> edges;
    edges.reserve(total);
    grid edge_grid(extent, total);
    for (std::size_t r = 0; r < out.size(); ++r)
        for (std::size_t i = 0; i < out[r].size(); ++i) {
            edge_grid.insert(edges.size(), 0, out[r][i], out[r][(i + 1) % out[r].size()], tolerance);
            edges.push_back({r, i});
        }
    std::vector<std::vector<std::pair<double, node_value>>> inserts(edges.size());
    std::vector<std::size_t> last_seen(edges.size(), std::numeric_limits<std::size_t>::max());
    std::size_t visit = 0;
    for (std::size_t r = 0; r < out.size(); ++r)
        for (const node_value& p : out[r]) {
            ++visit;
            edge_grid.query(p, p, 0, [&](std::size_t e, std::uint32_t) {
                if (last_seen[e] == visit) return;
                last_seen[e] = visit;
                const edge_ref& ref = edges[e];
                if (ref.ring == r) return;
                const auto& ring = out[ref.ring];
                const node_value& a = ring[ref.index];
                const node_value& b = ring[(ref.index + 1) % ring.size()];
                if (same(a, p) || same(b, p)) return;
                const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
                if (!(length2 > 0)) return;
                const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
                if (!(t > 0 && t < 1)) return;
                const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
                if (ex * ex + ey * ey > tolerance2) return;
                inserts[e].emplace_back(t, p);
            });
        }
    std::size_t e = 0;
    for (std::size_t r = 0; r < out.size(); ++r) {
        std::unordered_set<point_key, point_hash> places;
        for (const node_value& p : out[r]) places.insert(key_of(p));
        std::vector<node_value> ring;
        ring.reserve(out[r].size());
        for (std::size_t i = 0; i < out[r].size(); ++i, ++e) {
            ring.push_back(out[r][i]);
            auto& more = inserts[e];
            std::sort(more.begin(), more.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [t, p] : more)
                if (places.insert(key_of(p)).second) {
                    ring.push_back(p);
                    ++snapped[r];
                }
        }
        out[r] = std::move(ring);
    }
    return out;
}

// Drops nodes equal to the one before them (the first counting as after the
// last) and spikes that go out to a node and straight back.
void drop_repeats_and_spikes(std::vector<node_value>& ring) {
    std::vector<node_value> kept;
    kept.reserve(ring.size());
    for (const node_value& p : ring) {
        if (!kept.empty() && same(kept.back(), p)) continue;
        if (kept.size() >= 2 && same(kept[kept.size() - 2], p)) {
            kept.pop_back();
            continue;
        }
        kept.push_back(p);
    }
    bool changed = true;
    while (changed && kept.size() >= 3) {
        changed = false;
        if (same(kept.back(), kept.front())) {
            kept.pop_back();
            changed = true;
        } else if (same(kept[kept.size() - 2], kept.front())) {
            kept.pop_back();
            kept.pop_back();
            changed = true;
        } else if (same(kept.back(), kept[1])) {
            kept.erase(kept.begin());
            kept.pop_back();
            changed = true;
        }
    }
    ring = std::move(kept);
}

// The arcs of a set of rings and the simplification over them.
class arc_simplifier {
public:
    arc_simplifier(std::span<const std::vector<node_value>> rings, std::size_t budget) : budget_(budget) {
        build(rings);
    }

    // The number of arcs (and so of junctions) of ring r.
    std::size_t junctions(std::size_t r) const { return ring_arcs_[r].size(); }

    // Takes ring r out of the budgets: its arcs are simplified for its
    // neighbours only.
    void leave_out(std::size_t r) { left_out_[r] = true; }

    // Removes nodes until every ring not left out is within the budget, or
    // no node can go.
    void run() {
        for (std::size_t s = 0; s < slots_.size(); ++s) push(s);
        for (;;) {
            while (!heap_.empty()) {
                const heap_entry top = heap_.top();
                heap_.pop();
                slot& n = slots_[top.slot];
                if (!n.alive || n.stamp != top.stamp) continue;
                if (!needed(n.arc)) continue;
                if (arcs_[n.arc].count <= arcs_[n.arc].least) continue;
                if (!removable(top.slot)) {
                    blocked_.push_back(top.slot);
                    continue;
                }
                remove(top.slot, top.area);
            }
            // Nodes held back by an edge that has gone since get another try.
            bool any = false;
            std::vector<std::size_t> retry;
            retry.swap(blocked_);
            for (const std::size_t s : retry)
                if (slots_[s].alive && needed(slots_[s].arc)) {
                    const std::size_t before = heap_.size();
                    push(s, slots_[s].area);
                    any = any || heap_.size() > before;
                }
            if (!any || removed_since_retry_ == 0) break;
            removed_since_retry_ = 0;
        }
    }

    std::size_t nodes(std::size_t r) const { return ring_nodes_[r]; }

    // The nodes of ring r as they stand.
    std::vector<node_value> outline(std::size_t r) const {
        std::vector<node_value> out;
        out.reserve(ring_nodes_[r]);
        for (const auto& [a, reversed] : ring_arcs_[r]) {
            std::vector<node_value> nodes;
            for (std::size_t s = arcs_[a].first; s != none; s = slots_[s].next) nodes.push_back(slots_[s].at);
            if (reversed) std::reverse(nodes.begin(), nodes.end());
            out.insert(out.end(), nodes.begin(), nodes.end() - 1);
        }
        return out;
    }

private:
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    struct slot {
        node_value at;
        std::size_t arc = 0;
        std::size_t prev = none, next = none;
        double area = 0;
        std::uint32_t stamp = 0;       // of its place in the heap
        std::uint32_t edge_stamp = 0;  // of its edge to `next` in the grid
        bool alive = true;
    };
    struct arc {
        std::size_t first = none;
        std::size_t count = 0;           // nodes, both ends included
        std::size_t least = 2;           // a closed arc keeps three nodes besides its repeated end
        std::vector<std::size_t> rings;  // a ring once for each time it runs along the arc
    };
    struct heap_entry {
        double area;
        std::size_t slot;
        std::uint32_t stamp;
        bool operator>(const heap_entry& o) const { return area != o.area ? area > o.area : slot > o.slot; }
    };

    void build(std::span<const std::vector<node_value>> rings) {
        // Nodes by place, and each ring as node numbers.
        std::unordered_map<point_key, std::size_t, point_hash> numbers;
        std::vector<node_value> places;
        std::vector<std::vector<std::size_t>> ids(rings.size());
        for (std::size_t r = 0; r < rings.size(); ++r) {
            ids[r].reserve(rings[r].size());
            for (const node_value& p : rings[r]) {
                const auto [it, added] = numbers.try_emplace(key_of(p), places.size());
                if (added) places.push_back(p);
                ids[r].push_back(it->second);
            }
        }
        // Each node's distinct neighbours, and which rings run along each edge.
        const auto edge_key = [](std::size_t a, std::size_t b) {
            return std::pair<std::size_t, std::size_t>(std::min(a, b), std::max(a, b));
        };
        struct pair_hash {
            std::size_t operator()(const std::pair<std::size_t, std::size_t>& k) const {
                return std::hash<std::size_t>{}(k.first * 0x9e3779b97f4a7c15ULL ^ k.second);
            }
        };
        std::unordered_map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>, pair_hash> edge_rings;
        std::vector<std::vector<std::size_t>> neighbours(places.size());
        for (std::size_t r = 0; r < ids.size(); ++r) {
            const auto& ring = ids[r];
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const std::size_t a = ring[i], b = ring[(i + 1) % ring.size()];
                auto& users = edge_rings[edge_key(a, b)];
                if (users.empty()) {
                    neighbours[a].push_back(b);
                    neighbours[b].push_back(a);
                }
                users.push_back(r);
            }
        }
        for (auto& [k, users] : edge_rings) std::sort(users.begin(), users.end());
        std::vector<bool> junction(places.size(), false);
        for (std::size_t n = 0; n < places.size(); ++n) {
            if (neighbours[n].size() != 2) {
                junction[n] = true;
                continue;
            }
            junction[n] = edge_rings[edge_key(n, neighbours[n][0])] != edge_rings[edge_key(n, neighbours[n][1])];
        }
        // A ring without a junction starts its one arc at its least node
        // number, the same node for every ring along it.
        for (const auto& ring : ids) {
            if (std::none_of(ring.begin(), ring.end(), [&](std::size_t n) { return junction[n]; }))
                junction[*std::min_element(ring.begin(), ring.end())] = true;
        }
        // Arcs, each found once from whichever ring runs along it first.
        std::unordered_map<std::pair<std::size_t, std::size_t>, std::size_t, pair_hash> arc_of_start;
        ring_arcs_.resize(rings.size());
        ring_nodes_.assign(rings.size(), 0);
        left_out_.assign(rings.size(), false);
        for (std::size_t r = 0; r < ids.size(); ++r) {
            const auto& ring = ids[r];
            const std::size_t size = ring.size();
            std::size_t start = 0;
            while (!junction[ring[start]]) ++start;
            for (std::size_t i = 0; i < size;) {
                std::vector<std::size_t> chain{ring[(start + i) % size]};
                do {
                    ++i;
                    chain.push_back(ring[(start + i) % size]);
                } while (!junction[chain.back()]);
                const std::pair<std::size_t, std::size_t> forward(chain[0], chain[1]);
                const std::pair<std::size_t, std::size_t> backward(chain.back(), chain[chain.size() - 2]);
                const bool reversed = backward < forward;
                const auto [it, added] = arc_of_start.try_emplace(reversed ? backward : forward, arcs_.size());
                if (added) {
                    if (reversed) std::reverse(chain.begin(), chain.end());
                    make_arc(chain, places);
                }
                arcs_[it->second].rings.push_back(r);
                ring_arcs_[r].emplace_back(it->second, reversed);
                ring_nodes_[r] += chain.size() - 1;
            }
        }
        box extent;
        for (const node_value& p : places) extent.add(p);
        grid_.emplace(extent, slots_.size());
        for (std::size_t s = 0; s < slots_.size(); ++s)
            if (slots_[s].next != none) grid_->insert(s, 0, slots_[s].at, slots_[slots_[s].next].at);
        seen_.assign(slots_.size(), 0);
    }

    void make_arc(const std::vector<std::size_t>& chain, const std::vector<node_value>& places) {
        arc a;
        a.first = slots_.size();
        a.count = chain.size();
        a.least = chain.front() == chain.back() ? 4 : 2;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            slot s;
            s.at = places[chain[i]];
            s.arc = arcs_.size();
            s.prev = i == 0 ? none : slots_.size() - 1;
            s.next = i + 1 == chain.size() ? none : slots_.size() + 1;
            slots_.push_back(s);
        }
        arcs_.push_back(std::move(a));
    }

    // Whether a ring along the arc is still above its budget.
    bool needed(std::size_t a) const {
        return std::any_of(arcs_[a].rings.begin(), arcs_[a].rings.end(),
                           [&](std::size_t r) { return !left_out_[r] && ring_nodes_[r] > budget_; });
    }

    // Puts an inner node of an arc on the heap with its effective area, at
    // least `floor` (the area of a node gone before it, so that areas never
    // fall as nodes go).
    void push(std::size_t s, double floor = 0) {
        slot& n = slots_[s];
        if (n.prev == none || n.next == none || !n.alive) return;
        n.area = std::max(std::fabs(cross(slots_[n.prev].at, n.at, slots_[n.next].at)) / 2, floor);
        heap_.push({n.area, s, ++n.stamp});
    }

    // Whether the edge that would take the place of the node's two edges
    // crosses no edge of the layer and its triangle holds no other node.
    bool removable(std::size_t s) {
        const slot& n = slots_[s];
        const node_value& a = slots_[n.prev].at;
        const node_value& b = slots_[n.next].at;
        const node_value& v = n.at;
        const bool flat = side(a, v, b) == 0;
        ++visit_;
        bool clear = true;
        box around;
        around.add(a);
        around.add(b);
        around.add(v);
        grid_->query({around.min_x, around.min_y}, {around.max_x, around.max_y}, 0,
                     [&](std::size_t e, std::uint32_t stamp) {
                         if (!clear || seen_[e] == visit_) return;
                         const slot& from = slots_[e];
                         if (!from.alive || from.next == none || from.edge_stamp != stamp) return;
                         seen_[e] = visit_;
                         if (e == n.prev || e == s) return;  // the two edges that go
                         const node_value& c = from.at;
                         const node_value& d = slots_[from.next].at;
                         if (edges_clash(a, b, c, d)) {
                             clear = false;
                             return;
                         }
                         if (flat) return;
                         for (const node_value* p : {&c, &d})
                             if (!same(*p, a) && !same(*p, b) && !same(*p, v) && in_triangle(a, v, b, *p)) {
                                 clear = false;
                                 return;
                             }
                     });
        return clear;
    }

    void remove(std::size_t s, double area) {
        slot& n = slots_[s];
        n.alive = false;
        const std::size_t before = n.prev, after = n.next;
        slots_[before].next = after;
        slots_[after].prev = before;
        slot& from = slots_[before];
        ++from.edge_stamp;
        grid_->insert(before, from.edge_stamp, from.at, slots_[after].at);
        arc& a = arcs_[n.arc];
        --a.count;
        for (const std::size_t r : a.rings) --ring_nodes_[r];
        push(before, area);
        push(after, area);
        ++removed_since_retry_;
    }

    std::size_t budget_;
    std::vector<slot> slots_;
    std::vector<arc> arcs_;
    std::vector<std::vector<std::pair<std::size_t, bool>>> ring_arcs_;
    std::vector<std::size_t> ring_nodes_;
    std::vector<bool> left_out_;
    std::optional<grid> grid_;
    std::vector<std::size_t> seen_;
    std::size_t visit_ = 0;
    std::priority_queue<heap_entry, std::vector<heap_entry>, std::greater<>> heap_;
    std::vector<std::size_t> blocked_;
    std::size_t removed_since_retry_ = 0;
};

// The snap tolerance of a layer: a ten-millionth of its width, well below
// what a map at any scale the outlines' node budget allows can show.
double snap_tolerance_of(std::span<const std::vector<node_value>> rings) {
    box extent;
    for (const auto& ring : rings)
        for (const node_value& p : ring) extent.add(p);
    return extent.width() * 1e-7;
}

}  // namespace

std::optional<simplified_layer> simplify_layer(std::span<const std::vector<node_value>> rings, std::size_t most_nodes,
                                               std::string& error) {
    simplified_layer result;
    result.snap_tolerance = snap_tolerance_of(rings);
    std::vector<std::size_t> snapped;
    std::vector<std::vector<node_value>> shared = snap_rings(rings, result.snap_tolerance, snapped);
    result.changes.resize(rings.size());
    std::vector<bool> changed(rings.size(), false);
    for (std::size_t r = 0; r < rings.size(); ++r) {
        result.changes[r].nodes_before = rings[r].size();
        drop_repeats_and_spikes(shared[r]);
        // Snapping that folds an outline away leaves it as it was.
        if (shared[r].size() < 3) shared[r] = rings[r];
        else changed[r] = snapped[r] > 0;
    }
    // Snapping that makes an outline cross itself or overlap a neighbour more
    // than before is undone for that outline.
    const std::vector<bool> harms = snapping_harms(rings, shared, changed);
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (harms[r]) shared[r] = rings[r];
        result.changes[r].nodes_snapped = changed[r] && !harms[r] ? snapped[r] : 0;
    }
    arc_simplifier layer(shared, most_nodes);
    std::vector<std::size_t> alone;
    for (std::size_t r = 0; r < rings.size(); ++r)
        if (layer.junctions(r) > most_nodes) {
            layer.leave_out(r);
            alone.push_back(r);
        }
    layer.run();
    result.outlines.resize(rings.size());
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (std::find(alone.begin(), alone.end(), r) != alone.end()) continue;
        if (layer.nodes(r) > most_nodes) {
            alone.push_back(r);
            continue;
        }
        result.outlines[r] = layer.outline(r);
    }
    for (const std::size_t r : alone) {
        // On its own, from the outline as read.
        std::vector<node_value> own = rings[r];
        drop_repeats_and_spikes(own);
        arc_simplifier by_itself(std::span(&own, 1), most_nodes);
        by_itself.run();
        if (by_itself.nodes(0) > most_nodes) {
            error = "outline " + std::to_string(r + 1) + " cannot be simplified to " + std::to_string(most_nodes) +
                    " nodes without crossing itself";
            return std::nullopt;
        }
        result.outlines[r] = by_itself.outline(0);
        result.changes[r].simplified_alone = true;
        result.changes[r].nodes_snapped = 0;
    }
    for (std::size_t r = 0; r < rings.size(); ++r) result.changes[r].nodes_after = result.outlines[r].size();
    return result;
}

}  // namespace kestran::gis

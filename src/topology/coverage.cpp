#include "topology/coverage.h"

#include "topology/rings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace kestran::topology {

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

// The number of each distinct place, in the order places are first met:
// one array of slots with open addressing, sized once for every place.
class place_numbers {
public:
    explicit place_numbers(std::size_t most) {
        if (most >= none) throw std::length_error("too many nodes");
        std::size_t size = 16;
        while (size < most * 2) size *= 2;
        slots_.assign(size, none);
        keys_.reserve(most);
    }
    // The place's number, and whether it is new.
    std::pair<std::uint32_t, bool> number(const point_key& key) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = mixed(key.x ^ mixed(key.y)) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == none) {
                slots_[i] = static_cast<std::uint32_t>(keys_.size());
                keys_.push_back(key);
                return {slots_[i], true};
            }
            if (keys_[slots_[i]] == key) return {slots_[i], false};
        }
    }

private:
    // Places are numbered in 32 bits: a layer holds far fewer nodes.
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    // The finaliser of splitmix64: every bit of the value moves the slot.
    static std::uint64_t mixed(std::uint64_t value) {
        value ^= value >> 30;
        value *= 0xbf58476d1ce4e5b9ULL;
        value ^= value >> 27;
        value *= 0x94d049bb133111ebULL;
        return value ^ (value >> 31);
    }
    std::vector<std::uint32_t> slots_;
    std::vector<point_key> keys_;
};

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

// A grid cell's key from its column and row, each within 2e9 of the
// origin, shifted by 2^31 to 32 bits: no key is all ones.
std::uint64_t grid_key(std::int64_t i, std::int64_t j) {
    constexpr std::int64_t shift = std::int64_t{1} << 31;
    return (static_cast<std::uint64_t>(i + shift) << 32) | static_cast<std::uint64_t>(j + shift);
}

// A grid cell's column or row, floor(offset / cell) within 2e9 either way;
// the floor taken from the truncation, which costs no call.
std::int64_t grid_index(double offset, double cell) {
    const double at = offset / cell;
    if (at > -2e9 && at < 2e9) {
        const auto whole = static_cast<std::int64_t>(at);
        return static_cast<double>(whole) > at ? whole - 1 : whole;
    }
    if (at >= 2e9) return 2'000'000'000;
    if (at <= -2e9) return -2'000'000'000;
    return static_cast<std::int64_t>(std::clamp(std::floor(at), -2e9, 2e9));  // not a number
}

// Cells by their key, held in one table with open addressing: a lookup is a
// probe or two into one array, and cells are never taken out. A cell found
// stays where it is until the next cell is added.
template <typename Cell>
class cell_table {
public:
    Cell* find(std::uint64_t key) {
        const std::size_t at = place_of(key);
        return at == absent ? nullptr : &cells_[at];
    }
    const Cell* find(std::uint64_t key) const {
        const std::size_t at = place_of(key);
        return at == absent ? nullptr : &cells_[at];
    }
    Cell& operator[](std::uint64_t key) { return cells_[place_made(key)]; }
    // The number of the cell of `key` (made if new): cells are numbered from
    // 0 in the order they were added.
    std::size_t place_made(std::uint64_t key) {
        if ((cells_.size() + 1) * 2 > keys_.size()) grow();
        for (std::size_t i = slot_of(key);; i = (i + 1) & (keys_.size() - 1)) {
            if (keys_[i] == key) return places_[i];
            if (keys_[i] == empty) {
                if (cells_.size() >= std::numeric_limits<std::uint32_t>::max())
                    throw std::length_error("too many cells");
                keys_[i] = key;
                places_[i] = static_cast<std::uint32_t>(cells_.size());
                cells_.emplace_back();
                return places_[i];
            }
        }
    }
    Cell& at_place(std::size_t place) { return cells_[place]; }

    bool none() const { return cells_.empty(); }
    // Calls f(cell) for every cell, in the order they were added.
    template <typename F>
    void for_each(F&& f) {
        for (Cell& cell : cells_) f(cell);
    }

private:
    static constexpr std::uint64_t empty = ~std::uint64_t{0};
    static constexpr std::size_t absent = std::numeric_limits<std::size_t>::max();
    std::size_t place_of(std::uint64_t key) const {
        if (cells_.empty()) return absent;
        for (std::size_t i = slot_of(key);; i = (i + 1) & (keys_.size() - 1)) {
            if (keys_[i] == empty) return absent;
            if (keys_[i] == key) return places_[i];
        }
    }
    std::size_t slot_of(std::uint64_t key) const {
        // The finaliser of splitmix64: every bit of the key moves the slot.
        key ^= key >> 30;
        key *= 0xbf58476d1ce4e5b9ULL;
        key ^= key >> 27;
        key *= 0x94d049bb133111ebULL;
        key ^= key >> 31;
        return static_cast<std::size_t>(key) & (keys_.size() - 1);
    }
    void grow() {
        std::vector<std::uint64_t> keys(std::max<std::size_t>(16, keys_.size() * 2), empty);
        std::vector<std::uint32_t> places(keys.size());
        keys_.swap(keys);
        places_.swap(places);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == empty) continue;
            std::size_t j = slot_of(keys[i]);
            while (keys_[j] != empty) j = (j + 1) & (keys_.size() - 1);
            keys_[j] = keys[i];
            places_[j] = places[i];
        }
    }
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> places_;  // of each key's cell in `cells_`: a grid has far fewer cells
    std::vector<Cell> cells_;
};

// Segments by place, for finding those near a segment or a point: a stack of
// grids whose cells double in size from level to level, each segment in the
// level whose cells are at least as wide as its box (so in at most four
// cells), the cells held sparsely, each entry the segment's number and
// version alone, its ends read from one array of them, so that the cells stay
// small. A segment taken out is only marked, by a
// new version: its entries stay in its cells until a lookup that reads them
// drops them, so taking out costs no search of the cells. A lookup visits at each level the cells the box of the query
// meets, or that level's segments one by one when there are fewer of them than cells to visit; it may give a segment
// more than once. Segments are numbered 0 to `count` - 1, and each is in the index at most once.
class segment_index {
public:
    // A segment as a lookup gives it: its number and its ends.
    struct entry {
        std::uint32_t id;
        node_value a, b;
    };

    segment_index(const box& extent, double base_cell, std::size_t count)
        : origin_x_(extent.min_x),
          origin_y_(extent.min_y),
          level_of_(count, -1),
          place_(count, 0),
          versions_(count, 0),
          ends_(count) {
        if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many segments");
        double cell = base_cell > 0 && std::isfinite(base_cell) ? base_cell : 1;
        const double width = std::max(extent.width(), cell);
        do {
            levels_.push_back({cell, {}, {}});
            cell *= 2;
        } while (levels_.back().cell < width && levels_.size() < 60);
    }

    void insert(std::size_t id, const node_value& a, const node_value& b, double margin = 0) {
        const std::size_t l = level_for(a, b, margin);
        level& at = levels_[l];
        level_of_[id] = static_cast<int>(l);
        place_[id] = static_cast<std::uint32_t>(at.live.size());
        at.live.push_back(static_cast<std::uint32_t>(id));
        ends_[id] = {a, b};
        const range r = range_of(at.cell, a, b, margin);
        for (std::int64_t i = r.i0; i <= r.i1; ++i)
            for (std::int64_t j = r.j0; j <= r.j1; ++j)
                at.cells[key(i, j)].push_back({static_cast<std::uint32_t>(id), versions_[id]});
    }

    // Puts in the segments `ends(k)` gives for k from 0 to `count` - 1 (the
    // pair of ends, or nothing for a number that names no segment), each
    // cell's room made first for every segment that goes into it, so that a
    // cell takes its memory once.
    template <typename Ends>
    void insert_all(std::size_t count, Ends&& ends) {
        std::vector<std::vector<std::uint32_t>> room(levels_.size());
        for (std::size_t k = 0; k < count; ++k) {
            const auto segment = ends(k);
            if (!segment) continue;
            const std::size_t l = level_for(segment->first, segment->second, 0);
            const range r = range_of(levels_[l].cell, segment->first, segment->second, 0);
            for (std::int64_t i = r.i0; i <= r.i1; ++i)
                for (std::int64_t j = r.j0; j <= r.j1; ++j) {
                    const std::size_t place = levels_[l].cells.place_made(key(i, j));
                    if (place == room[l].size()) room[l].push_back(0);
                    ++room[l][place];
                }
        }
        for (std::size_t l = 0; l < levels_.size(); ++l)
            for (std::size_t place = 0; place < room[l].size(); ++place)
                levels_[l].cells.at_place(place).reserve(room[l][place]);
        room.clear();
        for (std::size_t k = 0; k < count; ++k)
            if (const auto segment = ends(k)) insert(k, segment->first, segment->second);
    }

    void erase(std::size_t id) {
        if (level_of_[id] < 0) return;
        level& at = levels_[static_cast<std::size_t>(level_of_[id])];
        const std::uint32_t last = at.live.back();
        at.live[place_[id]] = last;
        place_[last] = place_[id];
        at.live.pop_back();
        level_of_[id] = -1;
        ++versions_[id];  // its entries in the cells are stale from now on
    }

    // Calls f(entry) for every segment whose box may meet the box of a and b
    // widened by `margin`.
    template <typename F>
    void query(const node_value& a, const node_value& b, double margin, F&& f) {
        for (level& at : levels_) {
            if (at.live.empty()) continue;
            const range r = range_of(at.cell, a, b, margin);
            const double cells = static_cast<double>(r.i1 - r.i0 + 1) * static_cast<double>(r.j1 - r.j0 + 1);
            if (cells >= static_cast<double>(at.live.size())) {
                for (const std::uint32_t id : at.live) f(entry_of(id));
                continue;
            }
            for (std::int64_t i = r.i0; i <= r.i1; ++i)
                for (std::int64_t j = r.j0; j <= r.j1; ++j) {
                    std::vector<stamp>* cell = at.cells.find(key(i, j));
                    if (cell != nullptr) visit(*cell, f);
                }
        }
    }

    // The same for the segments whose box may meet the segment a-b itself
    // (widened by `margin`): at each level only the cells along it.
    template <typename F>
    void query_along(const node_value& a, const node_value& b, double margin, F&& f) {
        const node_value& left = a.x <= b.x ? a : b;
        const node_value& right = a.x <= b.x ? b : a;
        const double slope = right.x > left.x ? (right.y - left.y) / (right.x - left.x) : 0;
        for (level& at : levels_) {
            if (at.live.empty()) continue;
            const range r = range_of(at.cell, a, b, margin);
            const auto columns = static_cast<double>(r.i1 - r.i0 + 1);
            if (columns + static_cast<double>(r.j1 - r.j0 + 1) >= static_cast<double>(at.live.size())) {
                for (const std::uint32_t id : at.live) f(entry_of(id));
                continue;
            }
            for (std::int64_t i = r.i0; i <= r.i1; ++i) {
                // The part of the segment over this column, widened.
                const double x0 = std::max(left.x, origin_x_ + static_cast<double>(i) * at.cell - margin);
                const double x1 = std::min(right.x, origin_x_ + static_cast<double>(i + 1) * at.cell + margin);
                double y0 = left.y + slope * (x0 - left.x), y1 = left.y + slope * (x1 - left.x);
                if (right.x == left.x) y0 = left.y, y1 = right.y;
                const std::int64_t j0 = std::max(r.j0, index(std::min(y0, y1) - margin - origin_y_, at.cell));
                const std::int64_t j1 = std::min(r.j1, index(std::max(y0, y1) + margin - origin_y_, at.cell));
                for (std::int64_t j = j0; j <= j1; ++j) {
                    std::vector<stamp>* cell = at.cells.find(key(i, j));
                    if (cell != nullptr) visit(*cell, f);
                }
            }
        }
    }

private:
    // A segment in a cell: its number, and its version when it went in.
    struct stamp {
        std::uint32_t id, version;
    };
    struct level {
        double cell;
        cell_table<std::vector<stamp>> cells;
        std::vector<std::uint32_t> live;
    };
    // Calls f for the live entries of a cell, and drops the stale ones.
    template <typename F>
    void visit(std::vector<stamp>& cell, F& f) {
        std::size_t kept = 0;
        for (const stamp e : cell) {
            if (versions_[e.id] != e.version) continue;
            cell[kept++] = e;
            f(entry_of(e.id));
        }
        cell.resize(kept);
    }
    struct range {
        std::int64_t i0, i1, j0, j1;
    };
    std::size_t level_for(const node_value& a, const node_value& b, double margin) const {
        const double size = std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y)) + 2 * margin;
        std::size_t l = 0;
        while (l + 1 < levels_.size() && levels_[l].cell < size) ++l;
        return l;
    }
    static std::uint64_t key(std::int64_t i, std::int64_t j) { return grid_key(i, j); }
    static std::int64_t index(double offset, double cell) { return grid_index(offset, cell); }
    range range_of(double cell, const node_value& a, const node_value& b, double margin) const {
        if (margin == 0 && same(a, b)) {
            // A point: its one cell.
            const std::int64_t i = index(a.x - origin_x_, cell), j = index(a.y - origin_y_, cell);
            return {i, i, j, j};
        }
        return {
            index(std::min(a.x, b.x) - margin - origin_x_, cell), index(std::max(a.x, b.x) + margin - origin_x_, cell),
            index(std::min(a.y, b.y) - margin - origin_y_, cell), index(std::max(a.y, b.y) + margin - origin_y_, cell)};
    }

    double origin_x_, origin_y_;
    std::vector<level> levels_;
    std::vector<int> level_of_;
    std::vector<std::uint32_t> place_;     // of each segment, in its level's live ones
    std::vector<std::uint32_t> versions_;  // of each segment, bumped when it is taken out
    struct segment_ends {
        node_value a, b;
    };
    std::vector<segment_ends> ends_;
    entry entry_of(std::uint32_t id) const { return {id, ends_[id].a, ends_[id].b}; }
};

// Segments by place, for a set that never changes: a stack of grids as in
// `segment_index`, each segment in the level whose cells are at least as
// wide as its box widened by the margin (so in at most four cells), but the
// segments of a level held by number only, side by side in one array, cell
// after cell, each cell's run found through one table: built in two passes
// (the cells counted, then filled), with no memory of its own for a cell.
// A point's lookup gives each segment whose widened box may hold the point,
// once.
class segment_grid {
public:
    // `ends(k)` gives the ends of segment k, of `count`.
    template <typename Ends>
    segment_grid(const box& extent, double base_cell, std::size_t count, double margin, Ends&& ends)
        : origin_x_(extent.min_x), origin_y_(extent.min_y) {
        double size = base_cell > 0 && std::isfinite(base_cell) ? base_cell : 1;
        const double width = std::max(extent.width(), size);
        do {
            levels_.push_back({size, {}});
            size *= 2;
        } while (levels_.back().cell < width && levels_.size() < 60);
        // Each segment's cells counted, and noted, by level and place, in
        // the order met; then the runs laid out and filled from the notes.
        struct note {
            std::uint32_t level, place, segment;
        };
        std::vector<note> notes;
        notes.reserve(count + count / 2);
        for (std::size_t k = 0; k < count; ++k) {
            const auto [a, b] = ends(k);
            const double span = std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y)) + 2 * margin;
            std::size_t l = 0;
            while (l + 1 < levels_.size() && levels_[l].cell < span) ++l;
            const double cell = levels_[l].cell;
            const std::int64_t i0 = grid_index(std::min(a.x, b.x) - margin - origin_x_, cell);
            const std::int64_t i1 = grid_index(std::max(a.x, b.x) + margin - origin_x_, cell);
            const std::int64_t j0 = grid_index(std::min(a.y, b.y) - margin - origin_y_, cell);
            const std::int64_t j1 = grid_index(std::max(a.y, b.y) + margin - origin_y_, cell);
            for (std::int64_t i = i0; i <= i1; ++i)
                for (std::int64_t j = j0; j <= j1; ++j) {
                    const std::size_t place = levels_[l].cells.place_made(grid_key(i, j));
                    ++levels_[l].cells.at_place(place).count;
                    notes.push_back({static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(place),
                                     static_cast<std::uint32_t>(k)});
                }
        }
        std::uint32_t total = 0;
        for (level& at : levels_)
            at.cells.for_each([&](run& cell) {
                cell.begin = total;
                total += cell.count;
                cell.count = 0;
            });
        numbers_.resize(total);
        for (const note& n : notes) {
            run& cell = levels_[n.level].cells.at_place(n.place);
            numbers_[cell.begin + cell.count++] = n.segment;
        }
        std::erase_if(levels_, [](const level& at) { return at.cells.none(); });
    }

    // Calls f(k) for every segment k whose widened box may hold p.
    template <typename F>
    void query_point(const node_value& p, F&& f) const {
        for (const level& at : levels_) {
            const run* cell =
                at.cells.find(grid_key(grid_index(p.x - origin_x_, at.cell), grid_index(p.y - origin_y_, at.cell)));
            if (cell == nullptr) continue;
            for (std::uint32_t k = cell->begin; k < cell->begin + cell->count; ++k) f(numbers_[k]);
        }
    }

private:
    struct run {
        std::uint32_t begin = 0, count = 0;
    };
    struct level {
        double cell;
        cell_table<run> cells;
    };
    double origin_x_, origin_y_;
    std::vector<level> levels_;
    std::vector<std::uint32_t> numbers_;
};

// The mean width of the boxes of a set of rings' edges.
double mean_edge(std::span<const std::vector<node_value>> rings) {
    double sum = 0;
    std::size_t count = 0;
    for (const auto& ring : rings)
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const node_value& a = ring[i];
            const node_value& b = ring[(i + 1) % ring.size()];
            sum += std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
            ++count;
        }
    return count > 0 ? sum / static_cast<double>(count) : 0;
}

constexpr std::size_t none_found = std::numeric_limits<std::size_t>::max();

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
    // One grid of the edges as read serves both passes: a node moves by the
    // tolerance at most, so every node or edge within the tolerance of a
    // node, as read or as snapped, is in a cell of the grid at that node
    // when the edges' boxes are widened by three tolerances. The edges are
    // numbered outline by outline; cells of some two edges across.
    // The grid numbers its entries in 32 bits, at most four an edge.
    if (total >= std::size_t{1} << 30) throw std::length_error("too many nodes to snap");
    std::vector<std::uint32_t> ring_of(total);
    std::vector<std::size_t> first_edge(out.size() + 1, 0);
    for (std::size_t r = 0; r < out.size(); ++r) {
        first_edge[r + 1] = first_edge[r] + out[r].size();
        std::fill(ring_of.begin() + static_cast<std::ptrdiff_t>(first_edge[r]),
                  ring_of.begin() + static_cast<std::ptrdiff_t>(first_edge[r + 1]), static_cast<std::uint32_t>(r));
    }
    // The ends of edge e as they stand.
    const auto edge_ends = [&](std::size_t e) {
        const std::vector<node_value>& ring = out[ring_of[e]];
        const std::size_t i = e - first_edge[ring_of[e]];
        return std::pair<const node_value&, const node_value&>(ring[i], ring[(i + 1) % ring.size()]);
    };
    const segment_grid edge_grid(extent, std::max(mean_edge(rings) * 2, tolerance), total, 3 * tolerance, edge_ends);
    // Nodes to nodes: the nearest node of an earlier outline within the
    // tolerance takes a node's place, the earliest of equals.
    const double tolerance2 = tolerance * tolerance;
    for (std::size_t r = 0; r < out.size(); ++r) {
        // An outline takes no place twice: that would pinch it. Its places
        // are gathered at its first snap, before any of its nodes has moved.
        std::unordered_set<point_key, point_hash> places;
        const auto place_free = [&](const node_value& at) {
            if (places.empty())
                for (const node_value& p : out[r]) places.insert(key_of(p));
            return places.insert(key_of(at)).second;
        };
        for (node_value& p : out[r]) {
            std::size_t nearest = none_found;
            double best = tolerance2;
            node_value at;
            const auto meet = [&](std::size_t id, const node_value& q) {
                const double dx = q.x - p.x, dy = q.y - p.y, d2 = dx * dx + dy * dy;
                if (d2 <= tolerance2 && (nearest == none_found || d2 < best || (d2 == best && id < nearest))) {
                    best = d2;
                    nearest = id;
                    at = q;
                }
            };
            edge_grid.query_point(p, [&](std::uint32_t e) {
                // The edges of earlier outlines, whose nodes have snapped.
                const std::size_t s = ring_of[e];
                if (s >= r) return;
                const auto [a, b] = edge_ends(e);
                meet(e, a);
                meet(e + 1 == first_edge[s + 1] ? first_edge[s] : e + 1, b);
            });
            if (nearest != none_found && !same(at, p) && place_free(at)) {
                p = at;
                ++snapped[r];
            }
        }
    }
    // Nodes onto edges: each edge gathers the nodes of other outlines that lie
    // within the tolerance of it, and takes them in order along it.
    // What goes into the edges, in the order the nodes are met.
    struct insert {
        std::uint32_t edge;
        double t;
        node_value p;
    };
    std::vector<insert> inserts;
    // A node farther than this from an edge's box is not within the
    // tolerance of the edge: twice the tolerance, and room for the rounding
    // of the foot of the perpendicular at the layer's largest coordinate.
    const double largest =
        std::max({std::fabs(extent.min_x), std::fabs(extent.max_x), std::fabs(extent.min_y), std::fabs(extent.max_y)});
    const double reach = 2 * tolerance + largest * 1e-12;
    for (std::size_t r = 0; r < out.size(); ++r)
        for (const node_value& p : out[r])
            edge_grid.query_point(p, [&](std::uint32_t e) {
                // This pass moves no node: the edges stand as the grid has them.
                if (ring_of[e] == r) return;
                const auto [a, b] = edge_ends(e);
                if (p.x < std::min(a.x, b.x) - reach || p.x > std::max(a.x, b.x) + reach ||
                    p.y < std::min(a.y, b.y) - reach || p.y > std::max(a.y, b.y) + reach)
                    return;
                if (same(a, p) || same(b, p)) return;
                const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
                if (!(length2 > 0)) return;
                const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
                if (!(t > 0 && t < 1)) return;
                const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
                if (ex * ex + ey * ey > tolerance2) return;
                inserts.push_back({e, t, p});
            });
    // By edge, in the order met, then each edge's nodes in order along it.
    std::stable_sort(inserts.begin(), inserts.end(), [](const insert& u, const insert& v) { return u.edge < v.edge; });
    std::vector<std::pair<double, node_value>> more;
    for (std::size_t k = 0; k < inserts.size();) {
        const std::size_t r = ring_of[inserts[k].edge];
        // The outline with its new nodes; every edge of it after the first
        // that takes some keeps its nodes as they were.
        std::unordered_set<point_key, point_hash> places;
        for (const node_value& p : out[r]) places.insert(key_of(p));
        std::vector<node_value> ring;
        ring.reserve(out[r].size());
        for (std::size_t e = first_edge[r]; e < first_edge[r + 1]; ++e) {
            ring.push_back(out[r][e - first_edge[r]]);
            more.clear();
            for (; k < inserts.size() && inserts[k].edge == e; ++k) more.emplace_back(inserts[k].t, inserts[k].p);
            std::sort(more.begin(), more.end(), [](const auto& u, const auto& v) { return u.first < v.first; });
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
    // The nodes kept gather at the front of the ring itself: never more of
    // them than of the nodes read.
    std::size_t count = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const node_value p = ring[i];
        if (count > 0 && same(ring[count - 1], p)) continue;
        if (count >= 2 && same(ring[count - 2], p)) {
            --count;
            continue;
        }
        ring[count++] = p;
    }
    ring.resize(count);
    bool changed = true;
    while (changed && ring.size() >= 3) {
        changed = false;
        if (same(ring.back(), ring.front())) {
            ring.pop_back();
            changed = true;
        } else if (same(ring[ring.size() - 2], ring.front())) {
            ring.pop_back();
            ring.pop_back();
            changed = true;
        } else if (same(ring.back(), ring[1])) {
            ring.erase(ring.begin());
            ring.pop_back();
            changed = true;
        }
    }
}

// Nodes by key, the least first, of equal keys the lower node: a binary heap
// that holds each node once and knows where, so that a node weighed again
// moves in place and no stale entry is ever taken off it.
class node_heap {
public:
    struct entry {
        double key;
        std::uint32_t slot;
    };

    // Room for nodes 0 to `nodes` - 1, none on the heap.
    void size_for(std::size_t nodes) {
        place_.assign(nodes, absent);
        entries_.clear();
        entries_.reserve(nodes);
    }
    bool empty() const { return entries_.empty(); }

    // Gives the node its key, putting it on the heap if it is not there.
    void set(std::uint32_t slot, double key) {
        std::uint32_t at = place_[slot];
        if (at == absent) {
            at = static_cast<std::uint32_t>(entries_.size());
            entries_.push_back({key, slot});
            place_[slot] = at;
        } else {
            entries_[at].key = key;
        }
        down(up(at));
    }

    // Takes the least off the heap.
    entry pop() {
        const entry top = entries_.front();
        place_[top.slot] = absent;
        const entry last = entries_.back();
        entries_.pop_back();
        if (!entries_.empty()) {
            entries_.front() = last;
            place_[last.slot] = 0;
            down(0);
        }
        return top;
    }

private:
    static constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();
    static bool before(const entry& a, const entry& b) { return a.key != b.key ? a.key < b.key : a.slot < b.slot; }
    void put(std::uint32_t at, const entry& e) {
        entries_[at] = e;
        place_[e.slot] = at;
    }
    std::uint32_t up(std::uint32_t at) {
        const entry e = entries_[at];
        while (at > 0) {
            const std::uint32_t parent = (at - 1) / 2;
            if (!before(e, entries_[parent])) break;
            put(at, entries_[parent]);
            at = parent;
        }
        put(at, e);
        return at;
    }
    void down(std::uint32_t at) {
        const entry e = entries_[at];
        const auto count = static_cast<std::uint32_t>(entries_.size());
        for (;;) {
            std::uint32_t child = 2 * at + 1;
            if (child >= count) break;
            if (child + 1 < count && before(entries_[child + 1], entries_[child])) ++child;
            if (!before(entries_[child], e)) break;
            put(at, entries_[child]);
            at = child;
        }
        put(at, e);
    }
    std::vector<entry> entries_;
    std::vector<std::uint32_t> place_;  // of each node, its place on the heap, or absent
};

// The arcs of a set of rings and the simplification over them.
class arc_simplifier {
public:
    arc_simplifier(std::span<const std::vector<node_value>> rings, std::size_t budget) : budget_(budget) {
        build(rings);
    }

    // The number of arcs (and so of junctions) of ring r.
    std::size_t junctions(std::size_t r) const { return arcs_of(r).size(); }

    // One arc as it stands: its ends, its inner nodes, its length along its
    // edges and the rings along it (a ring once for each time it runs along).
    struct arc_view {
        node_value from, to;
        std::vector<node_value> inner;
        double length = 0;
        std::vector<std::size_t> rings;
    };
    std::vector<arc_view> arc_views() const {
        std::vector<arc_view> views(arcs_.size());
        for (std::size_t a = 0; a < arcs_.size(); ++a) {
            arc_view& v = views[a];
            const std::span<const std::uint32_t> along = rings_of(a);
            v.rings.assign(along.begin(), along.end());
            v.from = slots_[arcs_[a].first].at;
            for (std::size_t s = arcs_[a].first; slots_[s].next != none; s = slots_[s].next) {
                const node_value& p = slots_[s].at;
                const node_value& q = slots_[slots_[s].next].at;
                v.length += std::hypot(q.x - p.x, q.y - p.y);
                if (s != arcs_[a].first) v.inner.push_back(p);
                v.to = q;
            }
        }
        return views;
    }

    // Removes nodes until every ring is within the budget, or no node can
    // go: one pass over every arc of the layer, shared or not, by least
    // effective area, weighed as in `weighed`.
    void run() {
        for (std::size_t s = 0; s < slots_.size(); ++s) push(s, slots_[s].area);
        pass();
    }

    std::size_t nodes(std::size_t r) const { return ring_nodes_[r]; }

private:
    void pass() {
        for (;;) {
            while (!heap_.empty()) {
                const heap_entry top = heap_.pop();
                slot& n = slots_[top.slot];
                if (!needed(n.arc)) continue;
                // Rings along the arc that have come within their budget
                // since the node was weighed make it heavier.
                if (const double key = weighed(n); key > top.key) {
                    heap_.set(top.slot, key);
                    continue;
                }
                if (arcs_[n.arc].count <= arcs_[n.arc].least) continue;
                if (!removable(top.slot)) {
                    blocked_.push_back(top.slot);
                    continue;
                }
                remove(top.slot, n.area);
            }
            // Nodes held back by an edge that has gone since get another try.
            bool any = false;
            std::vector<std::size_t> retry;
            retry.swap(blocked_);
            for (const std::size_t s : retry)
                if (slots_[s].alive && needed(slots_[s].arc)) {
                    any = push(s, slots_[s].area) || any;
                }
            if (!any || removed_since_retry_ == 0) break;
            removed_since_retry_ = 0;
        }
    }

public:
    // The nodes of ring r as they stand.
    std::vector<node_value> outline(std::size_t r) const {
        std::vector<node_value> out;
        out.reserve(ring_nodes_[r]);
        for (const auto& [a, reversed] : arcs_of(r)) {
            // Every node of the arc but its last, the way the ring runs.
            std::size_t s = arcs_[a].first;
            if (!reversed) {
                for (; slots_[s].next != none; s = slots_[s].next) out.push_back(slots_[s].at);
                continue;
            }
            while (slots_[s].next != none) s = slots_[s].next;
            for (; slots_[s].prev != none; s = slots_[s].prev) out.push_back(slots_[s].at);
        }
        return out;
    }

private:
    // Slots and arcs are numbered in 32 bits, as the heap names them.
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

    struct slot {
        node_value at;
        double area = 0;
        std::uint32_t arc = 0;
        std::uint32_t prev = none, next = none;
        bool alive = true;
    };
    struct arc {
        std::size_t first = none;
        std::size_t count = 0;  // nodes, both ends included
        std::size_t least = 2;  // a closed arc keeps three nodes besides its repeated end
        // The rings along it in `arc_rings_`, a ring once for each time it runs along.
        std::uint32_t rings_begin = 0, rings_end = 0;
    };
    std::span<const std::uint32_t> rings_of(std::size_t a) const {
        return {arc_rings_.data() + arcs_[a].rings_begin, arcs_[a].rings_end - arcs_[a].rings_begin};
    }
    // Ring r's arcs in order, each with whether the ring runs along it backwards.
    std::span<const std::pair<std::uint32_t, bool>> arcs_of(std::size_t r) const {
        return {ring_arcs_.data() + ring_arcs_start_[r], ring_arcs_start_[r + 1] - ring_arcs_start_[r]};
    }
    // The key: the node's effective area, weighed by the rings within their budget along it.
    using heap_entry = node_heap::entry;

    // Every edge of a ring as (lower node, higher node, ring), numbered in
    // 32 bits as the places are.
    struct edge_use {
        std::uint32_t low, high, ring;
    };

    // The stages of the build: the layer's places numbered, its edges sorted,
    // its junctions found, its arcs traced and its linework indexed.
    // What only a stage needs goes when it is done, before the linework's
    // grids are made.
    void build(std::span<const std::vector<node_value>> rings) {
        box extent;
        {
            std::vector<node_value> places;
            const std::vector<std::vector<std::uint32_t>> ids = number_places(rings, places);
            std::vector<bool> junction;
            {
                const std::vector<edge_use> uses = sorted_edge_uses(ids, places.size());
                junction = junctions(ids, uses, places.size());
            }
            trace_arcs(rings, ids, junction, places);
            for (const node_value& p : places) extent.add(p);
        }
        // The heap names a slot in 32 bits: a layer holds far fewer nodes.
        if (slots_.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many nodes");
        heap_.size_for(slots_.size());
        index_linework(rings, extent);
    }

    // Nodes by place, and each ring as node numbers.
    static std::vector<std::vector<std::uint32_t>> number_places(std::span<const std::vector<node_value>> rings,
                                                                 std::vector<node_value>& places) {
        std::size_t total = 0;
        for (const auto& ring : rings) total += ring.size();
        place_numbers numbers(total);
        places.reserve(total);
        std::vector<std::vector<std::uint32_t>> ids(rings.size());
        for (std::size_t r = 0; r < rings.size(); ++r) {
            ids[r].reserve(rings[r].size());
            for (const node_value& p : rings[r]) {
                const auto [number, added] = numbers.number(key_of(p));
                if (added) places.push_back(p);
                ids[r].push_back(number);
            }
        }
        return ids;
    }

    // Every edge of every ring, sorted, so that the rings along one edge
    // stand together: by two stable counting passes, by the higher node and
    // then by the lower, over uses made ring by ring, which gives the order
    // of (low, high, ring) in time linear in the nodes.
    static std::vector<edge_use> sorted_edge_uses(const std::vector<std::vector<std::uint32_t>>& ids,
                                                  std::size_t place_count) {
        std::size_t total = 0;
        for (const auto& ring : ids) total += ring.size();
        std::vector<edge_use> uses;
        uses.reserve(total);
        for (std::size_t r = 0; r < ids.size(); ++r) {
            const auto& ring = ids[r];
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const std::uint32_t a = ring[i], b = ring[(i + 1) % ring.size()];
                uses.push_back({std::min(a, b), std::max(a, b), static_cast<std::uint32_t>(r)});
            }
        }
        const auto counting_pass = [&](auto key_of_use) {
            std::vector<std::uint32_t> start(place_count + 1, 0);
            for (const edge_use& u : uses) ++start[key_of_use(u) + 1];
            for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
            std::vector<edge_use> sorted(uses.size());
            for (const edge_use& u : uses) sorted[start[key_of_use(u)]++] = u;
            uses.swap(sorted);
        };
        counting_pass([](const edge_use& u) { return u.high; });
        counting_pass([](const edge_use& u) { return u.low; });
        return uses;
    }

    // The junctions: the nodes where the set of rings along the linework
    // changes, and for a ring without one, its least node number (the same
    // node for every ring along it).
    static std::vector<bool> junctions(const std::vector<std::vector<std::uint32_t>>& ids,
                                       const std::vector<edge_use>& uses, std::size_t place_count) {
        // Each node's distinct edges (the first two of them), and how many.
        constexpr std::uint32_t no_edge = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> degree(place_count, 0);
        std::vector<std::array<std::uint32_t, 2>> first_edges(place_count, {no_edge, no_edge});
        for (std::size_t u = 0; u < uses.size(); ++u) {
            if (u > 0 && uses[u].low == uses[u - 1].low && uses[u].high == uses[u - 1].high) continue;
            for (const std::uint32_t n : {uses[u].low, uses[u].high}) {
                if (degree[n] < 2) first_edges[n][degree[n]] = static_cast<std::uint32_t>(u);
                ++degree[n];
            }
        }
        // Whether the edges whose uses start at u and at v have the same
        // rings along them.
        const auto same_rings = [&](std::size_t u, std::size_t v) {
            const auto within = [&](std::size_t k, std::size_t start) {
                return k < uses.size() && uses[k].low == uses[start].low && uses[k].high == uses[start].high;
            };
            for (std::size_t i = u, j = v;; ++i, ++j) {
                const bool more_u = within(i, u), more_v = within(j, v);
                if (!more_u || !more_v) return more_u == more_v;
                if (uses[i].ring != uses[j].ring) return false;
            }
        };
        std::vector<bool> junction(place_count, false);
        for (std::size_t n = 0; n < place_count; ++n)
            junction[n] = degree[n] != 2 || !same_rings(first_edges[n][0], first_edges[n][1]);
        for (const auto& ring : ids) {
            if (std::none_of(ring.begin(), ring.end(), [&](std::uint32_t n) { return junction[n]; }))
                junction[*std::min_element(ring.begin(), ring.end())] = true;
        }
        return junction;
    }

    // The arcs between junctions, each made once from whichever ring runs
    // along it first, and each ring as its arcs.
    void trace_arcs(std::span<const std::vector<node_value>> rings, const std::vector<std::vector<std::uint32_t>>& ids,
                    const std::vector<bool>& junction, const std::vector<node_value>& places) {
        struct pair_hash {
            std::size_t operator()(const std::pair<std::size_t, std::size_t>& k) const {
                return std::hash<std::size_t>{}(k.first * 0x9e3779b97f4a7c15ULL ^ k.second);
            }
        };
        std::unordered_map<std::pair<std::size_t, std::size_t>, std::size_t, pair_hash> arc_of_start;
        ring_arcs_start_.assign(rings.size() + 1, 0);
        ring_nodes_.assign(rings.size(), 0);
        ring_area_.assign(rings.size(), 0);
        for (std::size_t r = 0; r < rings.size(); ++r)
            ring_area_[r] = std::max(std::fabs(signed_area(rings[r])), std::numeric_limits<double>::min());
        // A ring counts at most four times the layer's mean ring area: a
        // node that holds a small share of an outline much larger than the
        // others still holds a large piece of the map (a peninsula of the
        // largest country can be larger than most countries), and weighed
        // by that share alone it would go before nodes of far less area
        // along the borders of its smaller neighbours.
        double total = 0;
        for (const double area : ring_area_) total += area;
        const double most = 4 * total / static_cast<double>(std::max<std::size_t>(1, ring_area_.size()));
        for (double& area : ring_area_) area = std::min(area, most);
        // Room for every arc at once: an arc starts at a junction of a ring
        // that runs along it, and holds its two ends and inner nodes that
        // are in no other arc.
        std::size_t starts = 0;
        for (const auto& ring : ids)
            starts += static_cast<std::size_t>(
                std::count_if(ring.begin(), ring.end(), [&](std::uint32_t n) { return junction[n]; }));
        if (starts >= none) throw std::length_error("too many arcs");
        arcs_.reserve(starts);
        arc_of_start.reserve(starts);
        ring_arcs_.reserve(starts);
        slots_.reserve(places.size() + 2 * starts);
        std::vector<std::uint32_t> chain;  // the nodes of the arc being traced
        for (std::size_t r = 0; r < ids.size(); ++r) {
            const auto& ring = ids[r];
            const std::size_t size = ring.size();
            std::size_t start = 0;
            while (!junction[ring[start]]) ++start;
            for (std::size_t i = 0; i < size;) {
                chain.assign(1, ring[(start + i) % size]);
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
                ring_arcs_.emplace_back(static_cast<std::uint32_t>(it->second), reversed);
                ring_nodes_[r] += chain.size() - 1;
            }
            ring_arcs_start_[r + 1] = ring_arcs_.size();
        }
        // Each arc's rings side by side, in the order the rings are.
        for (const auto& [a, reversed] : ring_arcs_) ++arcs_[a].rings_end;
        std::uint32_t begin = 0;
        for (arc& each : arcs_) {
            const std::uint32_t count = each.rings_end;
            each.rings_begin = each.rings_end = begin;  // the end moves on as the rings go in
            begin += count;
        }
        arc_rings_.resize(begin);
        for (std::size_t r = 0; r < rings.size(); ++r)
            for (const auto& [a, reversed] : arcs_of(r))
                arc_rings_[arcs_[a].rings_end++] = static_cast<std::uint32_t>(r);
    }

    // The grids of the linework's segments and of the arcs' ends, which never
    // go: every piece of the layer's linework holds one.
    void index_linework(std::span<const std::vector<node_value>> rings, const box& extent) {
        segments_.emplace(extent, mean_edge(rings) * 8, slots_.size());  // as for snapping
        segments_->insert_all(slots_.size(), [&](std::size_t s) -> std::optional<std::pair<node_value, node_value>> {
            if (slots_[s].next == none) return std::nullopt;
            return std::pair{slots_[s].at, slots_[slots_[s].next].at};
        });
        std::vector<std::size_t> ends;
        for (std::size_t s = 0; s < slots_.size(); ++s)
            if (slots_[s].prev == none) ends.push_back(s);
        // Numbered by their place among the ends: the index is as large as they are few.
        ends_.emplace(extent, extent.width() / std::max(1.0, std::sqrt(static_cast<double>(ends.size()))), ends.size());
        for (std::size_t k = 0; k < ends.size(); ++k) ends_->insert(k, slots_[ends[k]].at, slots_[ends[k]].at);
    }

    void make_arc(const std::vector<std::uint32_t>& chain, const std::vector<node_value>& places) {
        arc a;
        a.first = slots_.size();
        a.count = chain.size();
        a.least = chain.front() == chain.back() ? 4 : 2;
        if (slots_.size() + chain.size() >= none) throw std::length_error("too many nodes");
        const auto here = static_cast<std::uint32_t>(slots_.size());
        for (std::size_t i = 0; i < chain.size(); ++i) {
            slot s;
            s.at = places[chain[i]];
            s.arc = static_cast<std::uint32_t>(arcs_.size());
            s.prev = i == 0 ? none : static_cast<std::uint32_t>(here + i - 1);
            s.next = i + 1 == chain.size() ? none : static_cast<std::uint32_t>(here + i + 1);
            slots_.push_back(s);
        }
        arcs_.push_back(a);
    }

    // Whether a ring along the arc is still above its budget.
    bool needed(std::size_t a) const {
        const std::span<const std::uint32_t> rings = rings_of(a);
        return std::any_of(rings.begin(), rings.end(), [&](std::size_t r) { return ring_nodes_[r] > budget_; });
    }

    // The node's effective area as a share of the area of each ring along
    // its arc (a ring's area taken at most four times the layer's mean),
    // summed, twice for a ring already within its budget: what the node
    // costs the outlines that lose it.
    double weighed(const slot& n) const {
        double weight = 0;
        for (const std::size_t r : rings_of(n.arc)) weight += (ring_nodes_[r] <= budget_ ? 2.0 : 1.0) / ring_area_[r];
        return n.area * weight;
    }

    // Puts an inner node of an arc on the heap with its effective area, at
    // least `floor` (the area of a node gone before it, so that areas never
    // fall as nodes go).
    // False, and nothing put, for an end of an arc or a node gone.
    bool push(std::size_t s, double floor = 0) {
        slot& n = slots_[s];
        if (n.prev == none || n.next == none || !n.alive) return false;
        n.area = std::max(std::fabs(cross(slots_[n.prev].at, n.at, slots_[n.next].at)) / 2, floor);
        heap_.set(static_cast<std::uint32_t>(s), weighed(n));
        return true;
    }

    // Whether the edge that would take the place of the node's two edges
    // crosses no edge of the layer, and the triangle the node spans with its
    // neighbours holds no other part of the layer. Since the linework does
    // not cross itself, a part inside the triangle that the new edge does not
    // cross either lies wholly inside, with the end of an arc (one of which
    // every part holds), or meets the triangle's corner a or b with an edge
    // that goes into it.
    bool removable(std::size_t s) {
        const slot& n = slots_[s];
        const node_value& a = slots_[n.prev].at;
        const node_value& b = slots_[n.next].at;
        const node_value& v = n.at;
        const bool flat = side(a, v, b) == 0;
        bool clear = true;
        const auto inside = [&](const node_value& p) {
            return !flat && !same(p, a) && !same(p, b) && !same(p, v) && in_triangle(a, v, b, p);
        };
        const double low_x = std::min(a.x, b.x), high_x = std::max(a.x, b.x);
        const double low_y = std::min(a.y, b.y), high_y = std::max(a.y, b.y);
        segments_->query_along(a, b, 0, [&](const segment_index::entry& e) {
            if (!clear || e.id == n.prev || e.id == s) return;  // the two edges that go
            const node_value& c = e.a;
            const node_value& d = e.b;
            // An edge whose box stays clear of the new edge's neither meets it nor shares a node.
            if (std::max(c.x, d.x) < low_x || std::min(c.x, d.x) > high_x || std::max(c.y, d.y) < low_y ||
                std::min(c.y, d.y) > high_y)
                return;
            clear = !edges_clash(a, b, c, d) && !((same(c, a) || same(c, b)) && inside(d)) &&
                    !((same(d, a) || same(d, b)) && inside(c));
        });
        if (!clear || flat) return clear;
        box around;
        around.add(a);
        around.add(b);
        around.add(v);
        ends_->query({around.min_x, around.min_y}, {around.max_x, around.max_y}, 0, [&](const segment_index::entry& e) {
            if (clear && inside(e.a)) clear = false;
        });
        return clear;
    }

    void remove(std::size_t s, double area) {
        slot& n = slots_[s];
        n.alive = false;
        const std::size_t before = n.prev, after = n.next;
        slots_[before].next = after;
        slots_[after].prev = before;
        segments_->erase(before);
        segments_->erase(s);
        segments_->insert(before, slots_[before].at, slots_[after].at);
        arc& a = arcs_[n.arc];
        --a.count;
        for (const std::size_t r : rings_of(n.arc)) --ring_nodes_[r];
        push(before, area);
        push(after, area);
        ++removed_since_retry_;
    }

    std::size_t budget_;
    std::vector<slot> slots_;
    std::vector<arc> arcs_;
    std::vector<std::pair<std::uint32_t, bool>> ring_arcs_;  // every ring's arcs, ring after ring
    std::vector<std::size_t> ring_arcs_start_;               // of each ring's in `ring_arcs_`, and their end
    std::vector<std::uint32_t> arc_rings_;                   // every arc's rings, arc after arc
    std::vector<std::size_t> ring_nodes_;
    std::vector<double> ring_area_;          // of each ring as built, at most four times the mean, never 0
    std::optional<segment_index> segments_;  // each edge by the slot it starts from
    std::optional<segment_index> ends_;      // the ends of the arcs
    node_heap heap_;
    std::vector<std::size_t> blocked_;
    std::size_t removed_since_retry_ = 0;
};

// Where an outline has more junctions than it may keep (`allowed`, each at
// most the budget), junctions are shrunk together: the shortest arc between
// two junctions along such an outline becomes one node, half way between its
// ends, shared by every outline that held either end, and so on, shortest
// first, until every outline's junctions fit. Arcs are collapsed in rounds,
// each end in one collapse a round at most; a round whose collapses leave an
// outline invalid or overlapping a neighbour more than before is undone, and
// the collapses that touched that outline are not tried again. The outlines
// along each collapsed arc count it in their change; `layer` is left built
// over the outlines as they then stand. False, with `error` set, when an
// outline cannot be brought within its budget so.
bool collapse_junctions(std::vector<std::vector<node_value>>& rings, std::size_t budget,
                        const std::vector<std::size_t>& allowed, simplified_layer& result,
                        std::optional<arc_simplifier>& layer, std::string& error) {
    using ends_key = std::array<std::uint64_t, 4>;
    const auto ends_of = [](const node_value& a, const node_value& b) {
        const point_key p = key_of(a), q = key_of(b);
        return ends_key{p.x, p.y, q.x, q.y};
    };
    std::vector<ends_key> refused;
    for (;;) {
        layer.emplace(rings, budget);
        std::vector<std::size_t> need(rings.size(), 0);
        bool any = false;
        for (std::size_t r = 0; r < rings.size(); ++r)
            if (layer->junctions(r) > allowed[r]) {
                need[r] = layer->junctions(r) - allowed[r];
                any = true;
            }
        if (!any) return true;
        const std::vector<arc_simplifier::arc_view> arcs = layer->arc_views();
        std::vector<std::size_t> order;
        for (std::size_t a = 0; a < arcs.size(); ++a) {
            const auto& v = arcs[a];
            if (same(v.from, v.to) || std::find(refused.begin(), refused.end(), ends_of(v.from, v.to)) != refused.end())
                continue;
            if (std::any_of(v.rings.begin(), v.rings.end(), [&](std::size_t r) { return need[r] > 0; }))
                order.push_back(a);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return arcs[a].length < arcs[b].length; });
        // The collapses of this round: ends taken once, and only while an
        // outline along still needs one.
        std::unordered_map<point_key, node_value, point_hash> moved;
        std::unordered_set<point_key, point_hash> gone;
        std::vector<std::size_t> chosen;
        for (const std::size_t a : order) {
            const auto& v = arcs[a];
            if (moved.count(key_of(v.from)) || moved.count(key_of(v.to))) continue;
            if (std::none_of(v.rings.begin(), v.rings.end(), [&](std::size_t r) { return need[r] > 0; })) continue;
            for (const std::size_t r : v.rings)
                if (need[r] > 0) --need[r];
            const node_value middle{(v.from.x + v.to.x) / 2, (v.from.y + v.to.y) / 2};
            moved[key_of(v.from)] = middle;
            moved[key_of(v.to)] = middle;
            for (const node_value& p : v.inner) gone.insert(key_of(p));
            chosen.push_back(a);
        }
        if (chosen.empty()) {
            std::size_t r = 0;
            while (layer->junctions(r) <= allowed[r]) ++r;
            if (layer->junctions(r) <= budget)
                error = "outline " + std::to_string(r + 1) + " cannot be simplified to " + std::to_string(budget) +
                        " nodes without crossing itself or a neighbour";
            else
                error = "outline " + std::to_string(r + 1) + " meets its neighbours at " +
                        std::to_string(layer->junctions(r)) + " junctions, more than " + std::to_string(budget) +
                        " nodes hold, and they cannot be brought together without crossing";
            return false;
        }
        std::vector<std::vector<node_value>> after(rings.size());
        std::vector<bool> changed(rings.size(), false);
        for (std::size_t r = 0; r < rings.size(); ++r) {
            for (const node_value& p : rings[r]) {
                const point_key k = key_of(p);
                if (gone.count(k)) {
                    changed[r] = true;
                } else if (const auto to = moved.find(k); to != moved.end()) {
                    after[r].push_back(to->second);
                    changed[r] = true;
                } else {
                    after[r].push_back(p);
                }
            }
            if (changed[r]) drop_repeats_and_spikes(after[r]);
            else after[r] = rings[r];
        }
        std::vector<bool> harms = snapping_harms(rings, after, changed);
        for (std::size_t r = 0; r < rings.size(); ++r) harms[r] = harms[r] || after[r].size() < 3;
        if (std::none_of(harms.begin(), harms.end(), [](bool h) { return h; })) {
            for (const std::size_t a : chosen) {
                for (const std::size_t r : arcs[a].rings) ++result.changes[r].junctions_collapsed;
                result.collapsed_at.push_back(moved[key_of(arcs[a].from)]);
            }
            rings = std::move(after);
            continue;
        }
        // The collapses that touched a harmed outline are not tried again.
        const std::size_t refused_before = refused.size();
        for (const std::size_t a : chosen) {
            const auto& v = arcs[a];
            const auto touches = [&](std::size_t r) {
                return std::any_of(rings[r].begin(), rings[r].end(),
                                   [&](const node_value& p) { return same(p, v.from) || same(p, v.to); });
            };
            for (std::size_t r = 0; r < rings.size(); ++r)
                if (harms[r] && touches(r)) {
                    refused.push_back(ends_of(v.from, v.to));
                    break;
                }
        }
        if (refused.size() == refused_before)
            for (const std::size_t a : chosen) refused.push_back(ends_of(arcs[a].from, arcs[a].to));
    }
}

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
    // The arcs of the outlines as their junctions fit. An outline that the
    // simplification leaves above its budget (its junctions fit, but an arc
    // of it cannot lose its last inner nodes without crossing a neighbour)
    // may keep as many fewer junctions as it has nodes too many, and the
    // layer is simplified again from its outlines as collapsed.
    std::vector<std::size_t> allowed(shared.size(), most_nodes);
    std::optional<arc_simplifier> arcs;
    for (;;) {
        if (!collapse_junctions(shared, most_nodes, allowed, result, arcs, error)) return std::nullopt;
        arcs->run();
        bool over = false;
        for (std::size_t r = 0; r < shared.size(); ++r)
            if (const std::size_t nodes = arcs->nodes(r), junctions = arcs->junctions(r);
                nodes > most_nodes && junctions > nodes - most_nodes) {
                allowed[r] = std::min(allowed[r], junctions) - (nodes - most_nodes);
                over = true;
            }
        if (!over) break;
    }
    arc_simplifier& layer = *arcs;
    result.outlines.resize(rings.size());
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (layer.nodes(r) > most_nodes) {
            error = "outline " + std::to_string(r + 1) + " cannot be simplified to " + std::to_string(most_nodes) +
                    " nodes without crossing itself or a neighbour";
            return std::nullopt;
        }
        result.outlines[r] = layer.outline(r);
    }
    for (std::size_t r = 0; r < rings.size(); ++r) result.changes[r].nodes_after = result.outlines[r].size();
    return result;
}

}  // namespace kestran::topology

/*
 * Checks outlines with GEOS: whether one is valid, which nodes to drop to make it so, whether
 * snapping made an outline overlap its neighbours more, and what to report about a whole layer.
 * Outlines come in as plain node arrays; polygon_of cuts each with rings_of_keyhole and builds one
 * GEOS polygon from the rings, shell first. mend_outline asks outline_is_valid again after each
 * node it drops, while the two layer checks keep their polygons for the length of the call.
 * Geometry is freed through the context that made it, so a context must be declared before the
 * pointers that use it.
 */
#include "topology/rings.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "topology/keyhole.h"
#include "topology/node_bounds.h"
#include "topology/simple_ring.h"

namespace kestran::topology {

namespace {

// With both handlers silent, a GEOS failure shows only in what a call returns, a null pointer or
// an unexpected code, so the callers test those.
void ignore_message(const char*, void*) {}

// One GEOS context per call: no state shared between callers.
class geos_context {
public:
    geos_context() : handle_(GEOS_init_r()) {
        GEOSContext_setErrorMessageHandler_r(handle_, ignore_message, nullptr);
        GEOSContext_setNoticeMessageHandler_r(handle_, ignore_message, nullptr);
    }
    ~geos_context() { GEOS_finish_r(handle_); }
    // A copy would finish the same handle a second time.
    geos_context(const geos_context&) = delete;
    geos_context& operator=(const geos_context&) = delete;
    GEOSContextHandle_t get() const { return handle_; }

private:
    GEOSContextHandle_t handle_;
};

// Carries the context because GEOS needs the handle to destroy a geometry; unique_ptr does not
// call it for null.
struct geometry_deleter {
    GEOSContextHandle_t context;
    void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(context, g); }
};
using geos_geometry = std::unique_ptr<GEOSGeometry, geometry_deleter>;

struct text_deleter {
    GEOSContextHandle_t context;
    void operator()(char* text) const { GEOSFree_r(context, text); }
};
using geos_text = std::unique_ptr<char, text_deleter>;

// The ring must not be empty, as the index is taken modulo its size. The caller owns the geometry
// returned.
GEOSGeometry* linear_ring_of(GEOSContextHandle_t context, const std::vector<node_value>& ring) {
    // One more than the nodes, since GEOS wants the first repeated at the end: A B C is written as
    // A B C A, i = 3 wrapping to 0.
    const auto count = static_cast<unsigned>(ring.size() + 1);
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, count, 2);
    if (sequence == nullptr) return nullptr;
    for (unsigned i = 0; i < count; ++i) {
        const node_value& node = ring[i % ring.size()];
        GEOSCoordSeq_setXY_r(context, sequence, i, node.x, node.y);
    }
    // GEOS takes over the sequence here, so it is not destroyed afterwards.
    return GEOSGeom_createLinearRing_r(context, sequence);
}

// The polygon of an outline: a keyhole becomes its shell with its holes.
geos_geometry polygon_of(const geos_context& geos, const std::vector<node_value>& outline) {
    const auto context = geos.get();
    const std::vector<std::vector<node_value>> rings = rings_of_keyhole(outline);
    GEOSGeometry* shell = linear_ring_of(context, rings[0]);
    if (shell == nullptr) return geos_geometry(nullptr, {context});
    std::vector<GEOSGeometry*> holes;
    for (std::size_t h = 1; h < rings.size(); ++h) {
        GEOSGeometry* hole = linear_ring_of(context, rings[h]);
        if (hole == nullptr) {
            // Until the polygon takes them over, the shell and the holes made so far are raw
            // pointers and must be freed by hand.
            GEOSGeom_destroy_r(context, shell);
            for (GEOSGeometry* made : holes) GEOSGeom_destroy_r(context, made);
            return geos_geometry(nullptr, {context});
        }
        holes.push_back(hole);
    }
    // The polygon takes over the shell and each hole, but not the array of pointers, which stays
    // with the vector.
    return geos_geometry(GEOSGeom_createPolygon_r(context, shell, holes.empty() ? nullptr : holes.data(),
                                                  static_cast<unsigned>(holes.size())),
                         {context});
}

}  // namespace

// Gives the places in `ring` of the nodes kept, in rising order, not the nodes themselves. The
// check comes before the first drop, so a valid ring returns whole, and most_dropped = 0 merely
// tests it. With 5 nodes and most_dropped = 2, the rings tried have 5, 4 and 3 nodes.
std::optional<std::vector<std::size_t>> mend_outline(const std::vector<node_value>& ring, std::size_t most_dropped) {
    std::vector<std::size_t> kept(ring.size());
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = i;
    const auto nodes_of_kept = [&] {
        std::vector<node_value> nodes;
        nodes.reserve(kept.size());
        for (const std::size_t i : kept) nodes.push_back(ring[i]);
        return nodes;
    };
    for (std::size_t dropped = 0;; ++dropped) {
        if (outline_is_valid(nodes_of_kept())) return kept;
        // Three nodes are the fewest a ring can have, so the search ends there even with drops
        // left.
        if (dropped == most_dropped || kept.size() <= 3) return std::nullopt;
        // The node whose triangle with its neighbours is smallest goes.
        std::size_t least = 0;
        double least_area = -1;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const node_value& a = ring[kept[(i + kept.size() - 1) % kept.size()]];
            const node_value& b = ring[kept[i]];
            const node_value& c = ring[kept[(i + 1) % kept.size()]];
            // Twice the triangle's area, which orders the nodes just as well: (0,0), (1,1), (2,0)
            // gives 2. A node equal to a neighbour, or the tip of a spike whose neighbours
            // coincide, gives 0 and so goes early.
            const double area = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
            // -1 stands for nothing measured yet; on a tie the earlier node goes, which keeps the
            // result repeatable.
            if (least_area < 0 || area < least_area) {
                least_area = area;
                least = i;
            }
        }
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(least));
    }
}

bool outline_is_valid(const std::vector<node_value>& ring) {
    if (ring.size() < 3) return false;
    // A ring proven simple this way spares the GEOS context and the polygon.
    if (proven_simple(ring)) return true;
    const geos_context geos;
    const geos_geometry polygon = polygon_of(geos, ring);
    // GEOS answers 2 when the check itself fails; comparing with 1 counts that as not valid.
    return polygon && GEOSisValid_r(geos.get(), polygon.get()) == 1;
}

// The three arguments run in the same order, one entry per outline. An outline harms when its
// snapped form is not valid, or when it overlaps some neighbour more than its old form did.
std::vector<bool> snapping_harms(std::span<const std::vector<node_value>> before,
                                 std::span<const std::vector<node_value>> after, const std::vector<bool>& changed) {
    std::vector<bool> harms(after.size(), false);
    const geos_context geos;
    const auto context = geos.get();
    using box = node_bounds;
    const auto box_of = [](const std::vector<node_value>& ring) {
        box b;
        for (const node_value& n : ring) b.add(n);
        return b;
    };
    // The outlines as they stand after snapping, made for GEOS when needed.
    const auto current = [&](std::size_t j) -> const std::vector<node_value>& {
        // For an outline not marked as changed, the nodes are read from `before`.
        return changed[j] ? after[j] : before[j];
    };
    std::vector<box> boxes(after.size());
    for (std::size_t j = 0; j < after.size(); ++j) boxes[j] = box_of(current(j));
    std::vector<geos_geometry> shapes;
    shapes.reserve(after.size());
    for (std::size_t j = 0; j < after.size(); ++j) shapes.emplace_back(nullptr, geometry_deleter{context});
    const auto shape = [&](std::size_t j) -> const GEOSGeometry* {
        // Built on first use and kept, since an outline may be the neighbour of many others.
        if (!shapes[j]) shapes[j] = polygon_of(geos, current(j));
        return shapes[j].get();
    };
    // The area of a and b in common within the box.
    const auto overlap_within = [&](const GEOSGeometry* a, const GEOSGeometry* b, const box& within) {
        // Clipping both to the changed box first keeps the intersection small, however long the
        // outlines are.
        const geos_geometry clip_a(GEOSClipByRect_r(context, a, within.min_x, within.min_y, within.max_x, within.max_y),
                                   {context});
        const geos_geometry clip_b(GEOSClipByRect_r(context, b, within.min_x, within.min_y, within.max_x, within.max_y),
                                   {context});
        if (!clip_a || !clip_b) return 0.0;
        const geos_geometry both(GEOSIntersection_r(context, clip_a.get(), clip_b.get()), {context});
        double size = 0;
        if (!both || GEOSArea_r(context, both.get(), &size) != 1) return 0.0;
        return size;
    };
    using place = std::pair<double, double>;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (!changed[i]) continue;
        const GEOSGeometry* mine = shape(i);
        if (mine == nullptr || GEOSisValid_r(context, mine) != 1) {
            harms[i] = true;
            continue;
        }
        // Where the outline changed: its nodes that the other form lacks,
        // with their neighbours, so every edge that changed lies inside.
        box changes;
        // Adds to the box the nodes of `ring` missing from `other`, by exact coordinates. It runs
        // both ways because a node moved from (10,0) to (10,1) is missing from each form in turn,
        // while a node put into an edge is missing from the old form alone.
        const auto mark = [&](const std::vector<node_value>& ring, const std::vector<node_value>& other) {
            std::vector<place> others;
            others.reserve(other.size());
            for (const node_value& n : other) others.emplace_back(n.x, n.y);
            std::sort(others.begin(), others.end());
            for (std::size_t k = 0; k < ring.size(); ++k) {
                if (std::binary_search(others.begin(), others.end(), place(ring[k].x, ring[k].y))) continue;
                changes.add(ring[(k + ring.size() - 1) % ring.size()]);
                changes.add(ring[k]);
                changes.add(ring[(k + 1) % ring.size()]);
            }
        };
        mark(after[i], before[i]);
        mark(before[i], after[i]);
        if (!changes.any) continue;
        const geos_geometry old_mine = polygon_of(geos, before[i]);
        if (!old_mine) continue;
        const double width = boxes[i].width();
        // Only what the area sums of GEOS get wrong passes: an overlap of
        // 1E-12 of the outline's width squared, rounded to the stored
        // decimals later, grows to a sliver a map shows.
        const double noise = width * width * 1e-18;
        for (std::size_t j = 0; j < after.size() && !harms[i]; ++j) {
            // Outside the box of changes the outline runs as before, so a neighbour that does not
            // reach it cannot have gained overlap.
            if (j == i || !boxes[j].meets(changes)) continue;
            const GEOSGeometry* theirs = shape(j);
            if (theirs == nullptr) continue;
            // The neighbour is taken in its current form on both sides, so the difference comes
            // from this outline's own change. An overlap that was there already is not held
            // against it: 5 before and 5 after passes.
            harms[i] = overlap_within(mine, theirs, changes) > overlap_within(old_mine.get(), theirs, changes) + noise;
        }
    }
    return harms;
}

// Reports each unsound outline once, then compares the sound ones in pairs. Areas are numbered
// from 1 by their place in `outlines`; an empty entry is skipped but keeps its number, so messages
// still match the caller's order.
std::vector<std::string> outline_problems(const std::vector<std::optional<std::vector<node_value>>>& outlines) {
    std::vector<std::string> problems;
    const geos_context geos;
    const auto context = geos.get();
    const auto number = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", value);
        return std::string(text);
    };
    struct sound_outline {
        // The area's number as used in the messages, not its size.
        std::size_t area;
        geos_geometry polygon;
        node_bounds bounds;
    };
    std::vector<sound_outline> sound;
    for (std::size_t k = 0; k < outlines.size(); ++k) {
        if (!outlines[k]) continue;
        const std::vector<node_value>& ring = *outlines[k];
        const std::string area = "area " + std::to_string(k + 1);
        std::vector<std::pair<double, double>> distinct;
        distinct.reserve(ring.size());
        for (const node_value& n : ring) distinct.emplace_back(n.x, n.y);
        // unique removes equal neighbours only, so the nodes are sorted first: A B A B counts as
        // 2.
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        if (distinct.size() < 3) {
            problems.push_back(area + ": its outline has " + std::to_string(distinct.size()) +
                               " distinct nodes, fewer than 3");
            continue;
        }
        geos_geometry polygon = polygon_of(geos, ring);
        if (!polygon) continue;
        char* reason = nullptr;
        GEOSGeometry* location = nullptr;
        const bool valid = GEOSisValidDetail_r(context, polygon.get(), 0, &reason, &location) == 1;
        // GEOS hands over both the reason and the location; they are held before the branches
        // below so that each way out frees them.
        const geos_text reason_held(reason, {context});
        const geos_geometry location_held(location, {context});
        if (!valid) {
            std::string where;
            double x = 0, y = 0;
            if (location != nullptr && GEOSGeomGetX_r(context, location, &x) == 1 &&
                GEOSGeomGetY_r(context, location, &y) == 1)
                where = " near " + number(x) + " " + number(y);
            // Tells a collapsed outline from a crossing one: (0,0), (1,0), (2,0) has three
            // distinct nodes yet encloses nothing.
            const bool area_zero = [&] {
                double size = 0;
                return GEOSArea_r(context, polygon.get(), &size) == 1 && size == 0;
            }();
            problems.push_back(area + ": its outline " +
                               (area_zero ? "encloses no area" : "crosses or touches itself") + where);
            continue;
        }
        sound_outline s{k + 1, std::move(polygon), {}};
        for (const node_value& n : ring) s.bounds.add(n);
        sound.push_back(std::move(s));
    }
    // Overlaps between valid outlines whose boxes meet.
    for (std::size_t i = 0; i < sound.size(); ++i)
        for (std::size_t j = i + 1; j < sound.size(); ++j) {
            const sound_outline& a = sound[i];
            const sound_outline& b = sound[j];
            if (!a.bounds.meets(b.bounds)) continue;
            // The pattern asks that the interiors meet, so neighbours sharing just a border or a
            // corner are passed over before the costlier intersection.
            if (GEOSRelatePattern_r(context, a.polygon.get(), b.polygon.get(), "T********") != 1) continue;
            const geos_geometry both(GEOSIntersection_r(context, a.polygon.get(), b.polygon.get()), {context});
            double size = 0;
            // Written as !(size > 0) so that a NaN is dropped along with zero.
            if (!both || GEOSArea_r(context, both.get(), &size) != 1 || !(size > 0)) continue;
            problems.push_back("areas " + std::to_string(a.area) + " and " + std::to_string(b.area) + " overlap by " +
                               number(size) + " square units");
        }
    return problems;
}

}  // namespace kestran::topology

/*
 * Cuts closed outlines down to a node limit, and tests or mends their validity, through GEOS.
 * polygon_of builds a GEOS polygon from a ring and ring_of reads one back, so the closing repeat
 * of the first node exists only on the GEOS side. simplify_outline searches for a tolerance by
 * simplifying one polygon again and again, while mend_outline drops nodes one at a time and asks
 * outline_is_valid before each drop.
 */
#include "gis/simplify.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kestran::gis {

namespace {

// Swallows GEOS's messages; failures are seen here through null results and return codes instead.
void ignore_message(const char*, void*) {}

// One GEOS context per call: no state shared between callers.
class geos_context {
public:
    geos_context() : handle_(GEOS_init_r()) {
        GEOSContext_setErrorMessageHandler_r(handle_, ignore_message, nullptr);
        GEOSContext_setNoticeMessageHandler_r(handle_, ignore_message, nullptr);
    }
    ~geos_context() { GEOS_finish_r(handle_); }
    geos_context(const geos_context&) = delete;
    geos_context& operator=(const geos_context&) = delete;
    GEOSContextHandle_t get() const { return handle_; }

private:
    GEOSContextHandle_t handle_;
};

// Holds the bare context handle that the destroy call needs, so a geos_context must be declared
// before the geometries made with it and outlive them.
struct geometry_deleter {
    GEOSContextHandle_t context;
    void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(context, g); }
};
using geos_geometry = std::unique_ptr<GEOSGeometry, geometry_deleter>;

// `ring` must not be empty, since the index is taken modulo its size. The ring takes over the
// sequence and the polygon takes over the shell, so neither is freed here.
geos_geometry polygon_of(const geos_context& geos, const std::vector<node_value>& ring) {
    const auto context = geos.get();
    const auto count = static_cast<unsigned>(ring.size() + 1);
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, count, 2);
    if (sequence == nullptr) return geos_geometry(nullptr, {context});
    // The modulo brings the first node back as the last: 4 nodes give a count of 5, and i = 4
    // reads ring[0].
    for (unsigned i = 0; i < count; ++i) {
        const node_value& node = ring[i % ring.size()];
        GEOSCoordSeq_setXY_r(context, sequence, i, node.x, node.y);
    }
    GEOSGeometry* shell = GEOSGeom_createLinearRing_r(context, sequence);
    if (shell == nullptr) return geos_geometry(nullptr, {context});
    return geos_geometry(GEOSGeom_createPolygon_r(context, shell, nullptr, 0), {context});
}

// The nodes of a polygon's exterior ring, without the closing repeat.
std::optional<std::vector<node_value>> ring_of(const geos_context& geos, const GEOSGeometry* polygon) {
    const auto context = geos.get();
    const GEOSGeometry* shell = GEOSGetExteriorRing_r(context, polygon);
    if (shell == nullptr) return std::nullopt;
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context, shell);
    unsigned size = 0;
    // A closed triangle has 4 entries, its first node repeated, so fewer make no outline; an empty
    // shell ends here too, before size - 1 could wrap.
    if (sequence == nullptr || GEOSCoordSeq_getSize_r(context, sequence, &size) == 0 || size < 4) return std::nullopt;
    std::vector<node_value> nodes(size - 1);
    for (unsigned i = 0; i + 1 < size; ++i) GEOSCoordSeq_getXY_r(context, sequence, i, &nodes[i].x, &nodes[i].y);
    return nodes;
}

}  // namespace

std::optional<std::vector<node_value>> simplify_outline(const std::vector<node_value>& ring, std::size_t limit) {
    // A ring already within the limit comes back as it is, without passing through GEOS.
    if (ring.size() <= limit) return ring;
    if (limit < 3 || ring.size() < 3) return std::nullopt;
    const geos_context geos;
    const auto context = geos.get();
    const geos_geometry polygon = polygon_of(geos, ring);
    if (!polygon) return std::nullopt;

    // Each attempt starts from the original polygon, so the result depends on its tolerance alone
    // and not on earlier attempts.
    const auto attempt = [&](double tolerance) -> std::optional<std::vector<node_value>> {
        const geos_geometry simplified(GEOSTopologyPreserveSimplify_r(context, polygon.get(), tolerance), {context});
        if (!simplified || GEOSGeomTypeId_r(context, simplified.get()) != GEOS_POLYGON) return std::nullopt;
        return ring_of(geos, simplified.get());
    };

    double low_x = ring[0].x, high_x = ring[0].x, low_y = ring[0].y, high_y = ring[0].y;
    for (const node_value& node : ring) {
        low_x = std::min(low_x, node.x);
        high_x = std::max(high_x, node.x);
        low_y = std::min(low_y, node.y);
        high_y = std::max(high_y, node.y);
    }
    // The longer side of the bounding box is the first tolerance tried. Nodes that all lie on one
    // point have no extent to search, and the negated test also turns away a NaN.
    double high = std::max(high_x - low_x, high_y - low_y);
    if (!(high > 0)) return std::nullopt;
    std::optional<std::vector<node_value>> best = attempt(high);
    // Doubles at most 8 times, up to 256 times the extent, until an attempt fits.
    for (int widen = 0; widen < 8 && (!best || best->size() > limit); ++widen) best = attempt(high *= 2);
    if (!best || best->size() > limit) return std::nullopt;
    // Below `low` the outline keeps too many nodes, at `high` it fits.
    double low = 0;
    // From high = 100 the first middle is 50: if it fits, 25 comes next, otherwise 75. `best` is
    // always the outline found at `high`, so it fits the limit whenever the loop stops.
    for (int step = 0; step < 60 && high - low > high * 1e-12; ++step) {
        const double middle = low + (high - low) / 2;
        std::optional<std::vector<node_value>> nodes = attempt(middle);
        if (nodes && nodes->size() <= limit) {
            high = middle;
            best = std::move(nodes);
        } else {
            // A failed attempt counts as one with too many nodes and also raises `low`.
            low = middle;
        }
    }
    return best;
}

std::optional<std::vector<std::size_t>> mend_outline(const std::vector<node_value>& ring, std::size_t most_dropped) {
    // Positions in `ring` are kept rather than nodes, so that the caller can tell which nodes
    // stayed.
    std::vector<std::size_t> kept(ring.size());
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = i;
    const auto nodes_of_kept = [&] {
        std::vector<node_value> nodes;
        nodes.reserve(kept.size());
        for (const std::size_t i : kept) nodes.push_back(ring[i]);
        return nodes;
    };
    // The test comes before the drop: a valid ring keeps all its indices, and with most_dropped =
    // 2 the outline is tested after 0, 1 and 2 drops.
    for (std::size_t dropped = 0;; ++dropped) {
        if (outline_is_valid(nodes_of_kept())) return kept;
        if (dropped == most_dropped || kept.size() <= 3) return std::nullopt;
        // The node whose triangle with its neighbours is smallest goes.
        std::size_t least = 0;
        // No area is negative, so -1 marks that none has been measured; on a tie the earlier node
        // goes.
        double least_area = -1;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            // The size is added before 1 is taken away so that i = 0 does not wrap below zero:
            // with 5 kept, (0 + 5 - 1) % 5 gives 4, the last node.
            const node_value& a = ring[kept[(i + kept.size() - 1) % kept.size()]];
            const node_value& b = ring[kept[i]];
            const node_value& c = ring[kept[(i + 1) % kept.size()]];
            // Twice the triangle's area, which orders the nodes just as well: (0,0), (4,0), (4,3)
            // give 12 for an area of 6. A spike that runs back along itself gives 0 and goes
            // first.
            const double area = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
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
    const geos_context geos;
    const geos_geometry polygon = polygon_of(geos, ring);
    // GEOS answers 2 when the check itself fails, so only 1 counts as valid; a polygon that could
    // not be built is not valid either.
    return polygon && GEOSisValid_r(geos.get(), polygon.get()) == 1;
}

}  // namespace kestran::gis

// The coverage geometry: outlines as plain arrays of nodes, their arcs,
// junctions, snapping, simplification and ring checks. It knows no GIS
// format, no database file and no terminal; it uses core and GEOS only, and
// gis uses it.
#pragma once

#include <cstddef>

namespace kestran::topology {

// One node of an outline, in map units.
struct node_value {
    double x = 0;
    double y = 0;
};

// The area a closed ring of nodes (without the closing repeat) encloses,
// positive where it runs anticlockwise (the shoelace sum); any nodes with x
// and y.
template <typename Nodes>
double signed_area(const Nodes& ring) {
    double twice = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % ring.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

}  // namespace kestran::topology

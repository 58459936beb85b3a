// The coverage geometry: outlines as plain arrays of nodes, their arcs,
// junctions, snapping, simplification and ring checks. It knows no GIS
// format, no database file and no terminal; it uses core and GEOS only, and
// gis uses it.
#pragma once

namespace kestran::topology {

// One node of an outline, in map units.
struct node_value {
    double x = 0;
    double y = 0;
};

}  // namespace kestran::topology

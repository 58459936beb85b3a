// What an import takes from a feature and its layer before it makes areas:
// the polygons of a feature's geometry, wherever they stand in it (itself,
// a multipolygon's parts, the members of a geometry collection at any
// depth, curves made lines), made valid first when GEOS finds them invalid
// (a ring that crosses itself, a zero-area ring), and the Shapefile whose
// table (.dbf) counts other records than its shapes (.shp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gis/gdal_support.h"

namespace kestran::gis {

struct shape_polygons {
    geometry_ptr geometry;               // owns what `polygons` points into
    std::vector<OGRGeometryH> polygons;  // not empty, in the order they stand
    bool made_valid = false;             // the geometry was invalid; these are its GEOS make-valid form
};

// The polygons of `shape` (reprojected first when `reprojection` is given);
// `polygons` empty when it has none, or none with any area once made valid.
// Nothing when the reprojection fails.
std::optional<shape_polygons> polygons_of(OGRGeometryH shape, OGRCoordinateTransformationH reprojection);

// A Shapefile layer whose table counts `records` rows for its `shapes`
// shapes: GDAL reads only the shapes that have a row.
struct table_mismatch {
    std::string table;  // the .dbf
    long long records = 0;
    long long shapes = 0;
};

// The mismatch of a layer of a Shapefile data set, when it has one.
std::optional<table_mismatch> shapefile_table_mismatch(GDALDatasetH dataset, OGRLayerH layer);

}  // namespace kestran::gis

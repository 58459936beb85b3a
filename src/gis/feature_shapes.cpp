/*
 * Turns a feature's geometry into a flat list of polygons and, separately, compares a Shapefile
 * layer's feature count with the record count in its .dbf header. A geometry is copied with curves
 * made lines, reprojected if asked, has its rings closed and is then checked for validity; a
 * single ring proven simple skips GEOS. Polygons are gathered last, as handles borrowed from the
 * geometry returned beside them.
 */
#include "gis/feature_shapes.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include <cpl_error.h>

#include "topology/simple_ring.h"

namespace kestran::gis {

namespace {

// Walks nested collections depth first, so polygons keep their order. The handles pushed still
// belong to `g` and die with it.
void collect_polygons(OGRGeometryH g, std::vector<OGRGeometryH>& polygons) {
    if (g == nullptr || OGR_G_IsEmpty(g)) return;
    switch (wkbFlatten(OGR_G_GetGeometryType(g))) {
    case wkbPolygon:
        if (OGR_G_GetGeometryCount(g) > 0) polygons.push_back(g);
        return;
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) collect_polygons(OGR_G_GetGeometryRef(g, i), polygons);
        return;
    default: return;  // points and lines have no outline
    }
}

// Whether the geometry is one polygon of one ring that is proven simple,
// and so valid without asking GEOS.
bool plainly_simple(OGRGeometryH g) {
    if (wkbFlatten(OGR_G_GetGeometryType(g)) != wkbPolygon || OGR_G_GetGeometryCount(g) != 1) return false;
    OGRGeometryH ring = OGR_G_GetGeometryRef(g, 0);
    const int count = OGR_G_GetPointCount(ring);
    // A closed triangle already takes 4 points, its first one repeated at the end.
    if (count < 4) return false;
    std::vector<topology::node_value> nodes(static_cast<std::size_t>(count));
    // The stride of one node lets GDAL write x and y straight into the vector's elements.
    OGR_G_GetPoints(ring, &nodes[0].x, sizeof(topology::node_value), &nodes[0].y, sizeof(topology::node_value), nullptr,
                    0);
    const topology::node_value& first = nodes.front();
    if (nodes.back().x != first.x || nodes.back().y != first.y) return false;
    // The closing point repeats the first, so the ring is tested without it: 5 points of a square
    // become 4 nodes.
    nodes.pop_back();
    return topology::proven_simple(nodes);
}

}  // namespace

std::optional<shape_polygons> polygons_of(OGRGeometryH shape, OGRCoordinateTransformationH reprojection) {
    shape_polygons found;
    // This is a new geometry, so the steps below can change it in place and leave the caller's
    // `shape` alone.
    found.geometry.reset(OGR_G_GetLinearGeometry(shape, 0, nullptr));
    if (!found.geometry) return found;
    if (reprojection != nullptr && OGR_G_Transform(found.geometry.get(), reprojection) != OGRERR_NONE)
        return std::nullopt;
    // A ring left open (GeoJSON allows it in practice) is closed first; GEOS
    // says why a geometry is invalid on GDAL's error channel, which is not
    // the import's failure.
    OGR_G_CloseRings(found.geometry.get());
    if (plainly_simple(found.geometry.get())) {
        collect_polygons(found.geometry.get(), found.polygons);
        return found;
    }
    {
        const quiet_gdal quiet;
        if (OGR_G_IsValid(found.geometry.get()) == 0) {
            if (geometry_ptr valid{OGR_G_MakeValid(found.geometry.get())}) {
                found.geometry = std::move(valid);
                found.made_valid = true;
            }
        }
    }
    // Collected only now, since handles taken before the replacement above would point into a
    // freed geometry.
    collect_polygons(found.geometry.get(), found.polygons);
    return found;
}

std::optional<table_mismatch> shapefile_table_mismatch(GDALDatasetH dataset, OGRLayerH layer) {
    GDALDriverH driver = GDALGetDatasetDriver(dataset);
    if (driver == nullptr || std::string_view(GDALGetDriverShortName(driver)) != "ESRI Shapefile") return std::nullopt;
    const std::string layer_name = OGR_L_GetName(layer);
    std::string table;
    char** files = GDALGetFileList(dataset);
    for (char** f = files; f != nullptr && *f != nullptr; ++f) {
        const std::filesystem::path file(*f);
        std::string extension = file.extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".dbf" && file.stem().string() == layer_name) table = file.string();
    }
    CSLDestroy(files);
    if (table.empty()) return std::nullopt;
    // A dBASE header: the record count as four bytes, least significant first, from byte 4.
    std::array<unsigned char, 8> header{};
    // With O_NONBLOCK, opening a FIFO returns without waiting for a writer; pread then fails on it
    // and no mismatch is reported.
    const int fd = ::open(table.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const ssize_t got = ::pread(fd, header.data(), header.size(), 0);
    ::close(fd);
    if (got != static_cast<ssize_t>(header.size())) return std::nullopt;
    // Bytes 44, 1, 0, 0 give 44 + 256 = 300. Widening before the shift keeps a top byte of 128 or
    // more from turning the count negative.
    const long long records = static_cast<long long>(header[4]) | static_cast<long long>(header[5]) << 8 |
                              static_cast<long long>(header[6]) << 16 | static_cast<long long>(header[7]) << 24;
    const long long shapes = OGR_L_GetFeatureCount(layer, TRUE);
    if (shapes < 0 || shapes == records) return std::nullopt;
    return table_mismatch{table, records, shapes};
}

}  // namespace kestran::gis

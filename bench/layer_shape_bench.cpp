// How close an imported layer stays to its source, beside mapshaper at the
// same per-ring budget: each run once (the figures are not times). For the
// import and for mapshaper (Visvalingam keeping every shape, at the largest
// share of nodes at which every ring fits the budget): the share of the
// source's area left uncovered, the mean and the largest area error of a
// feature (the area of the symmetric difference with the source feature, as a
// share of the source feature's area), and the largest distance of a node
// of the source feature from the outline kept of it, as a share of the
// layer's width. The source is each feature's largest part, with its holes:
// what the import keeps, and what mapshaper is given.
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <geos_c.h>
#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/disk.h"
#include "db/record_file.h"
#include "gis/gdal_support.h"
#include "gis/gis.h"
#include "mapshaper_peer.h"
#include "support/debian_package.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

const std::string download_folder = std::string(KESTRAN_BINARY_DIR) + "/debian";

void quiet(const char*, void*) {}

struct geos_deleter {
    GEOSContextHandle_t context;
    void operator()(GEOSGeometry* g) const {
        if (g != nullptr) GEOSGeom_destroy_r(context, g);
    }
};
using geos_ptr = std::unique_ptr<GEOSGeometry, geos_deleter>;

// Every feature of the first layer at `path` as a valid GEOS geometry, in order.
std::vector<geos_ptr> features_of(GEOSContextHandle_t g, const std::string& path) {
    std::vector<geos_ptr> out;
    const gis::dataset_ptr dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!dataset) return out;
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    for (gis::feature_ptr f(OGR_L_GetNextFeature(layer)); f; f.reset(OGR_L_GetNextFeature(layer))) {
        OGRGeometryH shape = OGR_F_GetGeometryRef(f.get());
        geos_ptr made(nullptr, {g});
        if (shape != nullptr) {
            std::vector<unsigned char> wkb(static_cast<std::size_t>(OGR_G_WkbSize(shape)));
            OGR_G_ExportToWkb(shape, wkbNDR, wkb.data());
            geos_ptr read(GEOSGeomFromWKB_buf_r(g, wkb.data(), wkb.size()), {g});
            if (read) made.reset(GEOSMakeValid_r(g, read.get()));
        }
        out.push_back(std::move(made));
    }
    return out;
}

double area_of(GEOSContextHandle_t g, const GEOSGeometry* shape) {
    double size = 0;
    return shape != nullptr && GEOSArea_r(g, shape, &size) == 1 ? size : 0;
}

geos_ptr union_of(GEOSContextHandle_t g, const std::vector<geos_ptr>& shapes) {
    std::vector<GEOSGeometry*> clones;
    for (const geos_ptr& s : shapes)
        if (s) clones.push_back(GEOSGeom_clone_r(g, s.get()));
    geos_ptr all(
        GEOSGeom_createCollection_r(g, GEOS_GEOMETRYCOLLECTION, clones.data(), static_cast<unsigned>(clones.size())),
        {g});
    return geos_ptr(GEOSUnaryUnion_r(g, all.get()), {g});
}

struct shape_figures {
    double uncovered = 0, mean_error = 0, largest_error = 0, farthest_node = 0;
    std::size_t farthest_feature = 0, largest_error_feature = 0;
    double farthest_x = 0, farthest_y = 0;
};

shape_figures compare(const std::string& source_path, const std::string& result_path) {
    GEOSContextHandle_t g = GEOS_init_r();
    GEOSContext_setErrorMessageHandler_r(g, quiet, nullptr);
    GEOSContext_setNoticeMessageHandler_r(g, quiet, nullptr);
    shape_figures f;
    {
        const std::vector<geos_ptr> source = features_of(g, source_path), result = features_of(g, result_path);
        const geos_ptr all_source = union_of(g, source), all_result = union_of(g, result);
        const geos_ptr covered(GEOSIntersection_r(g, all_source.get(), all_result.get()), {g});
        const double source_area = area_of(g, all_source.get());
        f.uncovered = source_area > 0 ? 1 - area_of(g, covered.get()) / source_area : 0;
        double minx = 0, miny = 0, maxx = 0, maxy = 0;
        GEOSGeom_getXMin_r(g, all_source.get(), &minx);
        GEOSGeom_getYMin_r(g, all_source.get(), &miny);
        GEOSGeom_getXMax_r(g, all_source.get(), &maxx);
        GEOSGeom_getYMax_r(g, all_source.get(), &maxy);
        const double width = std::max(maxx - minx, maxy - miny);
        std::size_t counted = 0;
        for (std::size_t i = 0; i < source.size() && i < result.size(); ++i) {
            if (!source[i] || !result[i]) continue;
            const geos_ptr apart(GEOSSymDifference_r(g, source[i].get(), result[i].get()), {g});
            const double error = area_of(g, apart.get()) / std::max(area_of(g, source[i].get()), 1e-300);
            f.mean_error += error;
            if (error > f.largest_error) {
                f.largest_error = error;
                f.largest_error_feature = i;
            }
            ++counted;
            // Each node of the source from the outline kept of it.
            const geos_ptr outline(GEOSBoundary_r(g, result[i].get()), {g});
            const GEOSPreparedGeometry* prepared = GEOSPrepare_r(g, outline.get());
            geos_ptr nodes(GEOSGeom_extractUniquePoints_r(g, source[i].get()), {g});
            for (int n = 0; prepared && nodes && n < GEOSGetNumGeometries_r(g, nodes.get()); ++n) {
                double distance = 0;
                const GEOSGeometry* node = GEOSGetGeometryN_r(g, nodes.get(), n);
                if (GEOSPreparedDistance_r(g, prepared, node, &distance) == 1 && distance / width > f.farthest_node) {
                    f.farthest_node = distance / width;
                    f.farthest_feature = i;
                    GEOSGeomGetX_r(g, node, &f.farthest_x);
                    GEOSGeomGetY_r(g, node, &f.farthest_y);
                }
            }
            if (prepared) GEOSPreparedGeom_destroy_r(g, prepared);
        }
        if (counted > 0) f.mean_error /= static_cast<double>(counted);
    }
    GEOS_finish_r(g);
    return f;
}

void put_figures(benchmark::State& state, const std::string& prefix, const shape_figures& f) {
    state.counters[prefix + "uncovered_pct"] = f.uncovered * 100;
    state.counters[prefix + "mean_error_pct"] = f.mean_error * 100;
    state.counters[prefix + "max_error_pct"] = f.largest_error * 100;
    state.counters[prefix + "max_node_pct"] = f.farthest_node * 100;
    // For a study of a figure: which feature (numbered from 0, as ogrinfo's
    // -fid) and node give it.
    if (std::getenv("KESTRAN_SHAPE_WORST") != nullptr)
        std::fprintf(stderr, "%sfarthest node: feature %zu at (%.6f, %.6f); largest area error: feature %zu\n",
                     prefix.c_str(), f.farthest_feature, f.farthest_x, f.farthest_y, f.largest_error_feature);
}

int run_command(const std::string& command, const std::vector<std::string>& args, const std::string& where) {
    posix_disk disk;
    drive_map drives;
    drives.current = where;
    record_files files(disk, drives);
    std::ostringstream out, err;
    gis::context c{files, out, err, false};
    if (command == "import") return gis::run_import(args, c);
    return gis::run_export(args, c);
}

// The layer `fetch` gives, imported at `budget` nodes and exported again,
// and simplified by mapshaper at the same per-ring budget, both against the
// source.
void shape_of_layer(benchmark::State& state, std::string (*fetch)(const std::string&, std::string&),
                    const std::string& name_field, int budget) {
    const gis::gdal_session gdal;
    std::string why_not;
    const std::string fetched = fetch(download_folder, why_not);
    if (fetched.empty()) {
        state.SkipWithError(why_not.c_str());
        return;
    }
    scratch_folder folder;
    const std::string where = folder.path.string();
    // The source as a shapefile of its own, which mapshaper reads: each
    // feature's largest part, named.
    const std::string source = where + "/source.shp";
    {
        const gis::dataset_ptr in(GDALOpenEx(fetched.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        OGRLayerH from = GDALDatasetGetLayer(in.get(), 0);
        const gis::dataset_ptr out(
            GDALCreate(GDALGetDriverByName("ESRI Shapefile"), source.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        OGRLayerH to = GDALDatasetCreateLayer(out.get(), "source", OGR_L_GetSpatialRef(from), wkbPolygon, nullptr);
        const gis::field_ptr field(OGR_Fld_Create(name_field.c_str(), OFTString));
        OGR_L_CreateField(to, field.get(), TRUE);
        const int name_at = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(from), name_field.c_str());
        for (gis::feature_ptr f(OGR_L_GetNextFeature(from)); f; f.reset(OGR_L_GetNextFeature(from))) {
            OGRGeometryH shape = OGR_F_GetGeometryRef(f.get());
            if (shape == nullptr) continue;
            OGRGeometryH largest = shape;
            if (wkbFlatten(OGR_G_GetGeometryType(shape)) == wkbMultiPolygon) {
                largest = nullptr;
                for (int i = 0; i < OGR_G_GetGeometryCount(shape); ++i)
                    if (largest == nullptr || OGR_G_Area(OGR_G_GetGeometryRef(shape, i)) > OGR_G_Area(largest))
                        largest = OGR_G_GetGeometryRef(shape, i);
            }
            const gis::feature_ptr made(OGR_F_Create(OGR_L_GetLayerDefn(to)));
            OGR_F_SetFieldString(made.get(), 0, OGR_F_GetFieldAsString(f.get(), name_at));
            OGR_F_SetGeometry(made.get(), largest);
            if (OGR_L_CreateFeature(to, made.get()) != OGRERR_NONE) {
                state.SkipWithError("the source could not be written as a shapefile");
                return;
            }
        }
    }
    for (auto _ : state) {
        const std::vector<std::string> import_args{source,         "--database", "MAP.",        "--replace",
                                                   "--name-field", name_field,   "--max-nodes", std::to_string(budget)};
        if (run_command("import", import_args, where) != 0 ||
            run_command("export", {where + "/ours.shp", "--overwrite"}, where) != 0) {
            state.SkipWithError("the import or the export failed");
            return;
        }
    }
    put_figures(state, "", compare(source, where + "/ours.shp"));
    const std::string program = mapshaper_program(why_not);
    if (program.empty()) {
        state.SetLabel(why_not);
        return;
    }
    const std::string peer = where + "/peer.shp";
    mapshaper_fitting_share(program, source, static_cast<std::size_t>(budget), peer);
    put_figures(state, "peer_", compare(source, peer));
    // The source, the database and both outputs kept for a look, each file
    // named after the layer's name field and budget.
    if (const char* keep = std::getenv("KESTRAN_SHAPE_KEEP")) {
        std::filesystem::create_directories(keep);
        for (const auto& e : std::filesystem::directory_iterator(where))
            if (e.is_regular_file())
                std::filesystem::copy_file(
                    e.path(),
                    std::string(keep) + "/" + name_field + std::to_string(budget) + "_" + e.path().filename().string(),
                    std::filesystem::copy_options::overwrite_existing);
    }
}

void shape_of_natural_earth_at_72(benchmark::State& state) {
    shape_of_layer(state, natural_earth_countries, "name", 72);
}
void shape_of_new_york_boroughs_at_72(benchmark::State& state) {
    shape_of_layer(state, new_york_boroughs, "BoroName", 72);
}
void shape_of_north_carolina_at_20(benchmark::State& state) {
    shape_of_layer(state, north_carolina_counties, "NAME", 20);
}
void shape_of_olinda_sectors_at_16(benchmark::State& state) { shape_of_layer(state, olinda_sectors, "CD_GEOCODI", 16); }

void shape_of_ny8_tracts_at_72(benchmark::State& state) {
    shape_of_layer(
        state,
        [](const std::string& folder, std::string& why_not) { return spdata_layer(folder, "NY8_utm18.shp", why_not); },
        "AREAKEY", 72);
}
void shape_of_boston_tracts_at_12(benchmark::State& state) {
    shape_of_layer(
        state,
        [](const std::string& folder, std::string& why_not) {
            return spdata_layer(folder, "boston_tracts.shp", why_not);
        },
        "poltract", 12);
}

BENCHMARK(shape_of_natural_earth_at_72)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(shape_of_new_york_boroughs_at_72)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(shape_of_north_carolina_at_20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(shape_of_olinda_sectors_at_16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(shape_of_ny8_tracts_at_72)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(shape_of_boston_tracts_at_12)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestran

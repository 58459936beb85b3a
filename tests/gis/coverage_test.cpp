// Real boundary layers whose neighbours meet along shared borders: after
// import the areas still meet, with no overlap and no crack that the layer
// itself lacks, at the default node budget and at a tight one.
#include <gdal_utils.h>
#include <geos_c.h>
#include <ogr_api.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "gis/database.h"
#include "gis/number_text.h"
#include "gis_fixture.h"
#include "topology/keyhole.h"
#include "topology/rings.h"

namespace kestran::testing {
namespace {

void ignore_geos_message(const char*, void*) {}

// GEOS for the measurements: a context and geometries it frees.
class geos {
public:
    geos() : context_(GEOS_init_r()) {
        GEOSContext_setErrorMessageHandler_r(context_, ignore_geos_message, nullptr);
        GEOSContext_setNoticeMessageHandler_r(context_, ignore_geos_message, nullptr);
    }
    ~geos() { GEOS_finish_r(context_); }
    geos(const geos&) = delete;
    geos& operator=(const geos&) = delete;

    struct deleter {
        GEOSContextHandle_t context;
        void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(context, g); }
    };
    using geometry = std::unique_ptr<GEOSGeometry, deleter>;

    geometry own(GEOSGeometry* g) const { return geometry(g, {context_}); }
    GEOSContextHandle_t get() const { return context_; }

    geometry polygon(const std::vector<gis::node_value>& ring) const {
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context_, static_cast<unsigned>(ring.size() + 1), 2);
        for (std::size_t i = 0; i <= ring.size(); ++i)
            GEOSCoordSeq_setXY_r(context_, sequence, static_cast<unsigned>(i), ring[i % ring.size()].x,
                                 ring[i % ring.size()].y);
        return own(GEOSGeom_createPolygon_r(context_, GEOSGeom_createLinearRing_r(context_, sequence), nullptr, 0));
    }
    double area(const GEOSGeometry* g) const {
        double a = 0;
        GEOSArea_r(context_, g, &a);
        return a;
    }
    double overlap(const GEOSGeometry* a, const GEOSGeometry* b) const {
        if (GEOSIntersects_r(context_, a, b) != 1) return 0;
        const geometry both = own(GEOSIntersection_r(context_, a, b));
        return both ? area(both.get()) : 0;
    }
    // The union of polygons.
    geometry merged(const std::vector<geometry>& polygons) const {
        std::vector<GEOSGeometry*> clones;
        for (const geometry& p : polygons) clones.push_back(GEOSGeom_clone_r(context_, p.get()));
        const geometry all = own(GEOSGeom_createCollection_r(context_, GEOS_MULTIPOLYGON, clones.data(),
                                                             static_cast<unsigned>(clones.size())));
        return own(GEOSUnaryUnion_r(context_, all.get()));
    }

private:
    GEOSContextHandle_t context_;
};

std::vector<gis::node_value> ring_of(const stored_polygon& polygon) {
    std::vector<gis::node_value> ring;
    for (long long n = 1; n <= polygon.node_count.to_integer(); ++n)
        ring.push_back({gis::to_double(polygon.stored_x[static_cast<std::size_t>(n)]),
                        gis::to_double(polygon.stored_y[static_cast<std::size_t>(n)])});
    return ring;
}

// Each feature's largest part, its holes bridged in as keyholes as import
// does: what an import with the default --parts keeps of it.
std::vector<std::vector<gis::node_value>> kept_parts(const std::string& layer_path) {
    std::vector<std::vector<gis::node_value>> parts;
    const gis::dataset_ptr source(GDALOpenEx(layer_path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!source) return parts;
    OGRLayerH layer = GDALDatasetGetLayer(source.get(), 0);
    for (gis::feature_ptr f(OGR_L_GetNextFeature(layer)); f; f.reset(OGR_L_GetNextFeature(layer))) {
        OGRGeometryH shape = OGR_F_GetGeometryRef(f.get());
        OGRGeometryH largest = shape;
        if (wkbFlatten(OGR_G_GetGeometryType(shape)) == wkbMultiPolygon) {
            largest = nullptr;
            for (int i = 0; i < OGR_G_GetGeometryCount(shape); ++i) {
                OGRGeometryH part = OGR_G_GetGeometryRef(shape, i);
                if (largest == nullptr || OGR_G_Area(part) > OGR_G_Area(largest)) largest = part;
            }
        }
        std::vector<std::vector<gis::node_value>> rings;
        for (int r = 0; r < OGR_G_GetGeometryCount(largest); ++r) {
            OGRGeometryH each = OGR_G_GetGeometryRef(largest, r);
            std::vector<gis::node_value> ring;
            for (int i = 0; i + 1 < OGR_G_GetPointCount(each); ++i)
                ring.push_back({OGR_G_GetX(each, i), OGR_G_GetY(each, i)});
            rings.push_back(std::move(ring));
        }
        std::vector<bool> bridged;
        parts.push_back(topology::keyhole_of(rings[0], std::span(rings).subspan(1), bridged));
    }
    return parts;
}

struct coverage_figures {
    std::size_t areas = 0;
    std::size_t invalid = 0;       // outlines GEOS calls invalid
    std::size_t new_overlaps = 0;  // pairs of areas overlapping where their kept parts do not
    double new_overlap_area = 0;   // in all, beyond the kept parts' own overlap
    std::size_t new_holes = 0;     // holes of the union that the kept parts' union covers
    double new_hole_area = 0;
};

// Compares the database's outlines with the layer's kept parts. An overlap
// or hole counts when its area is above `least_area`.
coverage_figures compare(const gis::database_contents& db, const std::vector<std::vector<gis::node_value>>& source,
                         double least_area) {
    const geos g;
    coverage_figures figures;
    std::vector<geos::geometry> areas, kept;
    for (std::size_t k = 0; k < db.polygons.size(); ++k) {
        if (!db.polygons[k]) continue;
        const std::vector<gis::node_value> ring = ring_of(*db.polygons[k]);
        if (!topology::outline_is_valid(ring)) ++figures.invalid;
        areas.push_back(g.own(GEOSMakeValid_r(g.get(), g.polygon(ring).get())));
        kept.push_back(g.own(GEOSMakeValid_r(g.get(), g.polygon(source.at(k)).get())));
    }
    figures.areas = areas.size();
    for (std::size_t i = 0; i < areas.size(); ++i)
        for (std::size_t j = i + 1; j < areas.size(); ++j) {
            const double extra = g.overlap(areas[i].get(), areas[j].get()) - g.overlap(kept[i].get(), kept[j].get());
            if (extra > least_area) {
                ++figures.new_overlaps;
                figures.new_overlap_area += extra;
            }
        }
    // A hole of the areas' union is new where it meets no hole of the kept
    // parts' union: a crack between neighbours.
    const auto holes_of = [&](const GEOSGeometry* merged) {
        std::vector<geos::geometry> holes;
        for (int p = 0; p < GEOSGetNumGeometries_r(g.get(), merged); ++p) {
            const GEOSGeometry* polygon = GEOSGetGeometryN_r(g.get(), merged, p);
            for (int h = 0; h < GEOSGetNumInteriorRings_r(g.get(), polygon); ++h)
                holes.push_back(g.own(GEOSGeom_createPolygon_r(
                    g.get(), GEOSGeom_clone_r(g.get(), GEOSGetInteriorRingN_r(g.get(), polygon, h)), nullptr, 0)));
        }
        return holes;
    };
    const geos::geometry merged = g.merged(areas);
    const geos::geometry merged_source = g.merged(kept);
    const std::vector<geos::geometry> source_holes = holes_of(merged_source.get());
    for (const geos::geometry& hole : holes_of(merged.get())) {
        const double size = g.area(hole.get());
        if (size <= least_area) continue;
        if (std::any_of(source_holes.begin(), source_holes.end(),
                        [&](const geos::geometry& h) { return g.overlap(hole.get(), h.get()) > least_area; }))
            continue;
        ++figures.new_holes;
        figures.new_hole_area += size;
    }
    return figures;
}

// Natural Earth's countries in Web Mercator metres, made once beside the
// package's files: rounded to whole metres, Sudan's thin spike between
// Ethiopia and South Sudan folds, at a node the three share.
std::string natural_earth_in_mercator(std::string& why_not) {
    const std::string source = natural_earth(why_not);
    if (source.empty()) return "";
    const std::string path = std::filesystem::path(source).parent_path().string() + "/countries-3857.gpkg";
    if (std::filesystem::exists(path)) return path;
    const gis::dataset_ptr from(GDALOpenEx(source.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    const char* const arguments[] = {"-f", "GPKG", "-t_srs", "EPSG:3857", "-nlt", "MULTIPOLYGON", nullptr};
    GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(const_cast<char**>(arguments), nullptr);
    GDALDatasetH from_handle = from.get();
    // Made under a name of its own, so that a test beside this one never
    // reads half a file.
    const std::string part = path + "." + std::to_string(::getpid());
    gis::dataset_ptr made(GDALVectorTranslate(part.c_str(), nullptr, 1, &from_handle, options, nullptr));
    GDALVectorTranslateOptionsFree(options);
    const bool written = made != nullptr;
    made.reset();  // written out as it closes
    if (!written) {
        why_not = "GDAL cannot write Natural Earth in EPSG:3857 to " + part;
        return "";
    }
    std::filesystem::rename(part, path);
    return path;
}

struct layer_case {
    std::string title;
    std::string (*fetch)(std::string&);
    std::string name_field;
    double least_area;  // in the layer's square units: below what rounding to the stored decimals can make
    std::vector<std::string> budgets = {"72", "20"};  // the --max-nodes imported at
    bool collapses = false;  // at its smallest budget some outline meets more junctions than it holds
};

void PrintTo(const layer_case& layer, std::ostream* out) { *out << layer.title; }

class shared_borders : public gis_test, public ::testing::WithParamInterface<layer_case> {};

TEST_P(shared_borders, neighbours_still_meet_after_import) {
    const layer_case& layer = GetParam();
    std::string why_not;
    const std::string path = layer.fetch(why_not);
    if (path.empty()) GTEST_SKIP() << why_not;
    const std::vector<std::vector<gis::node_value>> source = kept_parts(path);
    for (const std::string& budget : layer.budgets) {
        SCOPED_TRACE("--max-nodes " + budget);
        const std::string where = root + "/at" + budget;
        std::filesystem::create_directory(where);
        const command_result r =
            run("import", {path, "--database", "MAP.", "--name-field", layer.name_field, "--max-nodes", budget}, where);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string error;
        const std::optional<gis::database_contents> db = load(where, "MAP.", error);
        ASSERT_TRUE(db) << error;
        ASSERT_EQ(db->polygons.size(), source.size());
        const bool collapsed =
            r.out.find(" collapsed to a node, where outlines met at more junctions than ") != std::string::npos;
        EXPECT_EQ(collapsed, layer.collapses && budget == layer.budgets.back()) << r.out;
        for (const auto& polygon : db->polygons) {
            if (polygon) {
                EXPECT_LE(polygon->node_count.to_integer(), std::stoll(budget));
            }
        }
        const coverage_figures f = compare(*db, source, layer.least_area);
        EXPECT_EQ(f.areas, source.size());
        EXPECT_EQ(f.invalid, 0U);
        EXPECT_EQ(f.new_overlaps, 0U) << f.new_overlap_area;
        EXPECT_EQ(f.new_holes, 0U) << f.new_hole_area;
        // Check finds no outline of them invalid.
        const command_result checked = run("check", {}, where);
        EXPECT_EQ(checked.out.find(": its outline"), std::string::npos) << checked.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    debian_layers, shared_borders,
    ::testing::Values(layer_case{"natural_earth", natural_earth, "name", 1e-5},
                      layer_case{"north_carolina", north_carolina, "NAME", 1e-9},
                      layer_case{"natural_earth_in_mercator", natural_earth_in_mercator, "name", 1e5, {"72"}},
                      // Tracts that meet up to 17 neighbours: at 12 nodes the
                      // junctions of some are collapsed.
                      layer_case{"boston_tracts", boston_tracts, "poltract", 1e-9, {"72", "12"}, true},
                      // Sectors of a few hundred metres: at 16 nodes one meets
                      // its neighbours at 16 junctions, and a border of it
                      // bends round a neighbour's corner that its chord would
                      // cross, so a junction of it is collapsed.
                      layer_case{"olinda_sectors", olinda, "CD_GEOCODI", 1e-11, {"72", "16"}, true}),
    [](const auto& each) { return each.param.title; });

}  // namespace
}  // namespace kestran::testing

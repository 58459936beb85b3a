// A real layer no one here made: the Natural Earth low-resolution country
// outlines (public domain) as Debian's python3-geopandas package ships them,
// taken from the package without installing it.
#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "gis/database.h"
#include "gis/number_text.h"
#include "gis_fixture.h"
#include "topology/rings.h"

namespace kestran::testing {
namespace {

class natural_earth_import : public gis_test {
protected:
    // Imports the layer (skipped where it cannot be fetched) into WORLD. in
    // its own folder with a report, and more options; the command's result.
    command_result import_world(const std::vector<std::string>& more) {
        std::string why_not;
        layer = natural_earth(why_not);
        if (layer.empty()) return {-1, "", why_not};
        world = root + "/world";
        report = root + "/world.txt";
        std::filesystem::create_directory(world);
        std::vector<std::string> args{layer, "--database", "WORLD.", "--name-field", "name", "--report", report};
        args.insert(args.end(), more.begin(), more.end());
        return run("import", args, world);
    }
    std::string layer, world, report;
};

TEST_F(natural_earth_import, countries_become_a_sound_database) {
    const command_result r = import_world({});
    if (r.status < 0) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("imported 177 areas into WORLD. from layer naturalearth_lowres: ")) << r.out;
    EXPECT_EQ(r.out.find(" 0 parts dropped"), std::string::npos) << r.out;

    std::string error;
    const std::optional<gis::database_contents> db = load(world, "WORLD.", error);
    ASSERT_TRUE(db) << error;
    ASSERT_EQ(db->areas.size(), 177U);
    EXPECT_EQ(db->values.loaded_count, decimal(177));
    const auto near = [](const decimal& value, double expected) {
        return std::fabs(gis::to_double(value) - expected) < 0.5;
    };
    EXPECT_TRUE(near(db->values.min_x, -180) && near(db->values.max_x, 180)) << db->values.min_x.file_form();
    EXPECT_TRUE(near(db->values.min_y, -90) && near(db->values.max_y, 83.6)) << db->values.max_y.file_form();

    // The layer itself, to find each country's largest part.
    const gis::dataset_ptr source(GDALOpenEx(layer.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(source);
    OGRLayerH countries = GDALDatasetGetLayer(source.get(), 0);
    std::size_t k = 0;
    int multipart = 0;
    for (gis::feature_ptr f(OGR_L_GetNextFeature(countries)); f; f.reset(OGR_L_GetNextFeature(countries)), ++k) {
        ASSERT_LT(k, db->areas.size());
        const area_record& area = db->areas[k];
        SCOPED_TRACE(area.area_name);
        EXPECT_FALSE(area.area_name.empty());
        EXPECT_LE(area.area_name.size(), longest_area_name);
        ASSERT_TRUE(db->polygons[k]);
        const stored_polygon& polygon = *db->polygons[k];
        const long long nodes = polygon.node_count.to_integer();
        EXPECT_GE(nodes, 3);
        EXPECT_LE(nodes, 72);
        std::vector<gis::node_value> ring;
        for (long long n = 1; n <= nodes; ++n)
            ring.push_back({gis::to_double(polygon.stored_x[static_cast<std::size_t>(n)]),
                            gis::to_double(polygon.stored_y[static_cast<std::size_t>(n)])});
        EXPECT_TRUE(topology::outline_is_valid(ring));

        OGRGeometryH shape = OGR_F_GetGeometryRef(f.get());
        if (wkbFlatten(OGR_G_GetGeometryType(shape)) != wkbMultiPolygon) continue;
        ++multipart;
        OGRGeometryH largest = nullptr;
        for (int i = 0; i < OGR_G_GetGeometryCount(shape); ++i) {
            OGRGeometryH part = OGR_G_GetGeometryRef(shape, i);
            if (largest == nullptr || OGR_G_Area(part) > OGR_G_Area(largest)) largest = part;
        }
        OGREnvelope e;
        OGR_G_GetEnvelope(largest, &e);
        constexpr double slack = 1e-4;
        EXPECT_GE(gis::to_double(area.area_min_x), e.MinX - slack);
        EXPECT_LE(gis::to_double(area.area_max_x), e.MaxX + slack);
        EXPECT_GE(gis::to_double(area.area_min_y), e.MinY - slack);
        EXPECT_LE(gis::to_double(area.area_max_y), e.MaxY + slack);
    }
    EXPECT_EQ(k, 177U);
    EXPECT_GT(multipart, 0);

    // Check finds every outline valid and no overlap: South Africa holds
    // Lesotho as a keyhole.
    const command_result checked = run("check", {}, world);
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "WORLD.: sound (177 areas, 177 polygons)\n");

    ASSERT_EQ(run("export", {root + "/world.gpkg"}, world).status, 0);
    const gis::dataset_ptr exported(
        GDALOpenEx((root + "/world.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(exported);
    OGRLayerH out = GDALDatasetGetLayerByName(exported.get(), "WORLD");
    EXPECT_EQ(OGR_L_GetFeatureCount(out, TRUE), 177);
    // The enclave comes back as a hole, covered once.
    OGR_L_SetAttributeFilter(out, "name IN ('South Africa', 'Lesotho')");
    std::map<std::string, gis::geometry_ptr> shapes;
    for (gis::feature_ptr f(OGR_L_GetNextFeature(out)); f; f.reset(OGR_L_GetNextFeature(out)))
        shapes[OGR_F_GetFieldAsString(f.get(), OGR_F_GetFieldIndex(f.get(), "name"))].reset(
            OGR_G_Clone(OGR_F_GetGeometryRef(f.get())));
    ASSERT_TRUE(shapes["South Africa"] && shapes["Lesotho"]);
    OGRGeometryH south_africa = shapes["South Africa"].get();
    if (wkbFlatten(OGR_G_GetGeometryType(south_africa)) == wkbMultiPolygon)
        south_africa = OGR_G_GetGeometryRef(south_africa, 0);
    EXPECT_EQ(OGR_G_GetGeometryCount(south_africa), 2);  // its shell and Lesotho's hole
    EXPECT_TRUE(OGR_G_IsValid(south_africa));
    const gis::geometry_ptr both(OGR_G_Intersection(south_africa, shapes["Lesotho"].get()));
    EXPECT_LT(both ? OGR_G_Area(both.get()) : 0, 1e-9);

    // With --holes fill the hole is filled: Lesotho lies on it.
    const std::string filled = root + "/filled";
    std::filesystem::create_directory(filled);
    ASSERT_EQ(run("import", {layer, "--database", "WORLD.", "--name-field", "name", "--holes", "fill"}, filled).status,
              0);
    const command_result overlapping = run("check", {}, filled);
    EXPECT_EQ(overlapping.status, 1);
    long long a = 0, b = 0;
    double overlap = 0;
    ASSERT_EQ(std::sscanf(overlapping.out.c_str(), "WORLD.GEO: areas %lld and %lld overlap by %lf square units", &a, &b,
                          &overlap),
              3)
        << overlapping.out;
    EXPECT_EQ(a, 26);
    EXPECT_EQ(b, 27);
    EXPECT_NEAR(overlap, 2.56188, 1e-4);
}

// A coast that no neighbour shares keeps the nodes that hold most area:
// India, 135 nodes read and 72 kept, keeps the tip of its peninsula
// (77.54, 7.97), and loses a few per cent of its area, not half of it.
TEST_F(natural_earth_import, a_coast_no_neighbour_shares_keeps_the_nodes_that_hold_most_area) {
    const command_result r = import_world({});
    if (r.status < 0) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    std::string error;
    const std::optional<gis::database_contents> db = load(world, "WORLD.", error);
    ASSERT_TRUE(db) << error;
    const auto india =
        std::find_if(db->areas.begin(), db->areas.end(), [](const area_record& a) { return a.area_name == "India"; });
    ASSERT_NE(india, db->areas.end());
    EXPECT_EQ(gis::to_double(india->area_min_y), 7.96553);
    std::istringstream text(bytes_of(report));
    std::string line;
    while (std::getline(text, line) && !line.starts_with("feature 98 'India': ")) {
    }
    double lost = 100;
    ASSERT_EQ(std::sscanf(line.c_str(), "feature 98 'India': area 99; nodes 135 to 72; lost %lf %%", &lost), 1) << line;
    EXPECT_LT(lost, 5);
}

// What the countries lose is written down, their figures and CRS come back
// out: the report's lines for Indonesia (a multipolygon whose smaller
// islands go) and South Africa (a polygon whose hole, Lesotho, is kept as a keyhole),
// the summary naming the worst, pop_est through the variable file, and the
// layer's WGS 84 read back from an export that names no CRS.
TEST_F(natural_earth_import, losses_figures_and_crs_are_kept) {
    const command_result r = import_world({"--variables", "pop_est"});
    if (r.status < 0) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" features lost more than 10 % of their area: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", Indonesia (7"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; 1 variable written to WORLD.INF; CRS EPSG:4326 kept in WORLD.PRJ"), std::string::npos)
        << r.out;
    std::map<std::string, std::string> lines;  // by the country's name
    std::istringstream text(bytes_of(report));
    for (std::string line; std::getline(text, line);)
        if (const std::size_t quote = line.find('\''); line.starts_with("feature ") && quote != std::string::npos)
            lines[line.substr(quote + 1, line.find("': ") - quote - 1)] = line;
    EXPECT_TRUE(lines["Indonesia"].starts_with(
        "feature 8 'Indonesia': area 9; 12 parts dropped (24.1 %, 22.6 %, 10.3 %, 7.63 %, 1.41 %, 0.993 %, "
        "0.886 %, 0.864 %, 0.799 %, 0.548 %, 0.382 %, 0.348 % of its area); lost 7"))
        << lines["Indonesia"];
    // South Africa's hole, Lesotho, is kept: its nodes count in its budget.
    EXPECT_TRUE(lines["South Africa"].starts_with("feature 25 'South Africa': area 26; nodes 94 to 72"))
        << lines["South Africa"];
    EXPECT_EQ(lines["South Africa"].find("hole"), std::string::npos) << lines["South Africa"];
    EXPECT_EQ(lines.count("Lesotho"), 0U);  // a small outline, whole

    ASSERT_EQ(run("export", {root + "/world.gpkg"}, world).status, 0);
    const gis::dataset_ptr exported(
        GDALOpenEx((root + "/world.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(exported);
    OGRLayerH out = GDALDatasetGetLayer(exported.get(), 0);
    OGRSpatialReferenceH crs = OGR_L_GetSpatialRef(out);
    ASSERT_NE(crs, nullptr);
    EXPECT_STREQ(OSRGetAuthorityCode(crs, nullptr), "4326");
    const gis::dataset_ptr source(GDALOpenEx(layer.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(source);
    OGRLayerH countries = GDALDatasetGetLayer(source.get(), 0);
    const int exported_field = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(out), "pop_est");
    const int source_field = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(countries), "pop_est");
    ASSERT_GE(exported_field, 0);
    int compared = 0;
    for (gis::feature_ptr a(OGR_L_GetNextFeature(countries)), b(OGR_L_GetNextFeature(out)); a && b;
         a.reset(OGR_L_GetNextFeature(countries)), b.reset(OGR_L_GetNextFeature(out)), ++compared)
        EXPECT_EQ(OGR_F_GetFieldAsDouble(b.get(), exported_field), OGR_F_GetFieldAsDouble(a.get(), source_field))
            << OGR_F_GetFieldAsString(b.get(), OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(out), "name"));
    EXPECT_EQ(compared, 177);
}

}  // namespace
}  // namespace kestran::testing

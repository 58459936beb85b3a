// The CRS a database keeps as NAME.PRJ: stored by import, read back by
// export without --crs, overridden by --crs, the way KML gets its longitude
// and latitude, and told by check when it cannot be read.
#include <ogr_api.h>

#include <cmath>

#include "gis/database_crs.h"
#include "gis_fixture.h"

namespace kestran::testing {
namespace {

class database_crs : public gis_test {
protected:
    // A square layer in British National Grid metres, as GeoJSON names it.
    void SetUp() override {
        put_file(root + "/grid.geojson",
                 "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\",\"properties\":{\"name\":"
                 "\"urn:ogc:def:crs:EPSG::27700\"}},\"features\":[{\"type\":\"Feature\",\"properties\":{\"n\":"
                 "\"FIELD\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[530000,180000],[531000,180000],"
                 "[531000,181000],[530000,181000],[530000,180000]]]}}]}");
    }

    // The authority code of the one layer's CRS, "" when it has none.
    static std::string layer_crs_code(const std::string& path) {
        const gis::dataset_ptr dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        if (!dataset) return "<unreadable>";
        const gis::srs_ptr crs = gis::layer_crs(GDALDatasetGetLayer(dataset.get(), 0));
        if (!crs) return "";
        (void)OSRAutoIdentifyEPSG(crs.get());
        const char* code = OSRGetAuthorityCode(crs.get(), nullptr);
        return code != nullptr ? code : "<no code>";
    }

    // The first node of the first feature.
    static std::pair<double, double> first_node(const std::string& path) {
        const gis::dataset_ptr dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        EXPECT_TRUE(dataset);
        if (!dataset) return {};
        const gis::feature_ptr f(OGR_L_GetNextFeature(GDALDatasetGetLayer(dataset.get(), 0)));
        OGRGeometryH ring = OGR_G_GetGeometryRef(OGR_F_GetGeometryRef(f.get()), 0);
        return {OGR_G_GetX(ring, 0), OGR_G_GetY(ring, 0)};
    }
};

// The layer's CRS is kept and every format the export writes carries it
// without --crs; --crs names another in its place.
TEST_F(database_crs, import_keeps_it_and_export_reads_it_back) {
    const command_result r = run("import", {root + "/grid.geojson", "--database", "GRID."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("; CRS EPSG:27700 kept in GRID.PRJ\n")) << r.out;
    EXPECT_TRUE(bytes_of(folder + "/GRID.PRJ").starts_with("PROJCS[\"British_National_Grid\""))
        << bytes_of(folder + "/GRID.PRJ");
    for (const char* file : {"grid.gpkg", "grid.shp", "grid.geojson.json", "grid.fgb"}) {
        SCOPED_TRACE(file);
        const command_result e = run("export", {root + "/" + file, "--database", "GRID."});
        ASSERT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(layer_crs_code(root + "/" + file), "27700");
    }
    ASSERT_EQ(run("export", {root + "/tagged.gpkg", "--database", "GRID.", "--crs", "EPSG:3857"}).status, 0);
    EXPECT_EQ(layer_crs_code(root + "/tagged.gpkg"), "3857");
    EXPECT_EQ(first_node(root + "/tagged.gpkg"), std::make_pair(530000.0, 180000.0));
    EXPECT_EQ(run("check", {"--database", "GRID."}).status, 0);
}

// Import with --crs reprojects and keeps the CRS reprojected to; a layer in
// no CRS takes the old NAME.PRJ away with the rest of the old database.
TEST_F(database_crs, reprojected_to_is_what_is_kept) {
    ASSERT_EQ(run("import", {root + "/grid.geojson", "--database", "GRID.", "--crs", "EPSG:3857"}).status, 0);
    ASSERT_EQ(run("export", {root + "/web.gpkg", "--database", "GRID."}).status, 0);
    EXPECT_EQ(layer_crs_code(root + "/web.gpkg"), "3857");

    ASSERT_EQ(run("export", {root + "/none.gpkg"}).status, 0);  // the demo, in no CRS
    EXPECT_EQ(layer_crs_code(root + "/none.gpkg"), "");
    const command_result r = run("import", {root + "/none.gpkg", "--database", "GRID.", "--replace"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("; the layer has no CRS\n")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(folder + "/GRID.PRJ"));
}

// KML takes the nodes reprojected to WGS 84 from the database's CRS, or from
// the one --crs names.
TEST_F(database_crs, kml_is_reprojected_to_longitude_and_latitude) {
    ASSERT_EQ(run("import", {root + "/grid.geojson", "--database", "GRID."}).status, 0);
    const command_result r = run("export", {root + "/grid.kml", "--database", "GRID."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "exported 1 area of GRID. to " + root + "/grid.kml (KML, reprojected from EPSG:27700 to WGS 84)\n");
    const auto [longitude, latitude] = first_node(root + "/grid.kml");
    // 530000,180000 on the National Grid lies in London.
    EXPECT_NEAR(longitude, -0.1281, 0.001);
    EXPECT_NEAR(latitude, 51.5031, 0.001);

    // In WGS 84 already, nodes go out as they are: a longitude beyond 180
    // comes back wrapped, and the export fails leaving nothing.
    put_file(root + "/east.geojson",
             "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
             "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[170,0],[190,0],[190,10],[170,0]]]}}]}");
    ASSERT_EQ(run("import", {root + "/east.geojson", "--database", "EAST."}).status, 0);
    const command_result wrapped = run("export", {root + "/east.kml", "--database", "EAST."});
    EXPECT_EQ(wrapped.status, 1);
    EXPECT_EQ(wrapped.err, "kestran export: cannot finish '" + root +
                               "/east.kml': area 1 node 2 reads back as -170,0, not 190,0 (KML holds longitude "
                               "and latitude only)\n");
    EXPECT_FALSE(std::filesystem::exists(root + "/east.kml"));

    const command_result demo = run("export", {root + "/valley.kml", "--crs", "EPSG:3857"});
    ASSERT_EQ(demo.status, 0) << demo.err;
    const auto [x, y] = first_node(root + "/valley.kml");
    // Web Mercator on a sphere of 6378137 m, nodes rounded to nine decimals.
    constexpr double radius = 6378137;
    EXPECT_NEAR(x, 40 / radius * 180 / M_PI, 1e-9);
    EXPECT_NEAR(y, std::atan(std::sinh(420 / radius)) * 180 / M_PI, 1e-9);
}

// A NAME.PRJ that does not hold a CRS: check tells it, export refuses to
// guess unless --crs names one.
TEST_F(database_crs, one_that_cannot_be_read_is_told) {
    const struct {
        std::string bytes;
        std::string why;
    } cases[] = {
        {"GEOGCS[\"broken\"", "it is not the WKT of a CRS"},
        {"", "it is empty"},
        {std::string("GEOGCS\0[]", 9), "it holds a zero byte, not WKT"},
        {std::string(70 * 1024, ' ') + "x", "it is longer than 64 KiB, more than a CRS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        put_file(folder + "/VALLEY.PRJ", c.bytes);
        const command_result checked = run("check", {});
        EXPECT_EQ(checked.status, 1);
        EXPECT_EQ(checked.out, "VALLEY.PRJ: cannot be read: " + c.why + "\nVALLEY.: 1 problem\n");
        const command_result refused = run("export", {root + "/v.gpkg"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "kestran export: VALLEY.PRJ cannot be read: " + c.why + "; name the CRS with --crs\n");
        EXPECT_FALSE(std::filesystem::exists(root + "/v.gpkg"));
    }
    ASSERT_EQ(run("export", {root + "/v.gpkg", "--crs", "EPSG:32633"}).status, 0);
    EXPECT_EQ(layer_crs_code(root + "/v.gpkg"), "32633");
}

// NAME.PRJ is read up to 64 KiB whole, with what DOS tools end a text with
// (blanks, CR LF, an end-of-file byte), and holds the WKT of one CRS only.
TEST_F(database_crs, the_file_is_read_to_its_bound_as_dos_tools_write_it_and_holds_one_crs_only) {
    const gis::srs_ptr wgs84 = gis::crs_from_text("EPSG:4326");
    char* text = nullptr;
    ASSERT_EQ(OSRExportToWkt(wgs84.get(), &text), OGRERR_NONE);
    const std::string wkt = text;
    CPLFree(text);
    const std::size_t bound = 64 * 1024;
    const struct {
        std::string what, bytes, why;  // why: "" when it reads as its CRS
    } cases[] = {
        {"exactly 64 KiB", wkt + std::string(bound - wkt.size(), ' '), ""},
        {"one byte more", wkt + std::string(bound + 1 - wkt.size(), ' '), "it is longer than 64 KiB, more than a CRS"},
        {"an end-of-file byte last", wkt + "\x1a", ""},
        {"CR LF and an end-of-file byte last", wkt + "\r\n\x1a", ""},
        {"two CRSs", wkt + "\r\n" + wkt, "it holds more than the WKT of one CRS"},
        {"the WKT and other text", wkt + " and more", "it holds more than the WKT of one CRS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_file(folder + "/VALLEY.PRJ", c.bytes);
        const command_result checked = run("check", {});
        std::filesystem::remove(root + "/v.gpkg");
        const command_result exported = run("export", {root + "/v.gpkg"});
        if (c.why.empty()) {
            EXPECT_EQ(checked.out, "VALLEY.: sound (6 areas, 5 polygons)\n");
            ASSERT_EQ(exported.status, 0) << exported.err;
            EXPECT_EQ(layer_crs_code(root + "/v.gpkg"), "4326");
        } else {
            EXPECT_EQ(checked.out, "VALLEY.PRJ: cannot be read: " + c.why + "\nVALLEY.: 1 problem\n");
            EXPECT_EQ(exported.err,
                      "kestran export: VALLEY.PRJ cannot be read: " + c.why + "; name the CRS with --crs\n");
        }
    }
}

}  // namespace
}  // namespace kestran::testing

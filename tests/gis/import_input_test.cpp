// Import checks what it reads: a Shapefile whose table counts fewer rows
// than its shapes, polygons inside a geometry collection, and outlines that
// GEOS finds invalid (a ring that crosses itself, a ring without area).
#include <cmath>

#include "gis_fixture.h"

namespace kestran::testing {
namespace {

class import_input : public gis_test {
protected:
    // A GeoJSON feature collection, one feature per geometry, named A, B, ...
    static std::string layer(const std::vector<std::string>& geometries) {
        std::string text = "{\"type\":\"FeatureCollection\",\"features\":[";
        for (std::size_t i = 0; i < geometries.size(); ++i)
            text += std::string(i ? "," : "") + "{\"type\":\"Feature\",\"properties\":{\"name\":\"" +
                    static_cast<char>('A' + i) + "\"},\"geometry\":" + geometries[i] + "}";
        return text + "]}";
    }
    static std::string polygon(const std::string& ring) {
        return "{\"type\":\"Polygon\",\"coordinates\":[" + ring + "]}";
    }
    static constexpr const char* square = "[[0,0],[10,0],[10,10],[0,10],[0,0]]";
    static constexpr const char* far_square = "[[20,0],[24,0],[24,4],[20,4],[20,0]]";

    // The summary line of an import of `text` as NEW., its status 0 asserted.
    std::string imported(const std::string& text, std::vector<std::string> extra = {}) {
        put_file(root + "/in.geojson", text);
        std::vector<std::string> args = {root + "/in.geojson", "--database", "NEW.", "--replace"};
        args.insert(args.end(), extra.begin(), extra.end());
        const command_result r = run("import", args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }
};

// GDAL reads no shape past the table's last row: the shapes without a row
// are told and counted as skipped, not passed over without a word. The
// table's path is shown with its control characters written out (here a
// folder whose name sets the terminal's title).
TEST_F(import_input, a_table_short_of_its_shapes_is_told_and_counted) {
    const std::string hostile = root + "/\x1b]2;PWNED\x07";
    std::filesystem::create_directory(hostile);
    ASSERT_EQ(run("export", {hostile + "/s.shp"}).status, 0);
    std::string table = bytes_of(hostile + "/s.dbf");
    table[4] = 3;  // the record count, four bytes least significant first
    put_file(hostile + "/s.dbf", table);
    const command_result r = run("import", {hostile + "/s.shp", "--database", "NEW."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "kestran import: warning: " + root +
                         "/\\x1B]2;PWNED\\x07/s.dbf holds 3 records for the 5 shapes of the layer; 2 shapes without "
                         "one skipped\n");
    EXPECT_TRUE(r.out.starts_with(
        "imported 3 areas into NEW. from layer s: 0 simplified, 0 parts dropped, 0 holes dropped, 2 features "
        "skipped"))
        << r.out;
}

// The polygons of a collection are its parts, as a multipolygon's are; its
// lines and points have no outline.
TEST_F(import_input, polygons_inside_a_geometry_collection_are_its_parts) {
    const std::string collection = std::string("{\"type\":\"GeometryCollection\",\"geometries\":[") + polygon(square) +
                                   ",{\"type\":\"LineString\",\"coordinates\":[[0,0],[5,5]]}," +
                                   "{\"type\":\"GeometryCollection\",\"geometries\":[" + polygon(far_square) + "]}]}";
    EXPECT_TRUE(
        imported(layer({collection}))
            .starts_with(
                "imported 1 area into NEW. from layer in: 0 simplified, 1 parts dropped, 0 holes dropped, 0 features "
                "skipped"));
    EXPECT_TRUE(imported(layer({collection}), {"--parts", "split"})
                    .starts_with("imported 2 areas into NEW. from layer in: 0 simplified, 0 parts dropped, 0 holes "
                                 "dropped, 0 features skipped"));
    EXPECT_EQ(run("check", {"--database", "NEW."}).out, "NEW.: sound (2 areas, 2 polygons)\n");
}

// A ring that crosses itself is made valid (two triangles, the larger kept)
// and a ring without area, which has no valid polygon, is skipped: each
// counted in the summary, and the database sound.
TEST_F(import_input, invalid_outlines_are_made_valid_or_skipped_and_counted) {
    const std::string out = imported(layer({polygon("[[0,0],[10,10],[10,0],[0,10],[0,0]]"),
                                            polygon("[[30,0],[40,0],[50,0],[30,0]]"), polygon(far_square)}));
    EXPECT_TRUE(out.starts_with(
        "imported 2 areas into NEW. from layer in: 0 simplified, 1 parts dropped, 0 holes dropped, 1 features "
        "skipped; 1 invalid outline made valid; 1 invalid outline without area skipped"))
        << out;
    EXPECT_EQ(run("check", {"--database", "NEW."}).out, "NEW.: sound (2 areas, 2 polygons)\n");
}

// A layer of more than a million nodes is refused as it is read, at the
// feature that brings it past them, before its outlines take memory of the
// import's: two circles of 600000 and 500000 nodes, and nothing made.
TEST_F(import_input, a_layer_past_the_node_limit_is_refused_as_it_is_read) {
    const auto circle = [](int nodes, double centre) {
        std::string ring = "[";
        for (int i = 0; i <= nodes; ++i) {
            const double angle = 2 * 3.141592653589793 * (i % nodes) / nodes;
            ring += std::string(i ? "," : "") + "[" + std::to_string(centre + 100 * std::cos(angle)) + "," +
                    std::to_string(100 * std::sin(angle)) + "]";
        }
        return polygon(ring + "]");
    };
    put_file(root + "/in.geojson", layer({circle(600000, 0), circle(500000, 500)}));
    const auto before = snapshot(folder);
    const command_result r = run("import", {root + "/in.geojson", "--database", "NEW."});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "kestran import: the layer 'in' holds more than 1000000 nodes (feature 1 brings it past them), the most "
              "an import reads; simplify it first (ogr2ogr -simplify) or import a part of it with --where\n");
    EXPECT_EQ(snapshot(folder), before);
}

}  // namespace
}  // namespace kestran::testing

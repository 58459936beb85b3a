// The demo database out to GeoPackage, GeoJSON and Shapefile and back: every
// node, name and field as the database holds it, and an import of the
// export giving the demo's geometry file byte for byte.
#include <ogr_api.h>

#include <fstream>

#include "db/area_variables.h"
#include "db/device_list_file.h"
#include "db/polygon_geometry.h"
#include "gis/database.h"
#include "gis/number_text.h"
#include "gis_fixture.h"
#include "support/durable_journal.h"
#include "support/faulty_disk.h"

namespace kestran::testing {
namespace {

// Gives the tests a way to the demo database below the command line, so that what the commands
// write can be held against the records themselves.
class round_trip : public gis_test {
protected:
    // Two variables for the six areas of the demo: one whose name clashes
    // with a field of the export, one that needs a safe name.
    void add_variables() {
        posix_disk disk;
        drive_map drives;
        // The current folder of the drive map is where a bare name such as VALLEY.INF is looked
        // up.
        drives.current = folder;
        record_files files(disk, drives);
        // Opened as file number 1, the number that the writes and the close below pass on.
        create_record_file(files, "VALLEY.INF", variable_record_length, 1);
        write_items(files, 1, 1, {decimal(2)});
        // The number of areas helps to place the blocks and values in the file, so it has to be
        // the demo's six.
        const decimal planned(6);
        write_items(files, 1, variable_block_start(planned, 1), {"NAME"});
        write_items(files, 1, variable_block_start(planned, 2), {"area ha"});
        for (int j = 1; j <= 6; ++j) {
            write_items(files, 1, variable_value_record(planned, 1, j), {decimal(1000 * j)});
            // Area 3 gets 3000 and 36.75. Multiples of 12.25 are exact in binary, so they can be
            // compared as doubles without a tolerance.
            write_items(files, 1, variable_value_record(planned, 2, j), {decimal::parse("12.25") * decimal(j)});
        }
        // Closed before an export opens the same file through a record layer of its own.
        close_record_file(files, 1);
    }

    // Runs `use` on the record layer over the demo database.
    template <typename Use>
    void with_demo(Use&& use) {
        // Disk, drives and files live only for this call, so `use` must not keep a reference to
        // them.
        posix_disk disk;
        drive_map drives;
        drives.current = folder;
        record_files files(disk, drives);
        settings names;
        names.database_name = "VALLEY.";
        use(files, names);
    }

    gis::database_contents demo() {
        std::optional<gis::database_contents> db;
        std::string error;
        with_demo([&](record_files& files, const settings& names) { db = gis::load_database(files, names, error); });
        // A failed load marks the test as failed and hands back empty contents, so the caller does
        // not read from an empty optional.
        EXPECT_TRUE(db) << error;
        return db ? *db : gis::database_contents{};
    }

    // Reads the layer back with OGR and compares it with the database.
    void expect_same_as_database(const std::string& path, const std::vector<std::string>& variable_fields) {
        SCOPED_TRACE(path);
        const gis::database_contents db = demo();
        const gis::dataset_ptr dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        ASSERT_TRUE(dataset);
        OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
        ASSERT_NE(layer, nullptr);
        OGRFeatureDefnH layout = OGR_L_GetLayerDefn(layer);
        // The index of the area that the next feature should be. The export leaves out areas
        // without a polygon, so the index skips them: if area 3 had none, the third feature would
        // be compared with area 4.
        std::size_t area = 0;
        int features = 0;
        // reset takes the next feature before it frees the current one. Geometry and strings
        // fetched from a feature are borrowed and end with it.
        for (gis::feature_ptr f(OGR_L_GetNextFeature(layer)); f; f.reset(OGR_L_GetNextFeature(layer))) {
            ++features;
            while (area < db.areas.size() && !db.polygons[area]) ++area;
            // Catches a feature too many before it is used as an index.
            ASSERT_LT(area, db.areas.size());
            const stored_polygon& polygon = *db.polygons[area];
            // Areas are numbered from 1 in the field and from 0 in the vector.
            EXPECT_EQ(OGR_F_GetFieldAsInteger(f.get(), OGR_FD_GetFieldIndex(layout, "area")),
                      static_cast<int>(area + 1));
            EXPECT_EQ(std::string(OGR_F_GetFieldAsString(f.get(), OGR_FD_GetFieldIndex(layout, "name"))),
                      db.areas[area].area_name);
            const long long nodes = polygon.node_count.to_integer();
            EXPECT_EQ(OGR_F_GetFieldAsInteger(f.get(), OGR_FD_GetFieldIndex(layout, "nodes")), nodes);
            for (std::size_t v = 0; v < variable_fields.size(); ++v) {
                const int index = OGR_FD_GetFieldIndex(layout, variable_fields[v].c_str());
                // OGR answers -1 for a field that is not there, for instance when the export gave
                // it another name.
                ASSERT_GE(index, 0) << variable_fields[v];
                EXPECT_EQ(OGR_F_GetFieldAsDouble(f.get(), index), gis::to_double(db.variables[v].values[area]));
            }
            OGRGeometryH shape = OGR_F_GetGeometryRef(f.get());
            ASSERT_NE(shape, nullptr);
            // wkbFlatten takes off the marks for Z and M values, so that only the basic shape is
            // compared.
            ASSERT_EQ(wkbFlatten(OGR_G_GetGeometryType(shape)), wkbPolygon);
            OGRGeometryH ring = OGR_G_GetGeometryRef(shape, 0);
            ASSERT_EQ(OGR_G_GetPointCount(ring), nodes + 1);  // closed
            for (int n = 0; n <= nodes; ++n) {
                // Stored nodes count from 1 and the ring's points from 0. With four nodes, points
                // 0 to 3 are nodes 1 to 4, and the closing point 4 is node 1 again.
                const auto at = static_cast<std::size_t>(n == nodes ? 1 : n + 1);
                EXPECT_EQ(OGR_G_GetX(ring, n), gis::to_double(polygon.stored_x[at])) << "node " << n;
                EXPECT_EQ(OGR_G_GetY(ring, n), gis::to_double(polygon.stored_y[at])) << "node " << n;
            }
            ++area;
        }
        // The loop cannot notice features missing at the end; this count does.
        EXPECT_EQ(features, 5);  // the five digitised districts of six
    }
};

TEST_F(round_trip, every_node_name_and_field_survives_each_format) {
    add_variables();
    for (const std::string name : {"valley.gpkg", "valley.geojson", "valley.shp", "valley.fgb", "valley.csv"}) {
        const command_result r = run("export", {root + "/" + name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The variable NAME meets the export's own field name and becomes NAME_2; the space in
        // "area ha" becomes an underscore.
        expect_same_as_database(root + "/" + name, {"NAME_2", "area_ha"});
    }
}

TEST_F(round_trip, the_map_rectangle_goes_into_the_layer_metadata) {
    ASSERT_EQ(run("export", {root + "/v.gpkg"}).status, 0);
    const gis::dataset_ptr dataset(GDALOpenEx((root + "/v.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    // The layer carries the database's name without its closing dot.
    OGRLayerH layer = GDALDatasetGetLayerByName(dataset.get(), "VALLEY");
    ASSERT_NE(layer, nullptr);
    // These are the bounds of the map, 0 to 1000 by 0 to 800, and not those of the polygons, which
    // span 30 to 960 by 40 to 780.
    EXPECT_STREQ(GDALGetMetadataItem(layer, "KESTRAN_MIN_X", nullptr), "0");
    EXPECT_STREQ(GDALGetMetadataItem(layer, "KESTRAN_MAX_X", nullptr), "1000");
    EXPECT_STREQ(GDALGetMetadataItem(layer, "KESTRAN_MIN_Y", nullptr), "0");
    EXPECT_STREQ(GDALGetMetadataItem(layer, "KESTRAN_MAX_Y", nullptr), "800");
}

TEST_F(round_trip, import_of_the_export_gives_the_demo_geometry_byte_for_byte) {
    ASSERT_EQ(run("export", {root + "/v.gpkg"}).status, 0);
    // Starting from an empty folder, the import has to make five files: VALLEY.GEO, VALLEY.REC,
    // VALLEY.DBD, QUORIL and ASSIGN.SYS. The checks below compare them one by one.
    const std::string fresh = root + "/fresh";
    std::filesystem::create_directory(fresh);
    const command_result r = run("import", {root + "/v.gpkg", "--database", "VALLEY."}, fresh);
    ASSERT_EQ(r.status, 0) << r.err;
    // The sixth area has no polygon and was not exported, hence five. The zeros show that no shape
    // was altered on the way.
    EXPECT_EQ(r.out,
              "imported 5 areas into VALLEY. from layer VALLEY: 0 simplified, 0 parts dropped, 0 holes dropped, "
              "0 features skipped; the layer has no CRS; settings file QUORIL made, with the device list "
              "ASSIGN.SYS\n");
    // This holds only if node order, starting node and number text all survive both directions.
    EXPECT_EQ(bytes_of(fresh + "/VALLEY.GEO"), bytes_of(folder + "/VALLEY.GEO"));
    // The status records of the five areas are the demo's records 2 to 6.
    EXPECT_EQ(bytes_of(fresh + "/VALLEY.REC").substr(70, 5 * 70), bytes_of(folder + "/VALLEY.REC").substr(70, 5 * 70));
    // The definition: five of five loaded, the rectangle the layer's extent.
    std::string definition = "5,5,30,960,40,780\r\n";
    // Filled up to 128 bytes like the demo's own, but not equal to it: the demo counts six areas
    // and has the larger map rectangle.
    definition.resize(128, '\x1a');
    EXPECT_EQ(bytes_of(fresh + "/VALLEY.DBD"), definition);
    // A settings file naming the new database, where there was none.
    std::string quoril = "\"VALLEY.\",\"\",\"04\",\"02\",\"\",\"01\"\r\n";
    quoril.resize(128, '\x1a');
    EXPECT_EQ(bytes_of(fresh + "/QUORIL"), quoril);
    // The devices it names, as kestran init lists them.
    EXPECT_EQ(bytes_of(fresh + "/ASSIGN.SYS"), bundled_device_list());
    // Nothing is left over from the writing.
    EXPECT_EQ(snapshot(fresh).size(), 5U);
    // The program's own check must also find the five files consistent with one another.
    EXPECT_EQ(run("check", {}, fresh).status, 0);
}

// A device list already in the folder is kept beside the settings file made.
TEST_F(round_trip, import_keeps_a_device_list_already_there) {
    ASSERT_EQ(run("export", {root + "/v.gpkg"}).status, 0);
    const std::string fresh = root + "/fresh";
    std::filesystem::create_directory(fresh);
    // Plainly not a device list of the program's making, so a rewritten file could not be mistaken
    // for it.
    std::ofstream(fresh + "/ASSIGN.SYS", std::ios::binary) << "MY DEVICES";
    const command_result r = run("import", {root + "/v.gpkg", "--database", "VALLEY."}, fresh);
    ASSERT_EQ(r.status, 0) << r.err;
    // The message ends here, without the mention of ASSIGN.SYS that an import into an empty folder
    // gives.
    EXPECT_TRUE(r.out.ends_with("; settings file QUORIL made\n")) << r.out;
    EXPECT_EQ(bytes_of(fresh + "/ASSIGN.SYS"), "MY DEVICES");
}

TEST_F(round_trip, all_brings_the_areas_without_a_polygon_with_empty_geometry) {
    // The demo has no CRS, so the one read back at the end can only come from --crs.
    ASSERT_EQ(run("export", {root + "/v.geojson", "--all", "--crs", "EPSG:3857"}).status, 0);
    const gis::dataset_ptr dataset(
        GDALOpenEx((root + "/v.geojson").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    ASSERT_EQ(OGR_L_GetFeatureCount(layer, TRUE), 6);
    // GeoJSON features without an id are numbered from 0 on reading, so 5 is the sixth area.
    const gis::feature_ptr last(OGR_L_GetFeature(layer, 5));
    ASSERT_TRUE(last);
    // Fields are taken by position here: 0 is the area's number and 2 its count of nodes, which is
    // 0 without a polygon.
    EXPECT_EQ(OGR_F_GetFieldAsInteger(last.get(), 0), 6);
    EXPECT_EQ(OGR_F_GetFieldAsInteger(last.get(), 2), 0);
    OGRGeometryH shape = OGR_F_GetGeometryRef(last.get());
    // A missing geometry and an empty one are both accepted as no polygon.
    EXPECT_TRUE(shape == nullptr || OGR_G_IsEmpty(shape));
    ASSERT_NE(OGR_L_GetSpatialRef(layer), nullptr);
    EXPECT_STREQ(OSRGetAuthorityCode(OGR_L_GetSpatialRef(layer), nullptr), "3857");
}

TEST_F(round_trip, an_existing_output_is_kept_unless_overwrite) {
    const std::string out = root + "/v.geojson";
    put_file(out, "keep me");
    const command_result refused = run("export", {out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "kestran export: '" + out + "' exists already; add --overwrite to replace it\n");
    EXPECT_EQ(bytes_of(out), "keep me");
    ASSERT_EQ(run("export", {out, "--overwrite"}).status, 0);
    // NORTHFIELD is a name from the demo, so finding it shows that the old text gave way to real
    // output.
    EXPECT_NE(bytes_of(out).find("NORTHFIELD"), std::string::npos);

    // A Shapefile's side file is kept the same way.
    put_file(root + "/v.dbf", "a table of its own");
    // OUT itself, v.shp, is free; just its side file is taken. The snapshot of the whole root
    // shows that the refused export left no .shp or .shx behind either.
    const auto before = snapshot(root);
    const command_result side = run("export", {root + "/v.shp"});
    EXPECT_EQ(side.status, 1);
    EXPECT_EQ(side.err, "kestran export: '" + root + "/v.dbf' exists already; add --overwrite to replace it\n");
    EXPECT_EQ(snapshot(root), before);
    ASSERT_EQ(run("export", {root + "/v.shp", "--overwrite"}).status, 0);
    EXPECT_NE(bytes_of(root + "/v.dbf").find("NORTHFIELD"), std::string::npos);
}

// Every file of an export reaches its name durably (a Shapefile's side files,
// a folder of Shapefiles with each file in it): flushed before the rename,
// the folder after.
TEST_F(round_trip, the_exported_files_move_in_durably) {
    struct durable_case {
        std::vector<std::string> args;
        // The paths that must each show a durable move in the journal. A folder of Shapefiles
        // moves as one, so the folder is its only entry.
        std::vector<std::string> finals;
    };
    const std::vector<durable_case> cases = {
        {{root + "/d.gpkg"}, {root + "/d.gpkg"}},
        {{root + "/d.shp"}, {root + "/d.shp", root + "/d.shx", root + "/d.dbf"}},
        {{root + "/dir", "--format", "ESRI Shapefile"}, {root + "/dir"}},
    };
    for (const durable_case& dc : cases) {
        SCOPED_TRACE(dc.args.front());
        posix_disk real;
        // The wrapper passes the work on to the real disk and notes it in the journal. Each case
        // starts a new journal, so moves of an earlier export cannot count for it.
        faulty_disk journalled(real);
        std::vector<std::string> journal;
        journalled.journal = &journal;
        ASSERT_EQ(run_on(journalled, "export", dc.args).status, 0);
        for (const std::string& final_path : dc.finals) EXPECT_TRUE(moved_durably(journal, final_path));
    }
}

// A polygon of one node goes out as a closed ring: the node, then the node
// again.
TEST_F(round_trip, a_one_node_polygon_is_written_as_a_closed_ring) {
    // Puts the polygon in place of area 1's through the record layer, where nodes count from 1, so
    // that it comes out as the first feature below.
    with_demo([](record_files& files, const settings& names) {
        stored_polygon one;
        one.node_count = 1;
        one.stored_x[1] = 123;
        one.stored_y[1] = 456;
        write_polygon(files, names, one, decimal(1));
    });
    const std::string out = root + "/one.geojson";
    const command_result r = run("export", {out});
    ASSERT_EQ(r.status, 0) << r.err;
    const gis::dataset_ptr dataset(GDALOpenEx(out.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(dataset);
    const gis::feature_ptr first(OGR_L_GetNextFeature(GDALDatasetGetLayer(dataset.get(), 0)));
    ASSERT_TRUE(first);
    OGRGeometryH ring = OGR_G_GetGeometryRef(OGR_F_GetGeometryRef(first.get()), 0);
    // One node and the closing repeat of it make two points.
    ASSERT_EQ(OGR_G_GetPointCount(ring), 2);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(OGR_G_GetX(ring, n), 123) << n;
        EXPECT_EQ(OGR_G_GetY(ring, n), 456) << n;
    }
}

// An existing OUT is refused before the database is read or anything is
// written: also when the database could not be read, the answer is that OUT
// is there.
TEST_F(round_trip, an_existing_output_is_refused_before_the_database_is_read) {
    // Spoils the geometry file, so that an export which read the database first would report that
    // instead of the file in the way.
    put_file(folder + "/VALLEY.GEO", "garbage");
    const std::string out = root + "/v.geojson";
    put_file(out, "keep me");
    const auto before = snapshot(root);
    posix_disk real;
    faulty_disk journalled(real);
    std::vector<std::string> journal;
    journalled.journal = &journal;
    const command_result refused = run_on(journalled, "export", {out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "kestran export: '" + out + "' exists already; add --overwrite to replace it\n");
    // An empty journal shows that the refusal came before the first disk operation that is
    // journalled.
    EXPECT_EQ(journal, std::vector<std::string>{});
    EXPECT_EQ(snapshot(root), before);
    // Without OUT in the way the same database is what fails.
    const command_result unreadable = run("export", {root + "/w.geojson"});
    // Shows that the garbage really stops an export; without this the refusal above would prove
    // nothing about the order.
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_TRUE(unreadable.err.starts_with("kestran export: cannot read the database: ")) << unreadable.err;
}

TEST_F(round_trip, the_format_follows_the_extension_or_the_option) {
    struct format_case {
        std::string file;
        std::vector<std::string> extra;
        int status;
        std::string driver;  // read back as
    };
    // Without --format the extension picks the driver, and with it the extension does not matter,
    // as a.data shows. An extension or a driver name that is not known is an error with status 1.
    const std::vector<format_case> cases = {
        {"a.fgb", {}, 0, "FlatGeobuf"},
        {"a.csv", {}, 0, "CSV"},
        {"a.json", {}, 0, "GeoJSON"},
        {"a.data", {"--format", "GPKG"}, 0, "GPKG"},
        {"b.csv", {"--format", "csv"}, 0, "CSV"},                         // the driver named in any case
        {"folder", {"--format", "ESRI Shapefile"}, 0, "ESRI Shapefile"},  // a folder of Shapefiles
        {"a.txt", {}, 1, ""},
        {"b.gpkg", {"--format", "NoSuchDriver"}, 1, ""},
    };
    for (const format_case& fc : cases) {
        SCOPED_TRACE(fc.file);
        std::vector<std::string> args = {root + "/" + fc.file};
        args.insert(args.end(), fc.extra.begin(), fc.extra.end());
        const command_result r = run("export", args);
        EXPECT_EQ(r.status, fc.status) << r.err;
        // A refused format must leave no file, so there is nothing to open and the rest of the
        // loop is skipped.
        if (fc.status != 0) {
            EXPECT_FALSE(std::filesystem::exists(root + "/" + fc.file));
            continue;
        }
        const gis::dataset_ptr dataset(
            GDALOpenEx((root + "/" + fc.file).c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        ASSERT_TRUE(dataset);
        // Asks the driver that recognised the file, so a file with the right extension but another
        // format inside would fail.
        EXPECT_EQ(std::string(GDALGetDriverShortName(GDALGetDatasetDriver(dataset.get()))), fc.driver);
        OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
        EXPECT_EQ(OGR_L_GetFeatureCount(layer, TRUE), 5);
        const gis::feature_ptr first(OGR_L_GetNextFeature(layer));
        ASSERT_TRUE(first);
        // A CSV has to carry the polygon as well, not just the fields.
        EXPECT_NE(OGR_F_GetGeometryRef(first.get()), nullptr);
    }
    // Nothing but the outputs beside the work folder: no temporary left behind.
    for (const auto& entry : std::filesystem::directory_iterator(root))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".kestran")) << entry.path();
}

// KML holds longitude and latitude only: the demo, in no CRS, is refused
// and nothing written; a database in degrees goes out with its fields where
// KML puts them, the name as the placemark's.
TEST_F(round_trip, kml_takes_longitude_and_latitude_only) {
    // Taken of root, where valley.kml would go, because that is where a refused export could leave
    // something.
    const auto before = snapshot(root);
    const command_result refused = run("export", {root + "/valley.kml"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "kestran export: KML holds WGS 84 longitude and latitude, and the database has no CRS to reproject "
              "from (no VALLEY.PRJ); name its CRS with --crs\n");
    EXPECT_EQ(snapshot(root), before);

    const std::string degrees = root + "/degrees";
    std::filesystem::create_directory(degrees);
    // GeoJSON is in WGS 84 by its standard and the import keeps that, so the export below needs no
    // --crs. The coordinates are multiples of an eighth, exact in binary, and can be compared for
    // equality after their way through text.
    put_file(root + "/degrees.geojson",
             "{\"type\":\"FeatureCollection\",\"features\":["
             "{\"type\":\"Feature\",\"properties\":{\"name\":\"ISLA\"},\"geometry\":{\"type\":\"Polygon\","
             "\"coordinates\":[[[-16.25,28.5],[-16.125,28.5],[-16.125,28.375],[-16.25,28.5]]]}},"
             "{\"type\":\"Feature\",\"properties\":{\"name\":\"CAYO\"},\"geometry\":{\"type\":\"Polygon\","
             "\"coordinates\":[[[179.5,-17.5],[179.75,-17.5],[179.75,-17.25],[179.5,-17.5]]]}}]}");
    ASSERT_EQ(run("import", {root + "/degrees.geojson", "--database", "ISLES."}, degrees).status, 0);
    const command_result r = run("export", {root + "/isles.kml"}, degrees);
    ASSERT_EQ(r.status, 0) << r.err;
    const gis::dataset_ptr dataset(
        GDALOpenEx((root + "/isles.kml").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(dataset);
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    OGRFeatureDefnH layout = OGR_L_GetLayerDefn(layer);
    const struct {
        int area;
        const char* name;
        // The X of the ring's second point, which differs from that of the first.
        double x2;
    } expected[] = {{1, "ISLA", -16.125}, {2, "CAYO", 179.75}};
    int n = 0;
    for (gis::feature_ptr f(OGR_L_GetNextFeature(layer)); f; f.reset(OGR_L_GetNextFeature(layer)), ++n) {
        // Stops before a third feature would read past the end of expected.
        ASSERT_LT(n, 2);
        EXPECT_EQ(OGR_F_GetFieldAsInteger(f.get(), OGR_FD_GetFieldIndex(layout, "area")), expected[n].area);
        EXPECT_STREQ(OGR_F_GetFieldAsString(f.get(), OGR_FD_GetFieldIndex(layout, "name")), expected[n].name);
        // Both polygons are triangles: three nodes, and four points once the ring is closed.
        EXPECT_EQ(OGR_F_GetFieldAsInteger(f.get(), OGR_FD_GetFieldIndex(layout, "nodes")), 3);
        OGRGeometryH ring = OGR_G_GetGeometryRef(OGR_F_GetGeometryRef(f.get()), 0);
        ASSERT_EQ(OGR_G_GetPointCount(ring), 4);
        EXPECT_EQ(OGR_G_GetX(ring, 1), expected[n].x2);
    }
    // A layer with fewer features would pass the loop without an error.
    EXPECT_EQ(n, 2);
}

// A database of no areas goes out as a layer of no features, whatever the
// format.
TEST_F(round_trip, an_empty_database_is_an_empty_layer) {
    // Zero areas, zero polygons and the demo's map rectangle. The demo's other files stay in
    // place, so the export has to go by the counts in the definition and not by the records it
    // finds.
    std::string definition = "0,0,0,1000,0,800\r\n";
    definition.resize(128, '\x1a');
    put_file(folder + "/VALLEY.DBD", definition);
    for (const std::string name : {"e.gpkg", "e.geojson", "e.shp", "e.fgb", "e.csv"}) {
        SCOPED_TRACE(name);
        const command_result r = run("export", {root + "/" + name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("exported 0 areas of VALLEY. to " + root + "/" + name + " (")) << r.out;
        const gis::dataset_ptr dataset(
            GDALOpenEx((root + "/" + name).c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        ASSERT_TRUE(dataset);
        // TRUE makes OGR count the features even where the format does not store their number.
        EXPECT_EQ(OGR_L_GetFeatureCount(GDALDatasetGetLayer(dataset.get(), 0), TRUE), 0);
    }
}

}  // namespace
}  // namespace kestran::testing

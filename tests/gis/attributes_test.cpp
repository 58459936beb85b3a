// What a layer's features bring besides their outlines: names folded to the
// code page's letters, numeric fields as variables, and back out by export.
#include <ogr_api.h>

#include "gis/database.h"
#include "gis_fixture.h"

namespace kestran::testing {
namespace {

// Each test runs the import, then looks at the result from two sides: the database files as
// loaded() reads them, and a layer written by export and opened again with GDAL through
// field_texts. Databases go to folder; exported layers and the sources a test makes for itself go
// under root.
class attributes : public gis_test {
protected:
    // The expected lists below depend on the order of this file's five features: the third, for
    // example, has its name, its population 672185 and its area 293.25 at index 2 of each list.
    const std::string fixture = std::string(KESTRAN_FIXTURES) + "/gis/names.geojson";

    // The text of one field of every feature of the exported layer.
    static std::vector<std::string> field_texts(const std::string& path, const char* field) {
        std::vector<std::string> texts;
        const gis::dataset_ptr dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        EXPECT_TRUE(dataset);
        // EXPECT_TRUE records the failure but does not stop, so a null dataset has to leave here
        // before GDAL is asked for its layer. An ASSERT cannot be used, since the function returns
        // a value.
        if (!dataset) return texts;
        OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
        // The index is -1 when the layer has no such field. The loop then adds an empty text per
        // feature instead of handing GDAL a negative index, and the caller's comparison fails as
        // well.
        const int index = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), field);
        EXPECT_GE(index, 0) << field;
        // The caller owns each feature GDAL returns, so reset frees the last one as it takes the
        // next; a null feature ends the loop. The layer belongs to the dataset, which must stay
        // open until then.
        for (gis::feature_ptr f(OGR_L_GetNextFeature(layer)); f; f.reset(OGR_L_GetNextFeature(layer)))
            texts.emplace_back(index >= 0 ? OGR_F_GetFieldAsString(f.get(), index) : "");
        return texts;
    }
};

// ā, ã, Ł and Ō fold to their letters, ó and ß are the code page's own:
// stored so, and exported so.
TEST_F(attributes, names_are_folded_to_the_code_pages_letters) {
    const command_result r = run("import", {fixture, "--database", "NAMES.", "--name-field", "name"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The count is of names, not letters. Of the five, only the one with ß is left out, as ß needs
    // no folding; the one with Ł counts although its ó is kept.
    EXPECT_NE(r.out.find("; 4 names folded to the code page's letters;"), std::string::npos) << r.out;
    const gis::database_contents db = loaded(folder, "NAMES.");
    ASSERT_EQ(db.areas.size(), 5U);
    EXPECT_EQ(db.areas[0].area_name, "Tamaki Makaurau");
    EXPECT_EQ(db.areas[1].area_name, "Sao Paulo");
    // The literal is split because a hex escape takes in every hex digit after it: joined, \xA2
    // would also swallow the d, and \xE1 below the letters "bee".
    EXPECT_EQ(db.areas[2].area_name,
              "L\xA2"
              "dz");
    EXPECT_EQ(db.areas[3].area_name,
              "Gro\xE1"
              "beeren");
    EXPECT_EQ(db.areas[4].area_name, "Otakou");
    ASSERT_EQ(run("export", {root + "/names.geojson", "--database", "NAMES."}).status, 0);
    // Export turns the code page bytes into UTF-8, 0xA2 into C3 B3 and 0xE1 into C3 9F. Folding is
    // not undone: the last name comes back as Otakou, without its macron.
    EXPECT_EQ(field_texts(root + "/names.geojson", "name"), (std::vector<std::string>{"Tamaki Makaurau", "Sao Paulo",
                                                                                      "L\xC3\xB3"
                                                                                      "dz",
                                                                                      "Gro\xC3\x9F"
                                                                                      "beeren",
                                                                                      "Otakou"}));
}

// Numeric fields become variables, titled by their names cut to a name
// record, an empty value as 0; export writes them back as fields.
TEST_F(attributes, numeric_fields_go_into_the_variable_file_and_back_out) {
    for (const char* wanted : {"population,residents_per_square_kilometre,area_km2", "all-numeric"}) {
        SCOPED_TRACE(wanted);
        // The second pass imports over the database the first one left, hence --replace.
        const command_result r = run("import", {fixture, "--database", "NAMES.", "--replace", "--variables", wanted});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("; 3 variables written to NAMES.INF (1 empty value as 0);"), std::string::npos) << r.out;
        const gis::database_contents db = loaded(folder, "NAMES.");
        ASSERT_EQ(db.variables.size(), 3U);
        std::vector<std::string> titles;
        for (const gis::variable& v : db.variables) titles.push_back(v.name);
        // A list of names keeps its own order, while all-numeric puts area_km2 before the density
        // field. Either way the longest name is cut to its first 23 characters.
        if (std::string(wanted) == "all-numeric")
            EXPECT_EQ(titles, (std::vector<std::string>{"population", "area_km2", "residents_per_square_ki"}));
        else EXPECT_EQ(titles, (std::vector<std::string>{"population", "residents_per_square_ki", "area_km2"}));
        // Population comes first in both orders, so index 0 is right in both passes.
        const gis::variable& population = db.variables[0];
        EXPECT_EQ(population.values, (std::vector<decimal>{decimal(1718982), decimal(12325232), decimal(672185),
                                                           decimal(8713), decimal(0)}));
        EXPECT_EQ(run("check", {"--database", "NAMES."}).status, 0);
    }
    // This exports what the last pass, all-numeric, left behind. The fields are looked up by name,
    // so their order does not matter here.
    ASSERT_EQ(run("export", {root + "/back.gpkg", "--database", "NAMES."}).status, 0);
    // The fifth value was empty in the source and comes back as 0: the database does not keep the
    // difference.
    EXPECT_EQ(field_texts(root + "/back.gpkg", "population"),
              (std::vector<std::string>{"1718982", "12325232", "672185", "8713", "0"}));
    EXPECT_EQ(field_texts(root + "/back.gpkg", "area_km2"),
              (std::vector<std::string>{"4894.1", "1521.1", "293.25", "48.1", "2.5"}));
    // The field is looked up by its cut title, since the full name was not stored.
    EXPECT_EQ(field_texts(root + "/back.gpkg", "residents_per_square_ki"),
              (std::vector<std::string>{"351.23", "8102.7", "2292.1", "181.1", "0.5"}));

    // Imported again without --variables: the old variable file goes.
    ASSERT_EQ(run("import", {fixture, "--database", "NAMES.", "--replace"}).status, 0);
    // A variable file left in place would set the old values beside the newly imported areas.
    EXPECT_FALSE(std::filesystem::exists(folder + "/NAMES.INF"));
}

// A field that is not there or holds no numbers is refused before anything
// is written, as is a value number text cannot hold.
TEST_F(attributes, a_field_that_cannot_be_a_variable_is_refused) {
    put_file(root + "/huge.geojson",
             "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"v\":1e300},"
             "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1,0],[1,1],[0,0]]]}}]}");
    put_file(root + "/text.geojson",
             "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"t\":\"a\"},"
             "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1,0],[1,1],[0,0]]]}}]}");
    // The error texts leave out the "kestran import: " prefix and the line end, which the loop
    // adds.
    const struct {
        std::string source;
        std::string wanted;
        std::string error;
    } cases[] = {
        {fixture, "code", "the field 'code' holds text, not numbers; --variables takes numeric fields only"},
        {fixture, "population,pop", "the layer has no field named 'pop' for --variables"},
        {fixture, "population,population", "the field 'population' is named twice in --variables"},
        {fixture, "population,", "--variables takes field names with commas between them, or all-numeric"},
        {root + "/text.geojson", "all-numeric", "the layer has no numeric field for --variables all-numeric"},
        {root + "/huge.geojson", "v", "feature 0: the field 'v' holds 1e+300, which number text cannot hold"},
    };
    // One snapshot serves all the cases, because each must leave the folder exactly as it was,
    // even where a valid field such as population is named before the bad one.
    const auto before = snapshot(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        const command_result r = run("import", {c.source, "--database", "NEW.", "--variables", c.wanted});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kestran import: " + c.error + "\n");
        EXPECT_EQ(snapshot(folder), before);
    }
}

// 64-bit whole numbers (a GeoPackage INTEGER, a Shapefile number ten or
// more digits wide) are numeric fields too, their values kept exactly where
// number text's twelve significant digits hold them, and rounded to them,
// said in the summary and the report, where they do not.
TEST_F(attributes, sixty_four_bit_whole_number_fields_become_variables_exactly) {
    // Beyond 32 bits, within the twelve significant digits of number text;
    // the last has fourteen.
    const std::vector<long long> births = {4000000000LL, 123456789012LL, -9876543210LL, 12345678901234LL};
    for (const char* driver_name : {"GPKG", "ESRI Shapefile"}) {
        SCOPED_TRACE(driver_name);
        const std::string path = root + (driver_name == std::string("GPKG") ? "/wide.gpkg" : "/wide.shp");
        {
            GDALDriverH driver = GDALGetDriverByName(driver_name);
            ASSERT_NE(driver, nullptr);
            // The inner block closes this dataset before the import runs; GDAL may not have
            // written everything to disk until then.
            const gis::dataset_ptr out(GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
            ASSERT_TRUE(out);
            OGRLayerH layer = GDALDatasetCreateLayer(out.get(), "wide", nullptr, wkbPolygon, nullptr);
            const gis::field_ptr field(OGR_Fld_Create("births", OFTInteger64));
            // Fifteen places hold the fourteen-digit value with one to spare, and are wide enough
            // for a Shapefile to give the field back as 64-bit.
            OGR_Fld_SetWidth(field.get(), 15);
            ASSERT_EQ(OGR_L_CreateField(layer, field.get(), TRUE), OGRERR_NONE);
            for (std::size_t i = 0; i < births.size(); ++i) {
                const gis::feature_ptr f(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
                OGR_F_SetFieldInteger64(f.get(), 0, births[i]);
                // Each area is a triangle ten units further right: the second has corners 10 0, 20
                // 0 and 20 10. Neighbours share one corner and do not overlap.
                const double x = 10.0 * static_cast<double>(i);
                const std::string wkt = "POLYGON((" + std::to_string(x) + " 0," + std::to_string(x + 10) + " 0," +
                                        std::to_string(x + 10) + " 10," + std::to_string(x) + " 0))";
                OGRGeometryH shape = nullptr;
                // GDAL moves this pointer past the text it has parsed, so it gets a variable of
                // its own.
                char* text = const_cast<char*>(wkt.c_str());
                ASSERT_EQ(OGR_G_CreateFromWkt(&text, nullptr, &shape), OGRERR_NONE);
                // The feature takes over the geometry and frees it, so shape must not be destroyed
                // here.
                OGR_F_SetGeometryDirectly(f.get(), shape);
                ASSERT_EQ(OGR_L_CreateFeature(layer, f.get()), OGRERR_NONE);
            }
        }
        // With "--report -" the report arrives in r.out together with the summary, and both are
        // searched there.
        const command_result r =
            run("import", {path, "--database", "WIDE.", "--replace", "--variables", "births", "--report", "-"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("; 1 variable written to WIDE.INF (1 value rounded to 12 significant digits);"),
                  std::string::npos)
            << r.out;
        std::vector<std::string> rounded_lines;
        std::istringstream lines(r.out);
        // The summary speaks of rounding too, so only lines starting with "feature " are kept.
        // Each is cut from its first "': " on, which drops the part that identifies the feature.
        for (std::string line; std::getline(lines, line);)
            if (line.find("rounded to 12") != std::string::npos && line.starts_with("feature "))
                rounded_lines.push_back(line.substr(line.find("': ")));
        // The stored name uses the feature's own number, which starts at 1 in a GeoPackage and at
        // 0 in a Shapefile: the fourth feature is 4 or 3, but area 4 in both.
        EXPECT_EQ(rounded_lines, (std::vector<std::string>{"': area 4; no name, stored as 'FEATURE " +
                                                           std::string(driver_name == std::string("GPKG") ? "4" : "3") +
                                                           "'; births rounded to 12 significant digits"}));
        const gis::database_contents db = loaded(folder, "WIDE.");
        ASSERT_EQ(db.variables.size(), 1U);
        std::vector<std::string> values;
        for (const decimal& v : db.variables[0].values) values.push_back(v.file_form());
        // 123456789012 has exactly twelve digits and stays whole. 12345678901234 loses its last
        // two, 34, and is written with exponent 13.
        EXPECT_EQ(values, (std::vector<std::string>{"4000000000", "123456789012", "-9876543210", "1.23456789012E13"}));
    }
}

}  // namespace
}  // namespace kestran::testing

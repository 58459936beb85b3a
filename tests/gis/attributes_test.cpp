// What a layer's features bring besides their outlines: names folded to the
// code page's letters, numeric fields as variables, and back out by export.
#include <ogr_api.h>

#include "gis/database.h"
#include "gis_fixture.h"

namespace kestran::testing {
namespace {

class attributes : public gis_test {
protected:
    const std::string fixture = std::string(KESTRAN_FIXTURES) + "/gis/names.geojson";

    gis::database_contents load(const std::string& name) {
        posix_disk disk;
        drive_map drives;
        drives.current = folder;
        record_files files(disk, drives);
        settings names;
        names.database_name = name;
        std::string error;
        const std::optional<gis::database_contents> db = gis::load_database(files, names, error);
        EXPECT_TRUE(db) << error;
        return db.value_or(gis::database_contents{});
    }

    // The text of one field of every feature of the exported layer.
    static std::vector<std::string> field_texts(const std::string& path, const char* field) {
        std::vector<std::string> texts;
        const gis::dataset_ptr dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        EXPECT_TRUE(dataset);
        if (!dataset) return texts;
        OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
        const int index = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), field);
        EXPECT_GE(index, 0) << field;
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
    EXPECT_NE(r.out.find("; 4 names folded to the code page's letters;"), std::string::npos) << r.out;
    const gis::database_contents db = load("NAMES.");
    ASSERT_EQ(db.areas.size(), 5U);
    EXPECT_EQ(db.areas[0].area_name, "Tamaki Makaurau");
    EXPECT_EQ(db.areas[1].area_name, "Sao Paulo");
    EXPECT_EQ(db.areas[2].area_name,
              "L\xA2"
              "dz");
    EXPECT_EQ(db.areas[3].area_name,
              "Gro\xE1"
              "beeren");
    EXPECT_EQ(db.areas[4].area_name, "Otakou");
    ASSERT_EQ(run("export", {root + "/names.geojson", "--database", "NAMES."}).status, 0);
    EXPECT_EQ(field_texts(root + "/names.geojson", "name"), (std::vector<std::string>{"Tamaki Makaurau", "Sao Paulo",
                                                                                      "L\xC3\xB3"
                                                                                      "dz",
                                                                                      "Gro\xC3\x9F"
                                                                                      "beeren",
                                                                                      "Otakou"}));
}

}  // namespace
}  // namespace kestran::testing

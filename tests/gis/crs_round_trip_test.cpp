// The CRS comes back as it went in: each real layer imported and exported
// to a GeoPackage gives a CRS that GDAL calls the same as the source's, and
// NAME.PRJ is a shapefile's ESRI WKT where that form holds the CRS, WKT2
// where ESRI's names would make another of it (NY8's UTM zone on Clarke 1866).
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "gis_fixture.h"

namespace kestran::testing {
namespace {

struct crs_case {
    std::string title;
    std::string (*fetch)(std::string&);
    std::string prj_starts;  // the first characters of NAME.PRJ
};

void PrintTo(const crs_case& c, std::ostream* out) { *out << c.title; }

std::string ny8_geopackage(std::string& why_not) {
    return spdata_layer(std::string(KESTRAN_BINARY_DIR) + "/debian", "NY8_bna_utm18.gpkg", why_not);
}

class crs_round_trip : public gis_test, public ::testing::WithParamInterface<crs_case> {};

TEST_P(crs_round_trip, gives_the_same_crs_back) {
    std::string why_not;
    const std::string layer = GetParam().fetch(why_not);
    if (layer.empty()) GTEST_SKIP() << why_not;
    const std::string where = root + "/db";
    std::filesystem::create_directory(where);
    ASSERT_EQ(run("import", {layer, "--database", "MAP."}, where).status, 0);
    EXPECT_TRUE(bytes_of(where + "/MAP.PRJ").starts_with(GetParam().prj_starts)) << bytes_of(where + "/MAP.PRJ");
    ASSERT_EQ(run("export", {root + "/back.gpkg"}, where).status, 0);

    const gis::dataset_ptr source(GDALOpenEx(layer.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    const gis::dataset_ptr back(GDALOpenEx((root + "/back.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(source && back);
    OGRSpatialReferenceH from = OGR_L_GetSpatialRef(GDALDatasetGetLayer(source.get(), 0));
    OGRSpatialReferenceH to = OGR_L_GetSpatialRef(GDALDatasetGetLayer(back.get(), 0));
    ASSERT_TRUE(from && to);
    const char* const options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    EXPECT_TRUE(OSRIsSameEx(from, to, options)) << OSRGetName(from) << " came back as " << OSRGetName(to);
}

INSTANTIATE_TEST_SUITE_P(
    debian_layers, crs_round_trip,
    ::testing::Values(crs_case{"natural_earth", natural_earth, "GEOGCS[\"GCS_WGS_1984\""},
                      crs_case{"north_carolina", north_carolina, "GEOGCS[\"GCS_North_American_1927\""},
                      crs_case{"boston_tracts", boston_tracts, "GEOGCS[\"GCS_North_American_1927\""},
                      crs_case{"ny8_shapefile", ny8_tracts, "PROJCS[\"WGS_1984_UTM_Zone_18N\""},
                      crs_case{"ny8_geopackage", ny8_geopackage,
                               "BOUNDCRS[SOURCECRS[PROJCRS[\"UTM Zone 18, Northern Hemisphere\""}),
    [](const auto& each) { return each.param.title; });

}  // namespace
}  // namespace kestran::testing

// The units a drawing's scale bar takes from a database's NAME.PRJ: the WKT
// read without a GIS library, and the file read through the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "db/disk.h"
#include "db/record_file.h"
#include "graphics/crs_units.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

// North Carolina's counties as Debian's r-cran-sf ships them, and as import
// writes the CRS back.
constexpr const char* nad27_esri =
    R"w(GEOGCS["GCS_North_American_1927",DATUM["D_North_American_1927",SPHEROID["Clarke_1866",6378206.4,294.9786982]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]])w";

// Each row goes through parse_crs_units on its own, and the expected unit is that of the CRS
// itself, not one nested deeper. In the US survey feet row the inner GEOGCS has a degree of
// 0.0174532925199433, yet the answer must be the outer foot of 0.304800609601219.
TEST(crs_units, read_from_each_form_of_wkt) {
    struct example {
        const char* name;
        std::string wkt;
        bool geographic;
        const char* unit;
        double factor;
        double semi_major;
    };
    // Semi-major axes are expected in metres whatever unit the ellipsoid is written in: 6378.137
    // with a LENGTHUNIT of 1000 must come out as 6378137.
    const example examples[] = {
        {"a shapefile's geographic CRS", nad27_esri, true, "Degree", 0.017453292519943295, 6378206.4},
        {"projected, in US survey feet, with GDAL's authorities",
         R"w(PROJCS["NAD83 / North Carolina (ftUS)",GEOGCS["NAD83",DATUM["North_American_Datum_1983",SPHEROID["GRS 1980",6378137,298.257222101,AUTHORITY["EPSG","7019"]]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Lambert_Conformal_Conic_2SP"],PARAMETER["standard_parallel_1",36.1666666666667],UNIT["US survey foot",0.304800609601219,AUTHORITY["EPSG","9003"]],AXIS["Easting",EAST],AXIS["Northing",NORTH]])w",
         false, "US survey foot", 0.304800609601219, 6378137},
        {"projected in metres, blanks and a line end between items",
         "PROJCS[\"OSGB 1936 / British National Grid\",\n  GEOGCS[\"OSGB 1936\", DATUM[\"x\", SPHEROID[\"Airy 1830\", "
         "6377563.396, 299.3249646]], UNIT[\"degree\", 0.0174532925199433]],\n  UNIT[\"metre\", 1]]\r\n",
         false, "metre", 1, 6378137},
        {"the second form, projected",
         R"w(PROJCRS["WGS 84 / UTM zone 31N",BASEGEOGCRS["WGS 84",DATUM["World Geodetic System 1984",ELLIPSOID["WGS 84",6378137,298.257223563,LENGTHUNIT["metre",1]]],ANGLEUNIT["degree",0.0174532925199433]],CONVERSION["UTM zone 31N",METHOD["Transverse Mercator"]],CS[Cartesian,2],AXIS["(E)",east,ORDER[1],LENGTHUNIT["metre",1]],AXIS["(N)",north,ORDER[2],LENGTHUNIT["metre",1]]])w",
         false, "metre", 1, 6378137},
        {"the second form, geographic, an ellipsoid in kilometres",
         R"w(GEOGCRS["odd",DATUM["d",ELLIPSOID["e",6378.137,298.257223563,LENGTHUNIT["kilometre",1000]]],CS[ellipsoidal,2],AXIS["latitude",north],AXIS["longitude",east],ANGLEUNIT["grad",0.015707963267949]])w",
         true, "grad", 0.015707963267949, 6378137},
        {"a quote doubled in a name",
         R"w(GEOGCS["a ""b""",DATUM["d",SPHEROID["s",6370000,0]],UNIT["degree",0.0174532925199433]])w", true, "degree",
         0.0174532925199433, 6370000},
        {"a compound CRS draws in its horizontal part",
         R"w(COMPD_CS["c",PROJCS["p",GEOGCS["g",DATUM["d",SPHEROID["s",6378137,298.257223563]],UNIT["degree",0.0174532925199433]],UNIT["foot",0.3048]],VERT_CS["v",UNIT["metre",1]]])w",
         false, "foot", 0.3048, 6378137},
    };
    for (const example& e : examples) {
        SCOPED_TRACE(e.name);
        const std::optional<crs_units> u = parse_crs_units(e.wkt);
        // ASSERT leaves the test here, because the lines below dereference the optional; rows
        // after a failing one are then not run.
        ASSERT_TRUE(u);
        EXPECT_EQ(u->geographic, e.geographic);
        EXPECT_EQ(u->unit_name, e.unit);
        EXPECT_DOUBLE_EQ(u->unit_factor, e.factor);
        // A projected CRS is measured by its linear unit alone, so the semi_major in a projected
        // row is not compared and need not agree with that row's WKT.
        if (e.geographic) {
            EXPECT_NEAR(u->semi_major, e.semi_major, 1e-6);
        }
    }
}

TEST(crs_units, what_is_no_crs_of_a_map_gives_none) {
    // Each text breaks one rule. In "no unit" the only UNIT belongs to the nested GEOGCS and must
    // not stand in for the missing one. In the last row the name runs on to the quote before
    // metre, and the quote after metre opens a string that never ends.
    const char* refused[] = {
        "",
        "not wkt at all",
        R"w(GEOCCS["WGS 84 geocentric",DATUM["d",SPHEROID["s",6378137,298.257223563]],UNIT["metre",1]])w",
        R"w(PROJCS["no unit",GEOGCS["g",UNIT["degree",0.0174532925199433]]])w",
        R"w(PROJCS["cut off",UNIT["metre",1])w",
        R"w(PROJCS["trailing",UNIT["metre",1]] and more)w",
        R"w(PROJCS["bad factor",UNIT["metre",0]])w",
        R"w(PROJCS["bad factor",UNIT["metre",nan]])w",
        R"w(GEOGCS["bad ellipsoid",DATUM["d",SPHEROID["s",-1,298]],UNIT["degree",0.0174532925199433]])w",
        R"w(PROJCS["unclosed quote,UNIT["metre",1]])w",
    };
    for (const char* wkt : refused) EXPECT_FALSE(parse_crs_units(wkt)) << wkt;
    // Nesting deeper than any CRS is refused, not followed down the stack.
    std::string deep;
    // This makes 200,000 characters with no closing bracket. Unlimited recursion could exhaust the
    // stack and end the whole test program, so returning at all matters as much as the answer.
    for (int i = 0; i < 100000; ++i) deep += "A[";
    EXPECT_FALSE(parse_crs_units(deep));
}

TEST(crs_units, metres_per_unit) {
    const crs_units feet = *parse_crs_units(R"w(PROJCS["p",UNIT["US survey foot",0.304800609601219]])w");
    // 123 is no latitude, which shows that a projected CRS answers with its unit factor and
    // ignores the argument.
    EXPECT_DOUBLE_EQ(*feet.metres_per_unit(123), 0.304800609601219);
    // A degree of longitude on the Clarke 1866 ellipsoid: 111.32 km at the
    // equator, about 90.8 km along 35.5 degrees north, none at the pole.
    const crs_units nad27 = *parse_crs_units(nad27_esri);
    // One degree in radians times the semi-major axis: 0.01745329 * 6378206.4 = 111320.7.
    EXPECT_NEAR(*nad27.metres_per_unit(0), 111320.7, 0.1);
    // The flattening has to count: a sphere of the same radius gives 111320.7 * cos(35.5) = about
    // 90628, which is outside the tolerance of 50.
    EXPECT_NEAR(*nad27.metres_per_unit(35.5), 90740, 50);
    EXPECT_NEAR(*nad27.metres_per_unit(-35.5), *nad27.metres_per_unit(35.5), 1e-6);
    // The cosine of 90 degrees is not exactly zero in floating point, so an empty result needs
    // more than a test for a zero length.
    EXPECT_FALSE(nad27.metres_per_unit(90));
    // A cosine of this number would still lie between -1 and 1 and could pass for a scale, so the
    // latitude itself has to be checked.
    EXPECT_FALSE(nad27.metres_per_unit(1e300));
}

TEST(crs_units, the_database_file_through_the_disk) {
    scratch_folder folder;
    posix_disk disk;
    drive_map drives;
    drives.current = folder.path.string();
    record_files files(disk, drives);

    EXPECT_FALSE(read_crs_units(files, "C:NC.").present);
    // Any letter case, a WKT longer than a block, the DOS end-of-file byte.
    std::string long_wkt = nad27_esri;
    // The blanks go between the quoted name and the comma, where WKT allows them, so the text
    // grows without changing its meaning.
    long_wkt.insert(long_wkt.find(",DATUM"), std::string(300, ' '));
    folder.write("nc.prj", long_wkt + "\r\n\x1a");
    database_crs_file read = read_crs_units(files, "C:NC.");
    EXPECT_TRUE(read.present);
    ASSERT_TRUE(read.units);
    EXPECT_TRUE(read.units->geographic);

    // A file there that is no CRS: present, without units.
    for (const std::string& bytes : {std::string(), std::string("GEOGCS[\0", 8), std::string(70000, 'A')}) {
        // The second text is given its length of 8 because a plain C string would stop at the NUL
        // and lose it.
        folder.write("nc.prj", bytes);
        read = read_crs_units(files, "C:NC.");
        // Presence and units are separate answers, so a caller can tell a missing file from an
        // unreadable one. The scale bars in demo_pages_test.cpp depend on it: "map units" for the
        // first, "map units (VALLEY.PRJ not read)" for the second.
        EXPECT_TRUE(read.present);
        EXPECT_FALSE(read.units);
    }
    // A folder of that name is no file.
    std::filesystem::remove(folder.path / "nc.prj");
    // nc.prj has to be gone first, or the lookup, which ignores letter case, could still find the
    // file and the folder would prove nothing.
    std::filesystem::create_directory(folder.path / "NC.PRJ");
    EXPECT_FALSE(read_crs_units(files, "C:NC.").present);
}

}  // namespace
}  // namespace kestran

// The definition's map rectangle of an imported layer: rounded outward to
// few decimals, so that an area added later can take it as its extents;
// after an import the database grows through the program's own menu, and
// check reports a rectangle no such record can hold.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gis/gis.h"
#include "gis/map_rectangle.h"
#include "gis_fixture.h"
#include "support/app_fixture.h"
#include "support/values.h"

namespace kestran::testing {
namespace {

TEST(map_rectangle, rounds_outward_to_the_fewest_decimals_within_a_hundredth_of_its_width) {
    struct case_of {
        const char* title;
        gis::map_rectangle nodes, expected;
    };
    const case_of cases[] = {
        // Degrees, 0.88 wide: three decimals move no side by more than 0.0088.
        {"boston degrees",
         {d("-71.5231092"), d("-70.6382293"), d("42.0030479"), d("42.6730728")},
         {d("-71.524"), d("-70.638"), d("42.003"), d("42.674")}},
        // Metres, 122 km wide: whole metres.
        {"utm metres",
         {d("358241.917158"), d("480393.372736"), d("4649755.01234"), d("4808545.3")},
         {d("358241"), d("480394"), d("4649755"), d("4808546")}},
        {"whole already", {d("-180"), d("180"), d("-90"), d("83.64513")}, {d("-180"), d("180"), d("-90"), d("84")}},
        // No width: within a hundredth of 1.
        {"a point", {d("5.123"), d("5.123"), d("7"), d("7")}, {d("5.12"), d("5.13"), d("7"), d("7")}},
    };
    for (const case_of& c : cases) {
        SCOPED_TRACE(c.title);
        const std::optional<gis::map_rectangle> r = gis::outward_map_rectangle(c.nodes);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->min_x.file_form(), c.expected.min_x.file_form());
        EXPECT_EQ(r->max_x.file_form(), c.expected.max_x.file_form());
        EXPECT_EQ(r->min_y.file_form(), c.expected.min_y.file_form());
        EXPECT_EQ(r->max_y.file_form(), c.expected.max_y.file_form());
        EXPECT_TRUE(gis::holds_added_area(*r));
    }
    // A layer this small and this far out takes fewer decimals than a
    // hundredth of its width asks for, so the added area's record fits.
    const std::optional<gis::map_rectangle> narrow = gis::outward_map_rectangle(
        {d("123456789.123456"), d("123456789.123457"), d("-987654321.12345"), d("-987654321.12344")});
    ASSERT_TRUE(narrow);
    EXPECT_TRUE(gis::holds_added_area(*narrow));
    EXPECT_LE(narrow->min_x, d("123456789.123456"));
    EXPECT_GE(narrow->max_y, d("-987654321.12344"));
    // Whole numbers that leave no room: nothing.
    EXPECT_FALSE(
        gis::outward_map_rectangle({d("-123456789012"), d("123456789012"), d("-123456789012"), d("123456789012")}));
}

// NY8's tracts in UTM metres: after the import the program adds two areas
// through CHANGE TOTAL # OF AREAS ON A FILE, their status records taking the
// definition's rectangle as their extents, and an imported area is edited
// and saved; check finds the database sound.
class imported_database : public app_fixture {};

TEST_F(imported_database, grows_through_the_programs_own_menu) {
    std::string why_not;
    const std::string layer = ny8_tracts(why_not);
    if (layer.empty()) GTEST_SKIP() << why_not;
    std::ostringstream out, err;
    gis::context c{files, out, err};
    const std::vector<std::string> args{layer, "--database", "NY.", "--name-field", "AREANAME"};
    ASSERT_EQ(gis::run_import(args, c), 0) << err.str();
    const std::string definition = file_bytes("NY.DBD");
    EXPECT_TRUE(definition.starts_with("281,281,358241,480394,4649755,4808546\r\n")) << definition;

    choose_option(h.keys, 8);  // CHANGE TOTAL # OF AREAS ON A FILE
    h.keys.type("2\r");
    choose_last_option(h.keys);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(state.farewell, "THANKS FOR USING TERVALIX");
    EXPECT_TRUE(file_bytes("NY.DBD").starts_with("281,283,358241,480394,4649755,4808546\r\n"));
    const std::string status = file_bytes("NY.REC");
    for (const std::size_t k : {282, 283})
        EXPECT_EQ(status.substr(k * 70, 52), "\"LATER ADDED AREA\",\"0\",358241,480394,4649755,4808546") << k;
    // An area of the import taken into the node editor, drawn and saved.
    reset_console();
    choose_option(h.keys, 2);  // CREATE OR EDIT POLYGON DATA
    choose_option(h.keys, 2);  // EDIT AN EXISTING POLYGON
    h.keys.type("1\r\rR\r S\r");
    choose_last_option(h.keys);  // the editor's menu, after the save: leave the program
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(state.error.error_code, "");
    EXPECT_EQ(state.farewell, "TO USE POLYGON EDITOR AGAIN TYPE KESTRAN ");
    EXPECT_TRUE(file_bytes("NY.DBD").starts_with("281,283,358241,480394,4649755,4808546\r\n"));
    std::ostringstream checked_out, checked_err;
    gis::context checking{files, checked_out, checked_err};
    gis::run_check({}, checking);
    EXPECT_EQ(checked_out.str().find("area added later"), std::string::npos) << checked_out.str();
    EXPECT_EQ(checked_out.str().find("area 1:"), std::string::npos) << checked_out.str();
}

}  // namespace
}  // namespace kestran::testing

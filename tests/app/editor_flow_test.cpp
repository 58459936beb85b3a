// The polygon editor inside the whole program: reached from the geographic
// data menu, its failures reaching the error screen with the editor's values.
#include "support/app_fixture.h"

#include "db/area_status.h"
#include "graphics/device.h"

using namespace kestran;
using kestran::testing::app_fixture;

namespace {

// Row of the first line of the error screen, -1 when it is not shown.
int error_screen_row(const headless_console& h) {
    for (int r = 0; r < 25; ++r) {
        if (h.row_text(r).starts_with("SORRY, BUT AN ERROR HAS OCCURED")) return r;
    }
    return -1;
}

}  // namespace

using editor_flow_test = app_fixture;

TEST_F(editor_flow_test, zoomed_one_node_polygon_reaches_the_error_screen) {
    define_database();
    choose_option(h.keys, 2);  // CREATE OR EDIT POLYGON DATA
    h.keys.type("\r");         // the new geometry file notice
    choose_option(h.keys, 1);  // CREATE A NEW POLYGON
    h.keys.type("1\r\r1\r");   // area 1, its name, one node
    h.keys.type("100\t200\r");
    h.keys.type("\r\r");               // zoomed, no node numbers: a window of no size
    EXPECT_THROW(run(), input_ended);  // waits at "?"
    EXPECT_EQ(state.error.error_code, "GE");
    const int top = error_screen_row(h);
    ASSERT_GE(top, 0);
    ASSERT_LE(top, 16);
    EXPECT_EQ(trimmed(top + 1), "START= 0   END= 0  J=  3   I= 0  PA  0");
    EXPECT_EQ(trimmed(top + 2), "ZQ41 ERROR >GE");
    EXPECT_EQ(trimmed(top + 4), "PZ 0");
    EXPECT_EQ(trimmed(top + 5), " 100                0                   1000");
    EXPECT_EQ(trimmed(top + 6), " 200                0                   500");
    EXPECT_EQ(trimmed(top + 7), " 1                  0");
    EXPECT_EQ(trimmed(top + 8), "?");
}

TEST_F(editor_flow_test, enter_after_a_failed_drawing_closes_it_and_returns_to_the_menu) {
    define_database();
    choose_option(h.keys, 2);
    h.keys.type("\r");
    choose_option(h.keys, 1);
    h.keys.type("1\r\r1\r100\t200\r\r\r");
    h.keys.type("\r");           // Enter at "?"
    choose_last_option(h.keys);  // the geographic data menu: RETURN TO DOS
    ASSERT_EQ(run(), 0);
    EXPECT_FALSE(device_open(state.graphics));
    EXPECT_EQ(state.farewell, "THANKS FOR USING TERVALIX");
}

TEST_F(editor_flow_test, saved_polygon_is_counted_in_the_menu_status) {
    define_database();
    choose_option(h.keys, 2);
    h.keys.type("\r");
    choose_option(h.keys, 1);
    h.keys.type("2\r\r3\r");
    h.keys.type("1\t1\r5\t1\r3\t4\r");
    h.keys.type("R\r ");  // regular drawing, then its key
    h.keys.type("S\r");
    choose_option(h.keys, 7);  // CHANGE ACTIVE DATA BASE NAME: keep it
    h.keys.type("\r");
    EXPECT_THROW(run(), input_ended);
    EXPECT_EQ(row(3).substr(23, 30), "POLYS LOADED=1 POLYS PLANNED=3");
    EXPECT_EQ(row(2).substr(20, 36), "POLYGON EDITOR-GRAPHICS DRAWING TO 3");
}

// A listing to the printer that fails half way: the error screen shows on
// the console, and the printer's partly written line is ended first.
TEST_F(editor_flow_test, error_while_printing_shows_the_error_screen_on_the_console) {
    define_database();
    settings names;
    names.database_name = "C:TOWNS.";
    ASSERT_FALSE(write_area_record(files, names, {"MILL END", "1", 0, 10, 0, 10}, 1).has_value());
    choose_option(h.keys, 2);  // CREATE OR EDIT POLYGON DATA
    h.keys.type("\r");         // the new (empty) geometry file notice
    choose_option(h.keys, 4);  // LIST COORDINATES TO PRINTER
    h.keys.type("\rS\r1,1\r");
    h.keys.type("\r");                 // SORRY NO DATA YET TO READ (PRESS CR)
    EXPECT_THROW(run(), input_ended);  // waits at "?"
    EXPECT_EQ(state.error.error_code, "CU");
    EXPECT_FALSE(h.con.printer_selected);
    const int top = error_screen_row(h);
    ASSERT_GE(top, 0);
    EXPECT_EQ(trimmed(top + 2), "ZQ41 ERROR >CU");
    EXPECT_EQ(trimmed(top + 8), "?");
    EXPECT_EQ(h.printed.bytes(), "TOWNS OF THE VALLEY\r\nTOWNS OF THE VALLEY\r\nMILL END\r\n\r\n");
}

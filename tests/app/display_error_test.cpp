// A drawing that fails inside the polygon editor reaches the error screen
// with the device still open, and the error screen closes it.
#include <gtest/gtest.h>

#include "db/area_status.h"
#include "db/polygon_geometry.h"
#include "graphics/device.h"
#include "support/app_fixture.h"

namespace kestran::testing {
namespace {

class display_error : public app_fixture {
protected:
    // Area 1 stored with a single node.
    void store_one_node_polygon() {
        settings names;
        names.database_name = "C:TOWNS.";
        stored_polygon p;
        p.stored_x[1] = 250;
        p.stored_y[1] = 125;
        p.node_count = 1;
        write_polygon(files, names, p, 1);
        ASSERT_NO_THROW(write_area_record(files, names, {"MILL END", "1", 250, 250, 125, 125}, 1));
    }
    // Geographic data menu option 2, EDIT AN EXISTING POLYGON of area 1, the
    // name confirmed, then the zoomed display without node numbers.
    void edit_area_one_zoomed() {
        choose_option(h.keys, 2);
        choose_option(h.keys, 2);
        h.keys.type("1\r\r");
        h.keys.type("\r\r");
    }
};

TEST_F(display_error, zoomed_one_node_polygon_reaches_the_error_screen) {
    define_database();
    store_one_node_polygon();
    edit_area_one_zoomed();
    EXPECT_THROW(run(), input_ended);  // waiting at the error screen's "?"
    EXPECT_EQ(state.error.error_code, "GE");
    EXPECT_TRUE(device_open(state.graphics));
    int error_row = -1;
    for (int r = 0; r < 25; ++r)
        if (trimmed(r) == "ZQ41 ERROR >GE") error_row = r;
    ASSERT_GE(error_row, 2);
    EXPECT_EQ(trimmed(error_row - 2), "SORRY, BUT AN ERROR HAS OCCURED");
    EXPECT_EQ(trimmed(error_row + 1), " 1285               0");
    // The node the zoomed fit looked at last, node 0, with the map's bounds;
    // the area, the remembered area and the label in the print zones.
    EXPECT_EQ(trimmed(error_row - 1), "START= 0   END= 0  J=  3   I= 0  PA  0");
    EXPECT_EQ(trimmed(error_row + 2), "PZ 0");
    EXPECT_EQ(trimmed(error_row + 3), " 250                0                   1000");
    EXPECT_EQ(trimmed(error_row + 4), " 125                0                   500");
    EXPECT_EQ(trimmed(error_row + 5), " 1                  0                  1");
    EXPECT_EQ(trimmed(error_row + 6), "?");
    EXPECT_EQ(trimmed(error_row - 3), "MILL END           1");  // the console line of the drawing
    // Over the drawing the terminal shows the console line and the whole
    // report after it, the "?" prompt last.
    ASSERT_TRUE(h.con.graphics.has_value());
    EXPECT_EQ(h.con.graphics->lines_written, 9);
}

// An answer at "?" waits for one more key, closes the device and leaves.
TEST_F(display_error, answer_at_the_error_screen_closes_the_drawing_and_leaves) {
    define_database();
    store_one_node_polygon();
    edit_area_one_zoomed();
    h.keys.type("x\r");
    h.keys.type(" ");
    ASSERT_EQ(run(), 0);
    EXPECT_FALSE(device_open(state.graphics));
    EXPECT_EQ(state.farewell, "TO USE POLYGON EDITOR AGAIN TYPE KESTRAN ");
    EXPECT_FALSE(h.keys.keys_left());
}

}  // namespace
}  // namespace kestran::testing

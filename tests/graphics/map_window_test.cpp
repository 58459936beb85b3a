// Fitting the map window: the viewport from the device's proportions and the
// window squared around its extents, for the group display's top of 0.95.
#include <gtest/gtest.h>

#include "display_fixture.h"
#include "graphics/map_window.h"

namespace kestran::testing {
namespace {

using map_window = display_test;

// Extents x 0..100, y 0..50 (the 4 by 3 example) and their mirror image,
// on surfaces of each proportion, one after the other: each fit takes the
// margins of its own device alone.
TEST_F(map_window, viewport_and_window_follow_each_device) {
    struct fit_case {
        int width, height;
        const char *x0, *x1, *y0, *y1;      // extents
        const char *vx0, *vx1, *vy0, *vy1;  // viewport
        const char *wx0, *wx1, *wy0, *wy1;  // window
    };
    const fit_case cases[] = {
        {400, 300, "0", "100", "0", "50", "0.125", "0.825", "0", "0.95", "0", "100", "-25", "75"},
        {300, 400, "0", "100", "0", "50", "0", "0.95", "0.125", "0.825", "0", "100", "-25", "75"},
        {500, 500, "0", "50", "0", "100", "0", "0.95", "0", "0.95", "-25", "75", "0", "100"},
        {400, 300, "10", "10", "0", "80", "0.125", "0.825", "0", "0.95", "-30", "50", "0", "80"},
    };
    for (const fit_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        recording_driver surface(c.width, c.height);
        graphics.fixed_driver = &surface;
        open_device(graphics, hc.con, files(), 1);
        place_map(graphics, d("0.95"), d(c.x0), d(c.x1), d(c.y0), d(c.y1));
        EXPECT_EQ(graphics.viewport_x_left, d(c.vx0));
        EXPECT_EQ(graphics.viewport_x_right, d(c.vx1));
        EXPECT_EQ(graphics.viewport_y_bottom, d(c.vy0));
        EXPECT_EQ(graphics.viewport_y_top, d(c.vy1));
        EXPECT_EQ(graphics.window_x_left, d(c.wx0));
        EXPECT_EQ(graphics.window_x_right, d(c.wx1));
        EXPECT_EQ(graphics.window_y_bottom, d(c.wy0));
        EXPECT_EQ(graphics.window_y_top, d(c.wy1));
        close_device(graphics);
    }
}

// A selection whose start lies above its end reads no record: the window
// keeps its starting values, running from 999999 down to -9999999.
TEST_F(map_window, empty_selection_keeps_the_starting_window) {
    open_device(graphics, hc.con, files(), 1);
    display_context c = context();
    fit_group_window(c, d("5"), d("3"), false);
    EXPECT_EQ(graphics.window_x_left, d("999999"));
    EXPECT_EQ(graphics.window_x_right, d("-9999999"));
    EXPECT_EQ(graphics.window_y_bottom, d("999999"));
    EXPECT_EQ(graphics.window_y_top, d("-9999999"));
    close_device(graphics);
}

// Every area of the selection counts, digitised or not.
TEST_F(map_window, group_window_spans_every_area_selected) {
    blank_status_file();
    store_area(1, "NORTH", {{"10", "10"}, {"30", "30"}});
    ASSERT_NO_THROW(write_area_record(files(), setup, {"EMPTY", "0", d("-50"), d("0"), d("0"), d("5")}, 2));
    open_device(graphics, hc.con, files(), 1);
    display_context c = context();
    fit_group_window(c, d("1"), d("2"), false);
    // x -50..30 (80), y 0..30 widened by 25 on each side.
    EXPECT_EQ(graphics.window_x_left, d("-50"));
    EXPECT_EQ(graphics.window_x_right, d("30"));
    EXPECT_EQ(graphics.window_y_bottom, d("-25"));
    EXPECT_EQ(graphics.window_y_top, d("55"));
    EXPECT_EQ(diag.loop_i, decimal(2));
    close_device(graphics);
}

// Maps in today's coordinates: a UTM zone (northings beyond five million),
// the New York boroughs in feet (every node beyond 99999) and longitudes
// west of Greenwich. Each window is the data's own, squared about its centre.
TEST_F(map_window, windows_fit_data_wherever_it_lies) {
    blank_status_file();
    store_area(1, "LOWER", {{"512000", "5300000"}, {"515000", "5304000"}});
    store_area(2, "UPPER", {{"515000", "5301000"}, {"519000", "5302000"}});
    store_area(3, "WEST", {{"-123.5", "-45.25"}, {"-121.5", "-44.75"}});
    open_device(graphics, hc.con, files(), 1);
    display_context c = context();
    // x 512000..519000 (7000), y 5300000..5304000 (4000) widened by 1500.
    fit_group_window(c, d("1"), d("2"), false);
    EXPECT_EQ(graphics.window_x_left, d("512000"));
    EXPECT_EQ(graphics.window_x_right, d("519000"));
    EXPECT_EQ(graphics.window_y_bottom, d("5298500"));
    EXPECT_EQ(graphics.window_y_top, d("5305500"));
    // A range after area 1 takes its window from its own areas: x
    // 515000..519000 (4000), y 5301000..5302000 (1000) widened by 1500.
    fit_group_window(c, d("2"), d("2"), false);
    EXPECT_EQ(graphics.window_x_left, d("515000"));
    EXPECT_EQ(graphics.window_x_right, d("519000"));
    EXPECT_EQ(graphics.window_y_bottom, d("5299500"));
    EXPECT_EQ(graphics.window_y_top, d("5303500"));
    // x -123.5..-121.5 (2), y -45.25..-44.75 (0.5) widened by 0.75.
    fit_group_window(c, d("3"), d("3"), false);
    EXPECT_EQ(graphics.window_x_left, d("-123.5"));
    EXPECT_EQ(graphics.window_x_right, d("-121.5"));
    EXPECT_EQ(graphics.window_y_bottom, d("-46"));
    EXPECT_EQ(graphics.window_y_top, d("-44"));

    // Zoomed: x 913175..1067383 (154208), y 120122..272844 (152722)
    // widened by 743.
    work({{"913175", "120122"}, {"1067383", "120122"}, {"990000", "272844"}});
    fit_polygon_window(c, false);
    EXPECT_EQ(graphics.window_x_left, d("913175"));
    EXPECT_EQ(graphics.window_x_right, d("1067383"));
    EXPECT_EQ(graphics.window_y_bottom, d("119379"));
    EXPECT_EQ(graphics.window_y_top, d("273587"));
    // x -250000..-200000 (50000), y -150000..-140000 (10000) widened by 20000.
    work({{"-250000", "-150000"}, {"-200000", "-140000"}});
    fit_polygon_window(c, false);
    EXPECT_EQ(graphics.window_x_left, d("-250000"));
    EXPECT_EQ(graphics.window_x_right, d("-200000"));
    EXPECT_EQ(graphics.window_y_bottom, d("-170000"));
    EXPECT_EQ(graphics.window_y_top, d("-120000"));
    close_device(graphics);
}

}  // namespace
}  // namespace kestran::testing

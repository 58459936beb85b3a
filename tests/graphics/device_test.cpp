// The graphics device layer against a recording driver: mapping, clipping,
// pen, polyline, text, heights, aspect and the errors callers rely on.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "core/error.h"
#include "db/record_file.h"
#include "graphics/device.h"
#include "graphics/drivers.h"
#include "graphics/map_window.h"
#include "support/headless.h"
#include "support/recording_driver.h"
#include "support/values.h"

namespace kestran {
namespace {

using call = recording_driver::call;

struct layer : ::testing::Test {
    headless_console hc;
    posix_disk disk;
    record_files files{disk};
    recording_driver rec{400, 300};
    graphics_state gs;

    void SetUp() override {
        gs.fixed_driver = &rec;
        open_device(gs, hc.con, files, 1);
    }

    std::vector<call> lines() const {
        std::vector<call> out;
        for (const call& c : rec.calls)
            if (c.what == call::kind::line) out.push_back(c);
        return out;
    }
    std::string text_drawn() const {
        std::string out;
        for (const call& c : rec.calls)
            if (c.what == call::kind::character) out += static_cast<char>(c.code);
        return out;
    }
    void segment(const char* x0, const char* y0, const char* x1, const char* y1) {
        end_plot(gs);
        plot_point(gs, d(x0), d(y0));
        plot_point(gs, d(x1), d(y1));
    }
};

void expect_line(const call& c, double x0, double y0, double x1, double y1) {
    EXPECT_NEAR(c.x0, x0, 1e-9);
    EXPECT_NEAR(c.y0, y0, 1e-9);
    EXPECT_NEAR(c.x1, x1, 1e-9);
    EXPECT_NEAR(c.y1, y1, 1e-9);
}

TEST_F(layer, opens_on_the_unit_square) {
    segment("0", "0", "1", "1");
    segment("0.25", "0.5", "0.75", "0.1");
    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    expect_line(got[0], 0, 0, 400, 300);
    expect_line(got[1], 100, 150, 300, 30);
    EXPECT_EQ(got[0].colour, 1);
}

// The group display's frame on a surface 4 wide by 3 high, step by step as
// the map window fitting does it: margins from the aspect, the square window
// around extents x 0..100, y 0..50.
TEST_F(layer, group_display_frame_on_a_four_by_three_surface) {
    const aspect_ratio a = ask_aspect(gs);
    EXPECT_EQ(a.x_aspect, d("1"));
    EXPECT_EQ(a.y_aspect, d("0.75"));
    const decimal top = d("0.95");
    const decimal x_margin = a.x_aspect == decimal(1) ? (decimal(1) - a.y_aspect) / decimal(2) : decimal(0);
    const decimal y_margin = a.y_aspect == decimal(1) ? (decimal(1) - a.x_aspect) / decimal(2) : decimal(0);
    EXPECT_EQ(x_margin, d("0.125"));
    EXPECT_EQ(y_margin, d("0"));
    set_viewport(gs, x_margin, top - x_margin, y_margin, top - y_margin);
    EXPECT_EQ(gs.viewport_x_right, d("0.825"));
    set_window(gs, d("0"), d("100"), d("-25"), d("75"));

    segment("0", "-25", "100", "75");  // the window's corners: the viewport's
    segment("50", "25", "100", "25");  // centre to the right edge
    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    expect_line(got[0], 50, 0, 330, 285);
    expect_line(got[1], 190, 142.5, 330, 142.5);
}

TEST_F(layer, each_axis_maps_by_itself) {
    set_viewport(gs, d("0.5"), d("1"), d("0"), d("0.5"));
    set_window(gs, d("-10"), d("10"), d("100"), d("200"));
    segment("-10", "100", "0", "150");
    segment("5", "125", "10", "200");
    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    expect_line(got[0], 200, 0, 300, 75);
    expect_line(got[1], 350, 37.5, 400, 150);
}

// A group selection whose first number exceeds its last leaves the window at
// its starting values, x and y from 999999 down to -9999999: the window is
// taken as it stands, each axis mirrored, and the display shows its title.
TEST_F(layer, window_running_backwards_maps_mirrored) {
    set_window(gs, d("999999"), d("-9999999"), d("999999"), d("-9999999"));
    segment("999999", "999999", "-4500000", "-4500000");
    const auto got = lines();
    ASSERT_EQ(got.size(), 1u);
    expect_line(got[0], 0, 0, 200, 150);
    EXPECT_EQ(ask_char_height(gs), d("366666.6"));  // 10 of 300 units
}

TEST_F(layer, clips_to_the_viewport) {
    // Viewport x 100..300, y 75..225 on the device; window 0..10 both axes.
    set_viewport(gs, d("0.25"), d("0.75"), d("0.25"), d("0.75"));
    set_window(gs, d("0"), d("10"), d("0"), d("10"));
    struct clip_case {
        const char *x0, *y0, *x1, *y1;
        bool drawn;
        double cx0, cy0, cx1, cy1;
    };
    const clip_case cases[] = {
        {"2", "2", "8", "8", true, 140, 105, 260, 195},     // inside: unchanged
        {"-5", "5", "15", "5", true, 100, 150, 300, 150},   // through both sides
        {"5", "5", "5", "20", true, 200, 150, 200, 225},    // out at the top
        {"-5", "-5", "15", "15", true, 100, 75, 300, 225},  // corner to corner
        {"-5", "12", "5", "22", false, 0, 0, 0, 0},         // above, beside
        {"11", "0", "20", "10", false, 0, 0, 0, 0},         // right of it
        {"0", "10", "10", "10", true, 100, 225, 300, 225},  // along the top edge
    };
    for (const clip_case& c : cases) {
        SCOPED_TRACE(std::string(c.x0) + "," + c.y0 + " " + c.x1 + "," + c.y1);
        rec.calls.clear();
        segment(c.x0, c.y0, c.x1, c.y1);
        const auto got = lines();
        ASSERT_EQ(got.size(), c.drawn ? 1u : 0u);
        if (c.drawn) expect_line(got[0], c.cx0, c.cy0, c.cx1, c.cy1);
    }
}

TEST_F(layer, polyline_index_rules) {
    std::array<decimal, 80> xs{};
    std::array<decimal, 80> ys{};
    for (int i = 0; i < 80; ++i) {
        xs[static_cast<std::size_t>(i)] = decimal(i) / decimal(100);
        ys[static_cast<std::size_t>(i)] = d("0.5");
    }
    struct index_case {
        int last;
        std::size_t segments;
    };
    const index_case cases[] = {{-1, 0}, {-5, 0}, {0, 0}, {1, 1}, {3, 3}, {71, 71}, {72, 71}, {500, 71}};
    for (const index_case& c : cases) {
        SCOPED_TRACE(c.last);
        rec.calls.clear();
        end_plot(gs);
        plot_point(gs, d("0.9"), d("0.9"));  // pen down before: the polyline must not join it
        draw_polyline(gs, xs, ys, c.last);
        const auto got = lines();
        ASSERT_EQ(got.size(), c.segments);
        if (c.segments > 0) {
            expect_line(got.front(), 0, 150, 4, 150);
            expect_line(got.back(), 4.0 * static_cast<double>(c.segments - 1), 150,
                        4.0 * static_cast<double>(c.segments), 150);
        }
        // The pen is up afterwards: the next point only moves.
        plot_point(gs, d("0.1"), d("0.1"));
        EXPECT_EQ(lines().size(), c.segments);
    }
}

TEST_F(layer, polyline_never_reads_past_short_arrays) {
    const std::array<decimal, 3> xs{d("0"), d("0.5"), d("1")};
    const std::array<decimal, 3> ys{d("0"), d("1"), d("0")};
    draw_polyline(gs, xs, ys, 71);
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(layer, pen_moves_first_then_draws) {
    plot_point(gs, d("0.1"), d("0.1"));  // first after open: moves
    plot_point(gs, d("0.2"), d("0.1"));  // draws
    plot_point(gs, d("0.3"), d("0.1"));  // draws from the previous point
    end_plot(gs);
    plot_point(gs, d("0.5"), d("0.5"));  // moves
    plot_point(gs, d("0.6"), d("0.5"));  // draws
    pen_up(gs);
    plot_point(gs, d("0.8"), d("0.8"));  // moves
    const auto got = lines();
    ASSERT_EQ(got.size(), 3u);
    expect_line(got[0], 40, 30, 80, 30);
    expect_line(got[1], 80, 30, 120, 30);
    expect_line(got[2], 200, 150, 240, 150);
}

TEST_F(layer, colour_applies_to_later_lines_and_text) {
    segment("0", "0", "1", "0");
    set_colour(gs, 2);
    segment("0", "0.5", "1", "0.5");
    draw_text(gs, d("0.5"), d("0.5"), "A");
    set_colour(gs, 1);
    draw_text(gs, d("0.5"), d("0.2"), "B");
    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].colour, 1);
    EXPECT_EQ(got[1].colour, 2);
    ASSERT_EQ(rec.calls.size(), 4u);
    EXPECT_EQ(rec.calls[2].colour, 2);
    EXPECT_EQ(rec.calls[3].colour, 1);
}

TEST_F(layer, aspect_has_its_larger_side_exactly_one) {
    struct aspect_case {
        int w, h;
        const char *x, *y;
    };
    const aspect_case cases[] = {{400, 300, "1", "0.75"},
                                 {300, 400, "0.75", "1"},
                                 {500, 500, "1", "1"},
                                 {842, 595, "1", "0.70665083135392"},
                                 {160, 96, "1", "0.6"}};
    for (const aspect_case& c : cases) {
        SCOPED_TRACE(c.w);
        recording_driver other(c.w, c.h);
        gs.fixed_driver = &other;
        open_device(gs, hc.con, files, 3);
        const aspect_ratio a = ask_aspect(gs);
        EXPECT_EQ(a.x_aspect, d(c.x));
        EXPECT_EQ(a.y_aspect, d(c.y));
        close_device(gs);
    }
}

TEST_F(layer, char_height_smallest_and_in_use) {
    // Smallest text 10 device units of a 300-unit surface.
    EXPECT_EQ(ask_char_height(gs), d("0.033333333333333"));
    set_char_height(gs, d("0.05"));  // 15 units
    EXPECT_EQ(gs.char_height, 15);
    EXPECT_EQ(ask_char_height(gs), d("0.05"));
    set_char_height(gs, d("0.01"));  // below the smallest: the smallest
    EXPECT_EQ(gs.char_height, 10);
    set_char_height(gs, d("0"));
    EXPECT_EQ(gs.char_height, 10);
    // Twice the smallest, as the group title asks for it.
    set_char_height(gs, ask_char_height(gs) * decimal(2));
    EXPECT_EQ(gs.char_height, 20);
    // The text keeps its size on the device when the window changes; the
    // height in use is then told in the new world units.
    set_window(gs, d("0"), d("100"), d("0"), d("100"));
    EXPECT_EQ(ask_char_height(gs), d("6.6666666666667"));
}

TEST_F(layer, text_outside_the_viewport_is_dropped) {
    // Viewport x 0..200 of the 400 units; characters 5 units wide (height 10).
    set_viewport(gs, d("0"), d("0.5"), d("0"), d("1"));
    draw_text(gs, d("0.9"), d("0.5"), "ABCDEF");  // starts at 180, inside: whole
    EXPECT_EQ(text_drawn(), "ABCDEF");
    ASSERT_GE(rec.calls.size(), 6u);
    EXPECT_NEAR(rec.calls[0].x0, 180, 1e-9);
    EXPECT_NEAR(rec.calls[0].y0, 150, 1e-9);
    EXPECT_NEAR(rec.calls[1].x0, 185, 1e-9);
    EXPECT_NEAR(rec.calls[5].x0, 205, 1e-9);
    EXPECT_EQ(rec.calls[0].char_height, 10);

    // Starting on the viewport's right edge, a node number is drawn whole;
    // past the surface's edge nothing is drawn.
    rec.calls.clear();
    draw_text(gs, d("1"), d("0.5"), "71");
    EXPECT_EQ(text_drawn(), "71");

    rec.calls.clear();
    set_window(gs, d("0"), d("10"), d("0"), d("10"));
    draw_text(gs, d("-0.5"), d("5"), "XYZ");  // starts at -10: X and Y outside
    EXPECT_EQ(text_drawn(), "Z");
    rec.calls.clear();
    draw_text(gs, d("5"), d("10.5"), "HIGH");  // above the viewport
    draw_text(gs, d("5"), d("-1"), "LOW");     // below it
    EXPECT_EQ(text_drawn(), "");
    rec.calls.clear();
    set_window(gs, d("0"), d("1"), d("0"), d("1"));
    set_viewport(gs, d("0"), d("1"), d("0"), d("1"));
    draw_text(gs, d("0.98"), d("0.5"), "ABC");  // 392: A ends at 397, B would end at 402
    EXPECT_EQ(text_drawn(), "A");
}

TEST_F(layer, errors) {
    // Every failure of the layer carries a graphics location.
    const auto code_in_layer = [](auto&& action) -> std::string {
        const std::optional<failure> f = failure_of(action);
        if (f) {
            EXPECT_EQ(f->location() >> 8, 0x05);
        }
        return f ? f->code() : "none";
    };
    struct viewport_case {
        const char *x0, *x1, *y0, *y1, *code;
    };
    const viewport_case viewports[] = {
        {"-0.1", "1", "0", "1", "GE"},  {"0", "1.1", "0", "1", "GE"},         {"0", "1", "-0.0001", "1", "GE"},
        {"0", "1", "0", "1.5", "GE"},   {"0.5", "0.500009", "0", "1", "GE"},  {"0", "1", "0.3", "0.30000999", "GE"},
        {"0.6", "0.4", "0", "1", "GE"}, {"0.5", "0.50001", "0", "1", "none"}, {"0", "1", "0", "1", "none"},
    };
    for (const viewport_case& c : viewports) {
        SCOPED_TRACE(std::string(c.x0) + " " + c.x1 + " " + c.y0 + " " + c.y1);
        EXPECT_EQ(code_in_layer([&] { set_viewport(gs, d(c.x0), d(c.x1), d(c.y0), d(c.y1)); }), c.code);
    }
    struct window_case {
        const char *x0, *x1, *y0, *y1, *code;
    };
    const window_case windows[] = {
        {"5", "5", "5", "5", "GE"},
        {"0", "0.000009", "0", "1", "GE"},
        {"0", "100", "7", "7", "GE"},
        {"0.000009", "0", "0", "10", "GE"},
        {"0", "10", "10", "9.999991", "GE"},
        {"10", "0", "0", "10", "none"},
        {"0", "0.00001", "0", "0.00001", "none"},
        {"-1E10", "1E10", "0", "1", "none"},
    };
    for (const window_case& c : windows) {
        SCOPED_TRACE(std::string(c.x0) + " " + c.x1 + " " + c.y0 + " " + c.y1);
        EXPECT_EQ(code_in_layer([&] { set_window(gs, d(c.x0), d(c.x1), d(c.y0), d(c.y1)); }), c.code);
    }
    // A refused window or viewport leaves the one in force.
    set_window(gs, d("0"), d("10"), d("0"), d("10"));
    code_in_layer([&] { set_window(gs, d("3"), d("3"), d("0"), d("10")); });
    EXPECT_EQ(gs.window_x_right, d("10"));

    close_device(gs);
    EXPECT_EQ(code_in_layer([&] { close_device(gs); }), "GE");
    EXPECT_EQ(code_in_layer([&] { plot_point(gs, d("0"), d("0")); }), "GE");
    EXPECT_EQ(code_in_layer([&] { ask_aspect(gs); }), "GE");
    // Window and viewport settings need no open device; a bad one is still refused.
    EXPECT_EQ(code_in_layer([&] { set_window(gs, d("0"), d("2"), d("0"), d("3")); }), "none");
    EXPECT_EQ(code_in_layer([&] { set_viewport(gs, d("0"), d("0.5"), d("0"), d("1")); }), "none");
    EXPECT_EQ(gs.window_y_top, d("3"));
    EXPECT_EQ(gs.viewport_x_right, d("0.5"));
    EXPECT_EQ(code_in_layer([&] { set_window(gs, d("5"), d("5"), d("0"), d("1")); }), "GE");
    EXPECT_EQ(code_in_layer([&] { set_viewport(gs, d("0"), d("2"), d("0"), d("1")); }), "GE");

    gs.layer_present = false;
    EXPECT_EQ(code_in_layer([&] { open_device(gs, hc.con, files, 1); }), "NG");
    EXPECT_FALSE(device_open(gs));
}

TEST_F(layer, one_device_at_a_time_and_a_fresh_start_on_each_open) {
    set_colour(gs, 2);
    set_window(gs, d("0"), d("10"), d("0"), d("10"));
    plot_point(gs, d("5"), d("5"));
    open_device(gs, hc.con, files, 2);  // the open device is closed first
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].what, call::kind::finish);
    EXPECT_EQ(gs.colour, 1);
    EXPECT_EQ(gs.window_x_right, d("1"));
    plot_point(gs, d("0.5"), d("0.5"));  // pen up after open: moves only
    EXPECT_TRUE(lines().empty());
    clear_surface(gs);
    EXPECT_EQ(rec.calls.back().what, call::kind::clear);
}

// The closing key of a drawing: on the screen it ends the drawing; on a
// file the file is written first, so that the console names it while the
// key is awaited.
TEST_F(layer, the_closing_key_of_a_file_drawing_is_awaited_with_the_file_named) {
    for (const bool on_file : {false, true}) {
        SCOPED_TRACE(on_file);
        open_device(gs, hc.con, files, 1);
        rec.calls.clear();
        rec.file_name = on_file ? "PLOT0001.SVG" : "";
        hc.con.screen = video_screen{};
        hc.con.screen_column = 1;
        hc.keys.keep_screens = true;
        hc.keys.screens.clear();
        hc.keys.type(" ");
        close_map_device(gs, hc.con);
        EXPECT_FALSE(device_open(gs));
        ASSERT_EQ(hc.keys.screens.size(), 1U);
        const std::string shown = screen_row(hc.keys.screens[0], 0).substr(0, 21);
        EXPECT_EQ(shown, on_file ? "PLOT0001.SVG WRITTEN " : std::string(21, ' '));
        ASSERT_FALSE(rec.calls.empty());
        EXPECT_EQ(rec.calls.back().what, call::kind::finish);
    }
}

TEST_F(layer, closing_a_file_device_says_which_file_was_written) {
    rec.file_name = "PLOT0001.SVG";
    hc.con.screen_column = 1;
    close_device(gs);
    EXPECT_FALSE(device_open(gs));
    EXPECT_EQ(hc.row_text(0).substr(0, 21), "PLOT0001.SVG WRITTEN ");
    EXPECT_EQ(hc.con.screen.cursor_row, 1);
}

}  // namespace
}  // namespace kestran

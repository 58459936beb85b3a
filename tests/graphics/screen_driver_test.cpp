// The terminal driver in the headless console: braille dots cell by cell,
// text cells, colours, the reserved bottom row, and the text screen back.
#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "console/primitives.h"
#include "graphics/device.h"
#include "graphics/drivers.h"
#include "support/headless.h"
#include "support/values.h"

namespace kestran {
namespace {

struct screen_drawing : ::testing::Test {
    headless_console hc;
    graphics_state gs;
    void SetUp() override { open_device_with(gs, hc.con, make_screen_driver(hc.con), 1); }
    const overlay& grid() const { return *hc.con.graphics; }
};

// 80 x 25 cells give 160 x 96 dots above the console row. A viewport 0.6
// wide makes the unit window square, 96 x 96 dots, so the diagonal is the
// dots (i, i) counted from the bottom left: per column of cells two dots,
// alternately the cell patterns U+2860 (dots 6 and 7) and U+280A (dots 2 and 4).
TEST_F(screen_drawing, diagonal_dot_by_dot) {
    set_viewport(gs, d("0"), d("0.6"), d("0"), d("1"));
    plot_point(gs, d("0"), d("0"));
    plot_point(gs, d("1"), d("1"));
    ASSERT_EQ(grid().rows, 25);
    ASSERT_EQ(grid().columns, 80);
    EXPECT_TRUE(grid().console_line_at_bottom);
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            overlay_cell expected;
            if (column < 48 && row == 23 - column / 2) expected = {column % 2 == 0 ? U'\u2860' : U'\u280A', 0x0F};
            EXPECT_EQ(grid().at(row, column), expected);
        }
    }
}

TEST_F(screen_drawing, text_and_second_colour_in_their_cells) {
    set_colour(gs, 2);
    // x 0.5 is dot 80 (column 40); y 0.5 is dot 48 from the bottom, row 11.
    draw_text(gs, d("0.5"), d("0.5"), "A\xDB");
    EXPECT_EQ(grid().at(11, 40), (overlay_cell{U'A', 0x0E}));
    EXPECT_EQ(grid().at(11, 41), (overlay_cell{U'\u2588', 0x0E}));
    // A line drawn through a text cell keeps the character.
    set_colour(gs, 1);
    plot_point(gs, d("0"), d("0.5"));
    plot_point(gs, d("1"), d("0.5"));
    EXPECT_EQ(grid().at(11, 40).glyph, U'A');
    EXPECT_EQ(grid().at(11, 39), (overlay_cell{U'\u28C0', 0x0F}));  // dots 7 and 8: the bottom of the cell
    // The last column takes a character only when it fits: x 0.9875 is dot 158.
    draw_text(gs, d("0.9875"), d("0.9"), "XY");
    EXPECT_EQ(grid().at(2, 79).glyph, U'X');
    clear_surface(gs);
    EXPECT_EQ(grid().at(11, 40), overlay_cell{});
}

TEST_F(screen_drawing, proportions_from_the_cell_grid) {
    const aspect_ratio a = ask_aspect(gs);
    EXPECT_EQ(a.x_aspect, d("1"));
    EXPECT_EQ(a.y_aspect, d("0.6"));
    EXPECT_EQ(ask_char_height(gs), d("0.041666666666667"));  // one cell, 4 of 96 dots
    set_char_height(gs, d("0.5"));
    EXPECT_EQ(ask_char_height(gs), d("0.041666666666667"));
}

TEST_F(screen_drawing, shown_at_the_key_wait_and_gone_after_closing) {
    close_device(gs);
    set_cursor(hc.con, 3, 5);
    write_attr(hc.con, "TEXT", 0x17);
    const video_screen before = hc.con.screen;

    open_device_with(gs, hc.con, make_screen_driver(hc.con), 1);
    plot_point(gs, d("0"), d("0"));
    plot_point(gs, d("0.0125"), d("0"));  // dots 0 and 2 of the bottom dot row
    hc.keys.type("x");
    EXPECT_EQ(read_key(hc.con), 'x');
    ASSERT_TRUE(hc.keys.last_overlay.has_value());
    EXPECT_EQ(hc.keys.last_overlay->at(23, 0).glyph, U'\u28C0');
    EXPECT_EQ(hc.keys.last_overlay->at(23, 1).glyph, U'\u2840');

    close_device(gs);
    EXPECT_FALSE(hc.con.graphics.has_value());
    EXPECT_EQ(hc.con.screen.cells, before.cells);
    EXPECT_EQ(hc.row_text(3).substr(5, 4), "TEXT");
}

}  // namespace
}  // namespace kestran

// Where the 80 x 25 screen stands on terminals of other sizes, and the frame
// as a terminal of 24 rows shows it.
#include "console/screen_placement.h"

#include <gtest/gtest.h>

#include <string>

namespace kestran {
namespace {

TEST(screen_placement, centred_on_larger_terminals_one_row_hidden_on_24) {
    struct placement_case {
        int lines;
        int columns;
        int cursor_row;
        bool drawing;
        screen_placement expected;
    };
    const placement_case cases[] = {
        {25, 80, 22, false, {true, 0, 0, -1}},
        {40, 120, 22, false, {true, 7, 20, -1}},
        {26, 81, 0, false, {true, 0, 0, -1}},
        {24, 80, 22, false, {true, 0, 0, 24}},  // row 23, the message row, shows
        {24, 80, -1, false, {true, 0, 0, 24}},
        {24, 80, 24, false, {true, 0, 0, 0}},  // a question on the bottom row
        {24, 80, 24, true, {true, 0, 0, 23}},  // a drawing keeps its console line
        {24, 100, 3, false, {true, 0, 10, 24}},
        {23, 80, 3, false, {false, 0, 0, -1}},
        {40, 79, 3, false, {false, 0, 0, -1}},
    };
    for (const placement_case& c : cases) {
        EXPECT_EQ(place_screen(c.lines, c.columns, c.cursor_row, c.drawing), c.expected)
            << c.lines << "x" << c.columns << " cursor " << c.cursor_row << (c.drawing ? " drawing" : "");
    }
}

// A drawing's frame larger than the screen stands at the window's corner
// when it was made for the window, centred on one grown since.
TEST(screen_placement, a_drawing_of_the_whole_window) {
    EXPECT_EQ(place_screen(40, 120, 39, true, 40, 120), (screen_placement{true, 0, 0, -1}));
    EXPECT_EQ(place_screen(50, 150, 39, true, 40, 120), (screen_placement{true, 5, 15, -1}));
    EXPECT_EQ(place_screen(24, 120, 24, true, 25, 120), (screen_placement{true, 0, 0, 23}));
}

TEST(screen_placement, a_drawing_takes_the_whole_window) {
    struct grid_case {
        int lines;
        int columns;
        drawing_grid expected;
    };
    const grid_case cases[] = {
        {25, 80, {25, 80}},    // the screen's own size
        {40, 120, {40, 120}},  // the whole of a larger window
        {24, 80, {24, 80}},    // one row less, as the screen shows on 24 rows
        {24, 132, {24, 132}},  // ... and the whole width
        {30, 70, {30, 80}},    // too narrow to show anything: never less than the screen
    };
    for (const grid_case& c : cases) {
        EXPECT_EQ(grid_for_drawing(c.lines, c.columns), c.expected) << c.lines << "x" << c.columns;
    }
}

terminal_frame numbered_rows(int cursor_row) {
    terminal_frame frame;
    for (int row = 0; row < screen_rows; ++row) {
        const std::string label = std::to_string(row);
        for (std::size_t i = 0; i < label.size(); ++i) {
            frame.cells[static_cast<std::size_t>(row) * screen_columns + i].glyph = static_cast<char32_t>(label[i]);
        }
    }
    frame.cursor_row = cursor_row;
    frame.cursor_column = 5;
    return frame;
}

std::string row_label(const terminal_frame& frame, int row) {
    std::string text;
    for (int column = 0; column < 2; ++column) {
        const char32_t glyph = frame.cells[static_cast<std::size_t>(row) * screen_columns + column].glyph;
        if (glyph != U' ') text += static_cast<char>(glyph);
    }
    return text;
}

TEST(screen_placement, rows_below_the_hidden_one_move_up) {
    const terminal_frame moved = placed_frame(numbered_rows(24), {true, 0, 0, 0});
    EXPECT_EQ(row_label(moved, 0), "1");
    EXPECT_EQ(row_label(moved, 22), "23");
    EXPECT_EQ(row_label(moved, 23), "24");
    EXPECT_EQ(row_label(moved, 24), "");
    EXPECT_EQ(moved.cursor_row, 23);
    EXPECT_EQ(moved.cursor_column, 5);

    const terminal_frame drawing = placed_frame(numbered_rows(24), {true, 0, 0, 23});
    EXPECT_EQ(row_label(drawing, 0), "0");
    EXPECT_EQ(row_label(drawing, 22), "22");
    EXPECT_EQ(row_label(drawing, 23), "24");
    EXPECT_EQ(drawing.cursor_row, 23);

    const terminal_frame hidden_cursor = placed_frame(numbered_rows(24), {true, 0, 0, 24});
    EXPECT_EQ(row_label(hidden_cursor, 23), "23");
    EXPECT_EQ(hidden_cursor.cursor_row, -1);

    const terminal_frame whole = placed_frame(numbered_rows(3), {true, 7, 20, -1});
    EXPECT_EQ(row_label(whole, 24), "24");
    EXPECT_EQ(whole.cursor_row, 3);

    // A wider frame keeps its width: each row moves up whole.
    terminal_frame wide;
    wide.columns = 120;
    wide.cells.assign(static_cast<std::size_t>(screen_rows) * 120, terminal_cell{});
    wide.cells[24 * 120 + 119].glyph = U'R';
    wide.cursor_row = 24;
    wide.cursor_column = 0;
    const terminal_frame wide_moved = placed_frame(wide, {true, 0, 0, 23});
    EXPECT_EQ(wide_moved.columns, 120);
    EXPECT_EQ(wide_moved.cells[23 * 120 + 119].glyph, U'R');
    EXPECT_EQ(wide_moved.cursor_row, 23);
}

// On a terminal of 24 rows the writer never sends a cell of the row the
// terminal lacks: a cursor move there would land on the last row and write
// over it.
TEST(screen_placement, the_row_a_terminal_lacks_is_never_sent) {
    terminal_capabilities caps;
    caps.cursor_to = [](int row, int column) { return "<" + std::to_string(row) + "," + std::to_string(column) + ">"; };
    caps.lines = screen_rows - 1;
    terminal_picture picture;
    std::string bytes;
    terminal_frame frame;
    for (int column = 0; column < screen_columns; ++column) {
        frame.cells[static_cast<std::size_t>(screen_rows - 1) * screen_columns + column].glyph = U'X';
        frame.cells[static_cast<std::size_t>(screen_rows - 2) * screen_columns + column].glyph = U'Y';
    }
    write_frame(picture, frame, caps, bytes);
    EXPECT_EQ(bytes.find('X'), std::string::npos);
    EXPECT_NE(bytes.find("<23,0>"), std::string::npos);
    EXPECT_EQ(bytes.find("<24,"), std::string::npos);
}

}  // namespace
}  // namespace kestran

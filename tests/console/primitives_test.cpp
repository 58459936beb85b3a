/*
 * Exercises the low-level screen calls, the drawing helpers built on the same screen, and the
 * message row, by examining the cells they leave behind. Most tests make a fresh headless_console,
 * set the cursor and often a background of known cells, call a helper, then compare row text,
 * attributes and cursor. Cursor positions are compared packed as row * 256 + column. Nothing
 * carries over between tests, but within one the cursor left by a call is where the next starts.
 */
#include <gtest/gtest.h>

#include "console/message_row.h"
#include "console/primitives.h"
#include "support/headless.h"

using namespace kestran;

namespace {

// Writes the cells directly, so the cursor stays put and no helper under test is involved. A
// visible character with an attribute other than 0x07 makes cleared cells distinguishable from
// untouched ones.
void fill(headless_console& h, char c, int attribute) {
    for (auto& row : h.con.screen.cells)
        for (auto& cell : row) cell = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(attribute)};
}

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

}  // namespace

TEST(bios_video, dispatches_on_low_four_bits_and_reads_cursor_packed) {
    headless_console h;
    // The last two arguments are row and column: 0x12 & 0x0F is 2, which places the cursor at row
    // 7, column 33.
    bios_video_call(h.con.screen, 0x12, 0, 0, 0, 0, 0, 7, 33);  // 0x12 acts as function 2
    EXPECT_EQ(bios_video_call(h.con.screen, 3, 0, 0, 0, 0, 0, 0, 0), 7 * 256 + 33);
    EXPECT_EQ(get_cursor(h.con), 7 * 256 + 33);
    // Functions 4 and 13 issue nothing and change nothing.
    EXPECT_EQ(bios_video_call(h.con.screen, 4, 1, 2, 3, 4, 5, 6, 7), 0);
    EXPECT_EQ(get_cursor(h.con), 7 * 256 + 33);
}

TEST(bios_video, write_character_uses_whole_ch_as_repeat_count) {
    headless_console h;
    set_cursor(h.con, 2, 5);
    // A count cut to its low byte would be 300 & 0xFF = 44 and stop at column 48, so the 75
    // characters expected from column 5 prove that the whole value is used.
    bios_video_call(h.con.screen, 9, 'x', 0, 0x1E, 300, 99, 0, 0);  // count 300: cut at the row's end
    EXPECT_EQ(h.row_text(2), repeat(' ', 5) + repeat('x', 75));
    EXPECT_EQ(h.row_text(3), repeat(' ', 80));
    EXPECT_EQ(h.attribute(2, 79), 0x1E);
    EXPECT_EQ(get_cursor(h.con), 2 * 256 + 5);  // cursor does not move
}

TEST(primitives, clear_screen_blanks_grey_and_homes) {
    headless_console h;
    fill(h, '#', 0x4F);
    set_cursor(h.con, 10, 10);
    clear_screen(h.con);
    for (int r = 0; r < 25; ++r) {
        EXPECT_EQ(h.row_text(r), repeat(' ', 80));
        EXPECT_EQ(h.attribute(r, 40), 0x07);
    }
    EXPECT_EQ(get_cursor(h.con), 0);
}

TEST(primitives, clear_to_end_of_line) {
    struct row_case {
        int column;
        std::string expected;
    };
    for (const row_case& c : {row_case{0, repeat(' ', 80)}, row_case{79, repeat('#', 79) + " "},
                              row_case{30, repeat('#', 30) + repeat(' ', 50)}}) {
        headless_console h;
        fill(h, '#', 0x17);
        set_cursor(h.con, 4, c.column);
        clear_to_eol(h.con);
        EXPECT_EQ(h.row_text(4), c.expected) << c.column;
        EXPECT_EQ(h.attribute(4, 79), 0x07);
        // Looks at the cell just left of the cursor, which must keep 0x17: column 29 for a cursor
        // at 30. Column 0 has no left neighbour, so the cleared cell itself is checked for 0x07.
        EXPECT_EQ(h.attribute(4, c.column - 1 < 0 ? 0 : c.column - 1), c.column == 0 ? 0x07 : 0x17);
        EXPECT_EQ(h.row_text(5), repeat('#', 80));
        EXPECT_EQ(get_cursor(h.con), 4 * 256 + c.column);
    }
}

TEST(primitives, clear_below) {
    headless_console h;
    fill(h, '#', 0x17);
    set_cursor(h.con, 24, 3);
    clear_below(h.con);
    EXPECT_EQ(h.row_text(24), repeat('#', 80));  // row 24: nothing happens
    set_cursor(h.con, 23, 3);
    clear_below(h.con);
    // Clearing starts on the row after the cursor's, so even the cells right of column 3 survive
    // here.
    EXPECT_EQ(h.row_text(23), repeat('#', 80));
    EXPECT_EQ(h.row_text(24), repeat(' ', 80));
    EXPECT_EQ(h.attribute(24, 0), 0x07);
    EXPECT_EQ(get_cursor(h.con), 23 * 256 + 3);
}

TEST(primitives, clear_prompt_area_blanks_rows23_and24) {
    headless_console h;
    fill(h, '#', 0x17);
    set_cursor(h.con, 5, 5);
    clear_prompt_area(h.con);
    EXPECT_EQ(h.row_text(22), repeat('#', 80));
    EXPECT_EQ(h.row_text(23), repeat(' ', 80));
    EXPECT_EQ(h.row_text(24), repeat(' ', 80));
    EXPECT_EQ(get_cursor(h.con), 23 * 256);
}

TEST(primitives, write_attr_writes_glyphs_and_moves_cursor) {
    headless_console h;
    set_cursor(h.con, 5, 10);
    write_attr(h.con, "", 0x17);
    EXPECT_EQ(get_cursor(h.con), 5 * 256 + 10);
    write_attr(h.con, "A\rB", 0x117);  // only the low byte of the attribute counts
    // Three glyphs from column 10 fill columns 10 to 12, the carriage return included, so the next
    // write starts at 13.
    EXPECT_EQ(get_cursor(h.con), 5 * 256 + 13);
    EXPECT_EQ(h.con.screen.at(5, 11).character, 13);  // carriage return shown as its glyph
    EXPECT_EQ(h.attribute(5, 10), 0x17);
    write_reverse(h.con, "R");
    EXPECT_EQ(h.attribute(5, 13), 0x70);
    write_blink(h.con, "K");
    EXPECT_EQ(h.attribute(5, 14), 0x87);
}

TEST(primitives, write_beyond_column79_is_cut) {
    headless_console h;
    set_cursor(h.con, 3, 78);
    write_attr(h.con, "ABCD", 0x17);
    EXPECT_EQ(h.row_text(3).substr(78), "AB");
    EXPECT_EQ(h.row_text(4), repeat(' ', 80));
}

TEST(primitives, cursor_moves_and_insert_line) {
    headless_console h;
    set_cursor(h.con, 10, 10);
    cursor_right(h.con);
    cursor_down(h.con);
    cursor_left(h.con);
    cursor_left(h.con);
    cursor_up(h.con);
    // From 10,10: right and down give 11,11, two lefts give 11,9, and up gives 10,9.
    EXPECT_EQ(get_cursor(h.con), 10 * 256 + 9);
    // Labels the rows 'a' to 'y' in column 0, so a shifted row can be recognised by its letter.
    for (int r = 0; r < 25; ++r) {
        set_cursor(h.con, r, 0);
        write_attr(h.con, std::string(1, static_cast<char>('a' + r)), 0x17);
    }
    set_cursor(h.con, 20, 40);
    insert_line(h.con);
    // The cursor goes from column 40 to the start of the new blank line, while old rows 20 to 23
    // move to 21 to 24.
    EXPECT_EQ(get_cursor(h.con), 20 * 256);
    EXPECT_EQ(h.row_text(19)[0], 't');
    EXPECT_EQ(h.row_text(20), repeat(' ', 80));
    EXPECT_EQ(h.attribute(20, 0), 0x07);
    EXPECT_EQ(h.row_text(21)[0], 'u');
    EXPECT_EQ(h.row_text(24)[0], 'x');  // row 24's old 'y' dropped
}

TEST(primitives, draw_frame_keeps_interior_and_leaves_cursor_below) {
    headless_console h;
    set_cursor(h.con, 10, 40);
    write_attr(h.con, "KEEP", 0x07);
    // Bottom row 22, right column 78 and attribute 279, which is 0x117 and shows as 0x17. The
    // corners at columns 0 and 78 leave 77 cells for the rule, and column 79 stays blank.
    draw_frame(h.con, 22, 78, 279);
    EXPECT_EQ(h.con.frame_rule, repeat('\xCD', 77));
    EXPECT_EQ(h.row_text(0), "\xC9" + repeat('\xCD', 77) + "\xBB" + " ");
    EXPECT_EQ(h.row_text(22), "\xC8" + repeat('\xCD', 77) + "\xBC" + " ");
    EXPECT_EQ(h.row_text(10).substr(40, 4), "KEEP");
    EXPECT_EQ(h.con.screen.at(15, 0).character, 0xBA);
    EXPECT_EQ(h.con.screen.at(15, 78).character, 0xBA);
    EXPECT_EQ(h.attribute(15, 78), 0x17);
    EXPECT_EQ(h.attribute(15, 1), 0x07);
    EXPECT_EQ(get_cursor(h.con), 23 * 256);
}

TEST(primitives, centre_column_rounds_halves_away_from_zero) {
    // The expected values follow (76 - length) / 2. Long texts give a negative column, which is
    // returned as it is and not raised to 0.
    EXPECT_EQ(centre_column(std::string(35, 'x')), 21);  // 20.5
    EXPECT_EQ(centre_column(std::string(20, 'x')), 28);
    EXPECT_EQ(centre_column(""), 38);
    EXPECT_EQ(centre_column(std::string(77, 'x')), -1);  // -0.5
    EXPECT_EQ(centre_column(std::string(80, 'x')), -2);
}

TEST(message_row, a_message_takes_row_23_whole_and_leaves_the_cursor) {
    headless_console h;
    fill(h, '#', 0x1E);
    set_cursor(h.con, 22, 47);
    show_message(h.con, "NO SUCH NODE");
    // Twelve characters and 68 blanks: the old contents of the row must not show behind a short
    // message.
    EXPECT_EQ(h.row_text(23), "NO SUCH NODE" + repeat(' ', 68));
    EXPECT_EQ(h.attribute(23, 0), 0x07);
    EXPECT_EQ(h.attribute(23, 79), 0x07);
    EXPECT_EQ(h.row_text(22), repeat('#', 80));
    EXPECT_EQ(h.row_text(24), repeat('#', 80));
    EXPECT_EQ(get_cursor(h.con), 22 * 256 + 47);
    EXPECT_EQ(h.keys.bells, 0);

    // A refusal rings once; a text wider than the row is cut at its edge.
    show_refusal(h.con, repeat('X', 90));
    EXPECT_EQ(h.row_text(23), repeat('X', 80));
    EXPECT_EQ(h.keys.bells, 1);
    EXPECT_EQ(get_cursor(h.con), 22 * 256 + 47);
}

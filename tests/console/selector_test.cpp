/*
 * Runs the menu on a headless console: key presses are queued first, select_option consumes them
 * up to Enter, and the tests then compare the returned option number, the row text and the
 * attribute bytes left on the screen. The fixture supplies a console, a colour scheme and a
 * request, and googletest builds a new fixture for each test, so a change to them stays inside
 * that test. Keys must be queued before the call, since the tests feed nothing in while it runs.
 * The last test leaves the menu out and checks how cursor positions are clamped and packed.
 */
#include <gtest/gtest.h>

#include "console/keys.h"
#include "console/primitives.h"
#include "console/selector.h"
#include "support/headless.h"
#include "support/whole_screen.h"

using namespace kestran;

namespace {

// Each label is padded to 41 characters, the width of the bar in the expected screen, columns 20
// to 60. The five leading blanks put the words at column 25. The request holds a pointer to this
// vector, so the vector must outlive the request.
const std::vector<std::string> options = {
    "     SET BASIC PARAMETERS FOR A NEW FILE ", "     CREATE OR EDIT POLYGON DATA         ",
    "     DISPLAY POLYGON STATUS              ", "     REORGANIZE A GEOFILE                ",
    "     JOIN TWO DATA FILES                 ", "     IMPORT SEQUENTIAL GEODATA           ",
    "     CHANGE ACTIVE DATA BASE NAME        ", "     CHANGE TOTAL # OF AREAS ON A FILE   ",
    "     RETURN TO MAIN MENU                 ", "     RETURN TO DOS                       ",
};

struct menu_fixture : ::testing::Test {
    headless_console h;
    colour_scheme colours;
    menu_request request{" POLY FILE EXISTS C:TOWNS. VAR FILE EXISTS", "GEOGRAPHIC DATA MENU",
                         "SELECT AN OPTION:", &options, "C:TOWNS."};
    // Clears the screen first, so what a test reads afterwards comes from this run and not from an
    // earlier one. A test that wants its own text to survive has to call select_option directly.
    int run() {
        clear_screen(h.con);
        return select_option(h.con, colours, request);
    }
    // Looks for the highlight in column 20, the bar's first column, over the ten option rows 9 to
    // 18. Option n sits on row n + 8. The result is -1 when no row is highlighted and -2 when two
    // or more are, so a bar that was not erased after a move fails the comparison as well.
    int bar_row() const {
        int found = -1;
        for (int r = 9; r <= 18; ++r)
            if (h.attribute(r, 20) == 0x71) found = (found == -1 ? r : -2);
        return found;
    }
};

}  // namespace

TEST_F(menu_fixture, layout_rows_columns_and_attributes) {
    // Enter with no move before it picks the option the bar starts on, the first.
    h.keys.type("\r");
    EXPECT_EQ(run(), 1);
    // The frame, the title, the request's two lines and the database's name,
    // the question highlighted, the options with the chosen one still
    // highlighted, and the help line in reverse.
    const screen_golden menu{
        .rows = {"╔═════════════════════════════════════════════════════════════════════════════╗",
                 "║                    TERVALIX GEOGRAPHIC ANALYSIS SYSTEM                      ║",
                 "║                           GEOGRAPHIC DATA MENU                              ║",
                 "║                 POLY FILE EXISTS C:TOWNS. VAR FILE EXISTS                   ║",
                 "║                                                                             ║",
                 "║ DATABASE SET AS C:TOWNS.                                  <F1> COLOR OFF    ║",
                 "╠═════════════════════════════════════════════════════════════════════════════╣",
                 "║ SELECT AN OPTION:                                                           ║",
                 "║                                                                             ║",
                 "║                        SET BASIC PARAMETERS FOR A NEW FILE                  ║",
                 "║                        CREATE OR EDIT POLYGON DATA                          ║",
                 "║                        DISPLAY POLYGON STATUS                               ║",
                 "║                        REORGANIZE A GEOFILE                                 ║",
                 "║                        JOIN TWO DATA FILES                                  ║",
                 "║                        IMPORT SEQUENTIAL GEODATA                            ║",
                 "║                        CHANGE ACTIVE DATA BASE NAME                         ║",
                 "║                        CHANGE TOTAL # OF AREAS ON A FILE                    ║",
                 "║                        RETURN TO MAIN MENU                                  ║",
                 "║                        RETURN TO DOS                                        ║",
                 "║                                                                             ║",
                 "║                                                                             ║",
                 "║           PRESS SPACE BAR TO POINT TO OPTION, THEN PRESS ENTER              ║",
                 "╚═════════════════════════════════════════════════════════════════════════════╝"},
        .attributes = {"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
                       "B....................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB......................B",
                       "B...........................BBBBBBBBBBBBBBBBBBBB..............................B",
                       "B................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB...................B",
                       "B.............................................................................B",
                       "B.............................................................................B",
                       "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
                       "B.HHHHHHHHHHHHHHHHH...........................................................B",
                       "B.............................................................................B",
                       "B...................HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH.................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                       "B.............................................................................B",
                       "B.............................................................................B",
                       "B...........PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP..............B",
                       "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"},
        .legend = {{'B', 0x17}, {'H', 0x71}, {'P', 0x70}, {'.', 0x07}}};
    // The attribute rows line up with the text rows, one letter per cell, and the legend turns
    // each letter into a byte. The status line shows that a text's own blanks are coloured too:
    // its 42 characters, leading blank included, fill columns 17 to 58.
    EXPECT_TRUE(screen_is(h.con.screen, menu));
}

TEST_F(menu_fixture, bar_wraps_both_ways) {
    h.keys.press(scan::up);  // up from option 1: the last option
    h.keys.type("\r");
    EXPECT_EQ(run(), 10);
    // The second run also starts on option 1, not on the 10 chosen before: up gives 10, down gives
    // 1, space gives 2. Had the bar stayed on 10, the same keys would end on 1.
    h.keys.press(scan::up);
    h.keys.press(scan::down);  // down from the last option: option 1
    h.keys.type(" \r");        // space moves down too
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(bar_row(), 10);
}

TEST_F(menu_fixture, letters_act_as_their_scan_codes_and_unknown_keys_stay) {
    // The letters have the values of the arrow keys' scan codes, 0x50 for P and 0x48 for H. The
    // bar goes 1, 2, 3, 2, then x leaves it there, so Enter returns 2 and the highlight is on row
    // 10.
    h.keys.type("PPHx\r");  // P is down, H is up, x means nothing
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(bar_row(), 10);
}

TEST_F(menu_fixture, colour_toggle) {
    struct toggle_case {
        int presses;
        int normal;
        int count;
    };
    // An odd number of presses leaves 263 and an even number 279. The low bytes are 0x07 and 0x17,
    // which is why the screen checks below mask with 0xFF before comparing.
    for (const toggle_case& c : {toggle_case{1, 263, 2}, toggle_case{2, 279, 1}, toggle_case{3, 263, 2}}) {
        headless_console fresh;
        colour_scheme scheme;
        // Moves the bar off option 1 first. Without this step a result of 1 would not show that F1
        // had moved it back.
        fresh.keys.press(scan::down);
        for (int i = 0; i < c.presses; ++i) fresh.keys.press(scan::f1);
        fresh.keys.type("\r");
        EXPECT_EQ(select_option(fresh.con, scheme, request), 1) << c.presses;  // F1 puts the bar back on 1
        EXPECT_EQ(scheme.normal_attr, c.normal) << c.presses;
        EXPECT_EQ(scheme.colour_toggle_count, c.count) << c.presses;
        // The frame corner and the second option both follow the normal attribute, while the bar
        // on row 9 keeps 0x71 in either state.
        EXPECT_EQ(fresh.attribute(0, 0), c.normal & 0xFF) << c.presses;
        EXPECT_EQ(fresh.attribute(10, 20), c.normal & 0xFF) << c.presses;
        EXPECT_EQ(fresh.attribute(9, 20), 0x71) << c.presses;
        EXPECT_EQ(fresh.row_text(5).substr(60, 14), "<F1> COLOR OFF");
    }
}

TEST_F(menu_fixture, leaves_caller_text_where_it_does_not_write) {
    // Row 19 is the blank row just under the last option. The text goes there before the menu is
    // drawn, and run() is not used because it would clear it.
    set_cursor(h.con, 19, 5);
    write_attr(h.con, "CALLER", 0x07);
    h.keys.type("\r");
    select_option(h.con, colours, request);
    EXPECT_EQ(h.row_text(19).substr(5, 6), "CALLER");
}

TEST_F(menu_fixture, long_database_name_is_cut_at_the_screen_edge_and_never_wraps) {
    // 250 characters: past column 79, and past the 255 a one-byte column holds.
    std::string name;
    // The repeating alphabet makes a cut at the wrong place visible, since neighbouring characters
    // always differ.
    for (int i = 0; name.size() < 250; ++i) name += static_cast<char>('A' + i % 26);
    request.database_name = name;
    const std::string status = " POLY FILE EXISTS " + name + " VAR FILE EXISTS";
    request.status_line = status;
    h.keys.type("\r");
    EXPECT_EQ(run(), 1);
    // Row text comes back as code page bytes, 0xBA being the double vertical line. The frame, a
    // blank and the label take 18 columns, so 62 characters of the name fit before column 80.
    EXPECT_EQ(h.row_text(5), "\xBA DATABASE SET AS " + name.substr(0, 62));
    // The name runs over the right frame line at column 78, so only column 0 still has the frame's
    // attribute.
    for (int column = 0; column < 80; ++column) EXPECT_EQ(h.attribute(5, column), column == 0 ? 0x17 : 0x07);
    // The status line wider than the frame starts at column 0 and is cut too.
    EXPECT_EQ(h.row_text(3), status.substr(0, 80));
    // Nothing of either text reached any other row.
    EXPECT_EQ(h.row_text(4), "\xBA" + std::string(77, ' ') + "\xBA ");
    // The frame is 79 columns wide, hence the blank that ends each of these 80-character rows.
    EXPECT_EQ(h.row_text(6), "\xCC" + std::string(77, '\xCD') + "\xB9 ");
    EXPECT_EQ(h.row_text(7).substr(0, 19), "\xBA SELECT AN OPTION:");
}

// A position is read back as row * 256 + column, so each part has to stay within 0 to 255. The
// limit is that of a byte and not of the screen: column 255 is kept although the screen has 80
// columns.
TEST(cursor_position, never_wraps_round_the_one_byte_registers) {
    headless_console h;
    struct position_case {
        int row, column, expected;
    };
    // Values out of range stop at the nearest end instead of losing their high bits: column 300
    // becomes 255, where keeping the low byte would give 44, and column -1 becomes 0 without
    // borrowing from the row.
    const position_case cases[] = {
        {5, 79, 5 * 256 + 79},   {5, 255, 5 * 256 + 255}, {5, 256, 5 * 256 + 255},
        {5, 300, 5 * 256 + 255}, {5, -1, 5 * 256 + 0},    {300, 3, 255 * 256 + 3},
    };
    for (const position_case& c : cases) {
        set_cursor(h.con, c.row, c.column);
        EXPECT_EQ(get_cursor(h.con), c.expected) << c.row << "," << c.column;
    }
    // Adding one to the packed value here would carry into the row and give row 6, column 0. The
    // move has to leave the position unchanged.
    set_cursor(h.con, 5, 255);
    cursor_right(h.con);
    EXPECT_EQ(get_cursor(h.con), 5 * 256 + 255);
}

// The cell writer against exact bytes, on an ANSI terminal of the tests' own
// (xterm's strings): each case brings a terminal showing one frame to the
// next one and compares every byte sent.
#include "console/cell_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

namespace kestran {
namespace {

// xterm's strings, without its character set selection in sgr0.
terminal_capabilities ansi_terminal(bool utf8 = true, bool clear_in_colour = true,
                                    colour_mode mode = colour_mode::ansi16) {
    // The strings and flags here decide every byte the cases below expect. The erase strings are
    // left unset, so a test that wants erasing adds them to its own copy.
    terminal_capabilities caps;
    // Frames count rows and columns from 0 and the terminal from 1: row 5, column 10 becomes ESC
    // [6;11H.
    caps.cursor_to = [](int row, int column) {
        return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
    };
    // Colours come in the terminal's order, not in the attribute's, where red and blue are
    // swapped: the 14 in 0x4E arrives here as 11, so 11 - 8 = 3 gives ESC [93m.
    caps.foreground = [](int colour) {
        return colour < 8 ? "\x1b[3" + std::to_string(colour) + 'm' : "\x1b[9" + std::to_string(colour - 8) + 'm';
    };
    caps.background = [](int colour) {
        return colour < 8 ? "\x1b[4" + std::to_string(colour) + 'm' : "\x1b[10" + std::to_string(colour - 8) + 'm';
    };
    caps.attributes_off = "\x1b[m";
    caps.bold = "\x1b[1m";
    caps.blink = "\x1b[5m";
    caps.reverse = "\x1b[7m";
    caps.original_colours = "\x1b[39;49m";
    caps.hide_cursor = "\x1b[?25l";
    caps.show_cursor = "\x1b[?25h";
    caps.clear = "\x1b[H\x1b[2J";
    // With this off, writing the bottom right cell would scroll the screen, so the expected bytes
    // leave that cell out.
    caps.last_column_waits = false;
    caps.clear_in_colour = clear_in_colour;
    caps.mode = mode;
    caps.utf8 = utf8;
    return caps;
}

terminal_cell& at(terminal_frame& frame, int row, int column) {
    // Cells lie row after row, and the stride is the frame's own width, so the same helper serves
    // 80 and 120 columns: row 5, column 10 is cell 410 at 80 columns. Nothing is checked, so the
    // caller keeps within the frame.
    return frame.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.columns) +
                       static_cast<std::size_t>(column)];
}

// Takes one char as one cell, so the text must be plain ASCII. A text longer than the rest of its
// row would run on into the next row's cells.
void put(terminal_frame& frame, int row, int column, const std::string& text, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        at(frame, row, column + static_cast<int>(i)) = {static_cast<char32_t>(text[i]), attribute};
    }
}

// The bytes that bring a terminal showing `before` (already written once,
// from a fresh start) to `after`.
std::string bytes_between(const terminal_frame& before, const terminal_frame& after,
                          const terminal_capabilities& caps) {
    // The picture carries what the terminal shows, its colours and its cursor from the first write
    // to the second. The opening clear and drawing go to a string of their own, so the result
    // holds just the step between the two frames.
    terminal_picture picture;
    std::string ignored;
    write_frame(picture, before, caps, ignored);
    std::string bytes;
    write_frame(picture, after, caps, bytes);
    return bytes;
}

// The change edits a copy of the starting frame, and bytes is the exact output expected for that
// step, cursor moves included.
struct change_case {
    const char* name;
    std::function<void(terminal_frame&)> change;
    std::string bytes;
};

TEST(cell_writer, sends_each_change_as_its_fewest_bytes) {
    const std::vector<change_case> cases = {
        {"nothing changed", [](terminal_frame&) {}, ""},
        {"a run is one move and its glyphs", [](terminal_frame& f) { put(f, 5, 10, "HELLO", 0x07); },
         "\x1b[6;11HHELLO"},
        {"a colour change sends only the colours that change",
         [](terminal_frame& f) {
             // A needs no colour, as the clear left 0x07 in force. B in 0x4E changes both colours.
             // C in 0x47 keeps the red background, so a foreground alone is sent.
             put(f, 5, 10, "A", 0x07);
             put(f, 5, 11, "B", 0x4E);
             put(f, 5, 12, "C", 0x47);
         },
         "\x1b[6;11HA\x1b[93m\x1b[41mB\x1b[37mC"},
        {"cells a few columns on are reached by sending the cells between",
         [](terminal_frame& f) {
             // Two blanks in the look already in force cost two bytes, while the jump ESC [4;4H
             // would cost six.
             put(f, 3, 0, "X", 0x07);
             put(f, 3, 3, "Y", 0x07);
         },
         "\x1b[4;1HX  Y"},
        {"a far cell is reached by a cursor jump",
         [](terminal_frame& f) {
             // Here 39 blanks would lie between, against seven bytes for the jump ESC [4;41H.
             put(f, 3, 0, "X", 0x07);
             put(f, 3, 40, "Y", 0x07);
         },
         "\x1b[4;1HX\x1b[4;41HY"},
        {"a run to the right edge leaves the cursor's place unknown",
         [](terminal_frame& f) {
             // Terminals differ on where the cursor stands after a glyph in the last column, so W
             // gets a move of its own although a wrapping cursor would already be there.
             put(f, 0, 79, "Z", 0x07);
             put(f, 1, 0, "W", 0x07);
         },
         "\x1b[1;80HZ\x1b[2;1HW"},
        {"the bottom right cell of a terminal that would scroll stays",
         [](terminal_frame& f) { put(f, 24, 79, "Q", 0x07); }, ""},
        {"a cursor shown is moved to and turned on",
         [](terminal_frame& f) {
             // A default frame hides the cursor, so this change must both place it and show it.
             // The move comes first, so that the cursor never appears at its old place.
             f.cursor_row = 24;
             f.cursor_column = 2;
         },
         "\x1b[25;3H\x1b[?25h"},
    };
    const terminal_frame blank;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal_frame after;
        c.change(after);
        EXPECT_EQ(bytes_between(blank, after, ansi_terminal()), c.bytes);
    }
    // Cells between in another look are jumped over.
    terminal_frame bar;
    // The first frame leaves 0x70 in force, so X needs both colours again. Sending the two dashes
    // on the way to Y would take colour changes there and back, so a jump is shorter; Y then needs
    // no colour, as X's look still holds.
    put(bar, 3, 1, "--", 0x70);
    terminal_frame around = bar;
    put(around, 3, 0, "X", 0x07);
    put(around, 3, 3, "Y", 0x07);
    EXPECT_EQ(bytes_between(bar, around, ansi_terminal()), "\x1b[4;1H\x1b[37m\x1b[40mX\x1b[4;4HY");
}

TEST(cell_writer, attributes_are_turned_off_by_a_reset_and_the_rest_sent_again) {
    // With eight colours, 0x0F is colour 7 plus bold. Colour 7 is in force after the clear, so
    // bold alone is sent. The top bit of 0x87 is blink, not a bright background.
    const std::vector<change_case> cases = {
        {"bright to plain on eight colours", [](terminal_frame& f) { put(f, 0, 0, "AB", 0x0F); }, "\x1b[1mAB"},
        {"blink on", [](terminal_frame& f) { put(f, 0, 0, "A", 0x87); }, "\x1b[5mA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal_frame after;
        c.change(after);
        EXPECT_EQ(bytes_between(terminal_frame{}, after, ansi_terminal(true, true, colour_mode::ansi8)), c.bytes);
    }
    // From bold back to plain: bold cannot be turned off alone.
    terminal_frame bright;
    // The reset that ends bold also drops the colours, so both are sent again before B. No move is
    // needed: the cursor still stands at column 1, just after the A of the first frame.
    put(bright, 0, 0, "A", 0x0F);
    terminal_frame plain = bright;
    put(plain, 0, 1, "B", 0x07);
    EXPECT_EQ(bytes_between(bright, plain, ansi_terminal(true, true, colour_mode::ansi8)), "\x1b[m\x1b[37m\x1b[40mB");
    // Monochrome: a grey background is reverse, and no colour is ever sent.
    terminal_frame bar;
    put(bar, 2, 0, "OK", 0x70);
    EXPECT_EQ(bytes_between(terminal_frame{}, bar, ansi_terminal(true, true, colour_mode::monochrome)),
              "\x1b[3;1H\x1b[7mOK");
}

TEST(cell_writer, a_whole_screen_from_a_fresh_terminal) {
    terminal_frame frame;
    put(frame, 0, 0, "AB", 0x1F);
    std::string bytes;
    {
        // Clearing takes the colours in force: the blanks are there already.
        terminal_picture picture;
        // The look of the blanks is set before the clear, which then paints them all. The clear
        // also homes the cursor, so AB follows without a move, and the hiding of the cursor comes
        // last.
        write_frame(picture, frame, ansi_terminal(), bytes);
        EXPECT_EQ(bytes, "\x1b[m\x1b[37m\x1b[40m\x1b[H\x1b[2J\x1b[97m\x1b[44mAB\x1b[?25l");
    }
    {
        // A terminal that clears to its own colours: every blank is sent,
        // all but the bottom right one.
        terminal_picture picture;
        bytes.clear();
        write_frame(picture, frame, ansi_terminal(true, false), bytes);
        std::string expected = "\x1b[m\x1b[39;49m\x1b[H\x1b[2J\x1b[m\x1b[97m\x1b[44mAB\x1b[37m\x1b[40m";
        // AB takes two of the first row's 80 columns, which leaves 78 blanks.
        expected += std::string(78, ' ');
        // Each later row starts with a move, since the row before it ended at the right edge. The
        // last row stops at 79 blanks to spare the bottom right cell.
        for (int row = 1; row < screen_rows; ++row) {
            expected += "\x1b[" + std::to_string(row + 1) + ";1H";
            expected += std::string(row == screen_rows - 1 ? 79 : 80, ' ');
        }
        expected += "\x1b[?25l";
        EXPECT_EQ(bytes, expected);
    }
    {
        // Cleared in the look of the commonest blank.
        terminal_frame blue;
        // Nearly all blanks are now 0x17, so the clear is done on blue. AB in 0x1F shares that
        // background and needs just the bright foreground.
        for (auto& cell : blue.cells) cell = {U' ', 0x17};
        put(blue, 0, 0, "AB", 0x1F);
        terminal_picture picture;
        bytes.clear();
        write_frame(picture, blue, ansi_terminal(), bytes);
        EXPECT_EQ(bytes, "\x1b[m\x1b[37m\x1b[44m\x1b[H\x1b[2J\x1b[97mAB\x1b[?25l");
    }
    {
        // Forgotten (after a resize): cleared and drawn again.
        terminal_picture picture;
        write_frame(picture, frame, ansi_terminal(), bytes);
        // Forgetting drops the cells but not the look or the cursor's state: the second drawing
        // starts with no reset and does not hide the cursor again.
        picture.forget();
        bytes.clear();
        write_frame(picture, frame, ansi_terminal(), bytes);
        EXPECT_EQ(bytes, "\x1b[37m\x1b[40m\x1b[H\x1b[2J\x1b[97m\x1b[44mAB");
    }
}

TEST(cell_writer, blank_ends_are_erased_where_that_is_shorter) {
    terminal_capabilities erasing = ansi_terminal();
    erasing.erase_line = "\x1b[K";
    erasing.erase_below = "\x1b[J";
    // The same flag governs erasing: a terminal that fills with its own colours cannot be trusted
    // to leave 0x07 blanks, so they are sent as glyphs.
    terminal_capabilities clears_to_own_colours = erasing;
    clears_to_own_colours.clear_in_colour = false;
    terminal_capabilities monochrome = erasing;
    monochrome.mode = colour_mode::monochrome;
    terminal_frame lines;
    // The text fills columns 0 to 13 of rows 2 to 20, so the cases know where each row's blank end
    // begins.
    for (int row = 2; row <= 20; ++row) put(lines, row, 0, "LINE OF A MENU", 0x07);
    struct erase_case {
        const char* name;
        std::function<void(terminal_frame&)> change;
        const terminal_capabilities* caps;
        std::string bytes;
    };
    // An erase is used where it costs less than the blanks. Two blanks are two bytes against three
    // for ESC [K, so they are sent. A reverse bar is sent as 80 blanks, since an erase would not
    // leave reversed cells.
    const std::vector<erase_case> cases = {
        {"the screen's blank end is one erase", [](terminal_frame& f) { f = terminal_frame{}; }, &erasing,
         "\x1b[3;1H\x1b[J"},
        {"cells before the blank end are drawn first",
         [](terminal_frame& f) {
             terminal_frame kept = f;
             f = terminal_frame{};
             // Row 2 keeps its text apart from one letter, so the blank end starts at row 3: M is
             // drawn first, then the erase goes out from ESC [4;1H.
             for (int c = 0; c < 14; ++c) at(f, 2, c) = at(kept, 2, c);
             at(f, 2, 2) = {U'M', 0x07};
         },
         &erasing, "\x1b[3;3HM\x1b[4;1H\x1b[J"},
        {"a row's blank end is erased",
         [](terminal_frame& f) {
             // LINE becomes LIME, so output starts at column 2 with M. The unchanged E and the
             // blank at column 4 are sent to pass over them, and the erase starts at column 5,
             // where the O of the old text stood.
             put(f, 10, 4, "          ", 0x07);
             put(f, 10, 0, "LIME", 0x07);
         },
         &erasing, "\x1b[11;3HME \x1b[K"},
        {"a short blank end is sent as blanks", [](terminal_frame& f) { put(f, 10, 12, "  ", 0x07); }, &erasing,
         "\x1b[11;13H  "},
        {"a blank end in reverse is never erased", [](terminal_frame& f) { put(f, 10, 0, std::string(80, ' '), 0x70); },
         &monochrome, "\x1b[11;1H\x1b[7m" + std::string(80, ' ')},
        {"a terminal that erases to its own colours sends blanks",
         [](terminal_frame& f) { put(f, 10, 0, std::string(14, ' '), 0x07); }, &clears_to_own_colours,
         "\x1b[11;1H" + std::string(14, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal_frame after = lines;
        c.change(after);
        EXPECT_EQ(bytes_between(lines, after, *c.caps), c.bytes);
    }
}

TEST(cell_writer, glyphs_on_utf8_and_ascii_terminals) {
    video_screen screen;
    screen.at(0, 0) = {0xCD, 0x07};  // a double line
    screen.at(0, 1) = {0x82, 0x07};  // e acute
    screen.at(0, 2) = {0x00, 0x07};  // NUL shows as a blank
    screen.at(0, 3) = {0x1B, 0x07};  // a control byte is a glyph, never a control
    // No cursor in the frame, so no cursor bytes join the glyphs compared below.
    screen.cursor_row = -1;
    overlay graphics;
    graphics.rows = 1;
    graphics.columns = 3;
    // One braille dot, one control character and one glyph two columns wide. The last two would
    // upset the cursor or the columns, so both come out as a question mark.
    graphics.cells = {{U'\u2801', 0x07}, {U'\u0007', 0x07}, {U'\u4E00', 0x07}};
    graphics.console_line_at_bottom = false;
    struct glyph_case {
        const char* name;
        bool utf8;
        const overlay* graphics;
        std::string bytes;
    };
    const std::vector<glyph_case> cases = {
        {"text on UTF-8", true, nullptr, "\xe2\x95\x90\xc3\xa9 \xe2\x86\x90"},
        {"text on ASCII", false, nullptr, "-e <"},
        {"overlay on UTF-8: controls and wide glyphs are ?", true, &graphics, "\xe2\xa0\x81??"},
        {"overlay on ASCII: braille dots are #", false, &graphics, "#??"},
    };
    // Widths are the locale's: the terminal runs in the operator's.
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    // setlocale may reuse the storage its name came from, which is why the old name was copied
    // into a string before this call.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        terminal_picture picture;
        // Drawing a blank frame first gets the clear out of the way and leaves the cursor at home,
        // so the second write yields glyphs alone.
        write_frame(picture, terminal_frame{}, ansi_terminal(c.utf8), bytes);
        bytes.clear();
        write_frame(picture, compose_frame(screen, c.graphics, c.utf8), ansi_terminal(c.utf8), bytes);
        EXPECT_EQ(bytes, c.bytes);
    }
    std::setlocale(LC_CTYPE, locale.c_str());
}

// A drawing as large as the window: the frame takes the overlay's size
// within the terminal's, and never less than the screen's, with the latest
// console line on its bottom row in the text screen's columns.
TEST(cell_writer, a_drawing_takes_the_window_it_was_made_for) {
    video_screen screen;
    screen.at(10, 0) = {'Q', 0x07};
    screen.at(10, 79) = {'E', 0x07};
    // The cursor is on the row that holds Q and E; that row is the one expected at the bottom of
    // the composed frame.
    screen.cursor_row = 10;
    screen.cursor_column = 3;
    const auto drawing = [](int rows, int columns) {
        overlay graphics;
        graphics.rows = rows;
        graphics.columns = columns;
        graphics.cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), overlay_cell{});
        // Two marks in the last column show how much of the drawing survives. The second is one
        // row above the bottom, because the console line takes the bottom row.
        graphics.at(0, columns - 1) = {U'\u2801', 0x0F};
        graphics.at(rows - 2, columns - 1) = {U'\u2802', 0x0F};
        return graphics;
    };
    struct size_case {
        const char* name;
        overlay graphics;
        int most_rows;
        int most_columns;
        int rows;
        int columns;
    };
    // The sizes expected follow one rule per side: the smaller of drawing and window, but at least
    // the screen. A 40 by 120 drawing in a 30 by 100 window gives 30 by 100; 24 by 80 in a 24 by
    // 80 window is raised to 25 by 80.
    const std::vector<size_case> cases = {
        {"the whole window", drawing(40, 120), 40, 120, 40, 120},
        {"a window grown since", drawing(40, 120), 50, 150, 40, 120},
        {"a window shrunk since: as much as fits", drawing(40, 120), 30, 100, 30, 100},
        {"the screen's size on any window", drawing(25, 80), 40, 120, 25, 80},
        {"never less than the screen", drawing(24, 80), 24, 80, 25, 80},
        {"the screen's size by default", drawing(40, 120), screen_rows, screen_columns, 25, 80},
    };
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal_frame frame = compose_frame(screen, &c.graphics, true, c.most_rows, c.most_columns);
        // The sizes are asserted before any cell is read, since a wrong size would send the
        // lookups below past the end of the cells.
        ASSERT_EQ(frame.rows, c.rows);
        ASSERT_EQ(frame.columns, c.columns);
        ASSERT_EQ(frame.cells.size(), static_cast<std::size_t>(c.rows) * static_cast<std::size_t>(c.columns));
        const bool whole_width = c.columns == c.graphics.columns;
        EXPECT_EQ(at(frame, 0, c.columns - 1).glyph, whole_width ? U'\u2801' : U' ');
        // The lower mark needs the full height as well. A 24-row drawing has it on row 22, but its
        // frame has 25 rows and row 23 is looked at, so a blank is expected.
        const bool whole = whole_width && c.rows == c.graphics.rows;
        EXPECT_EQ(at(frame, c.rows - 2, c.columns - 1).glyph, whole ? U'\u2802' : U' ');
        EXPECT_EQ(at(frame, c.rows - 1, 0).glyph, U'Q');
        EXPECT_EQ(at(frame, c.rows - 1, 79).glyph, U'E');
        // The console line is 80 columns wide, so on a wider frame the bottom row is blank from
        // column 80 on.
        if (c.columns > screen_columns) {
            EXPECT_EQ(at(frame, c.rows - 1, 80).glyph, U' ');
        }
        EXPECT_EQ(frame.cursor_row, c.rows - 1);
        EXPECT_EQ(frame.cursor_column, 3);
    }
    std::setlocale(LC_CTYPE, locale.c_str());
}

// A frame of a larger window is written over its own rows and columns, and
// a frame of another size than the last is sent whole, from a clear.
TEST(cell_writer, a_larger_frame_is_written_whole_and_then_by_its_changes) {
    terminal_capabilities caps = ansi_terminal();
    caps.lines = 40;
    caps.columns = 120;
    terminal_frame big;
    big.rows = 40;
    big.columns = 120;
    // A default frame has cells for the screen's size, so they must be allotted anew to match the
    // larger rows and columns before they are indexed.
    big.cells.assign(40 * 120, terminal_cell{});
    terminal_picture picture;
    std::string bytes;
    write_frame(picture, big, caps, bytes);
    EXPECT_EQ(bytes, "\x1b[m\x1b[37m\x1b[40m\x1b[H\x1b[2J\x1b[?25l");
    EXPECT_EQ(picture.rows, 40);
    EXPECT_EQ(picture.columns, 120);

    terminal_frame dotted = big;
    // The move to row 31, column 101 lies outside an 80 by 25 screen, which shows that the frame's
    // own width and height are used.
    put(dotted, 30, 100, "AB", 0x07);
    at(dotted, 39, 119) = {U'Z', 0x07};  // the bottom right cell of a terminal that scrolls stays
    bytes.clear();
    write_frame(picture, dotted, caps, bytes);
    EXPECT_EQ(bytes, "\x1b[31;101HAB");

    bytes.clear();
    // The smaller frame forces a clear even though both frames are blank there. The colours of
    // 0x07 are still in force and the cursor is still hidden, so the clear is all that is sent.
    write_frame(picture, terminal_frame{}, ansi_terminal(), bytes);
    EXPECT_EQ(bytes, "\x1b[H\x1b[2J");
    EXPECT_EQ(picture.columns, screen_columns);
}

}  // namespace
}  // namespace kestran

/*
 * Drives the text screen through video service calls on con.screen, which also holds the cursor.
 * Relative moves read the position back, split it into row and column and set it again. Text goes
 * out one character at a time with a cursor step after each, because the character service leaves
 * the cursor where it was. Clearing and line insertion rest mostly on the scroll service.
 */
#include "console/primitives.h"

#include <string>

#include "console/output.h"

namespace kestran {
namespace {

constexpr std::uint16_t set_cursor_function = 2;
constexpr std::uint16_t read_cursor_function = 3;
constexpr std::uint16_t scroll_down_function = 7;
constexpr std::uint16_t write_character_function = 9;

std::uint16_t word(int value) { return static_cast<std::uint16_t>(value); }

// The cursor registers hold one byte each. A position beyond them stays at
// the last one instead of wrapping round to 0: a long text runs off the
// screen edge and is cut there, it never comes back in at column 0.
std::uint16_t position_byte(int value) { return word(value < 0 ? 0 : value > 255 ? 255 : value); }

// A count of 0 blanks the whole window from top to bottom, which the clearing functions rely on.
void scroll_down(console& con, int lines, int top, int bottom) {
    bios_video_call(con.screen, scroll_down_function, word(lines), 0x07, 0, word(top), 0, word(bottom), 79);
}

}  // namespace

int get_cursor(console& con) { return bios_video_call(con.screen, read_cursor_function, 0, 0, 0, 0, 0, 0, 0); }

void set_cursor(console& con, int row, int column) {
    bios_video_call(con.screen, set_cursor_function, 0, 0, 0, 0, 0, position_byte(row), position_byte(column));
}

void home_cursor(console& con) { set_cursor(con, 0, 0); }

void clear_screen(console& con) {
    scroll_down(con, 0, 0, 24);
    home_cursor(con);
}

void cursor_right(console& con) {
    const int at = get_cursor(con);
    set_cursor(con, at / 256, at % 256 + 1);
}

// At column 0 this asks for -1, which set_cursor holds at 0: the cursor stays put and does not
// climb to the row above.
void cursor_left(console& con) {
    const int at = get_cursor(con);
    set_cursor(con, at / 256, at % 256 - 1);
}

void cursor_up(console& con) {
    const int at = get_cursor(con);
    set_cursor(con, at / 256 - 1, at % 256);
}

void cursor_down(console& con) {
    const int at = get_cursor(con);
    set_cursor(con, at / 256 + 1, at % 256);
}

void clear_to_eol(console& con) {
    const int column = get_cursor(con) % 256;
    bios_video_call(con.screen, write_character_function, 0x20, 0, 0x07, word(80 - column), 0, 0, 0);
}

void clear_below(console& con) {
    const int row = get_cursor(con) / 256;
    // Nothing lies beneath row 24; the window would run from 25 to 24.
    if (row == 24) return;
    scroll_down(con, 0, row + 1, 24);
}

void clear_prompt_area(console& con) {
    set_cursor(con, 23, 0);
    // Leaves the cursor on row 23, so clear_below then blanks row 24.
    clear_to_eol(con);
    clear_below(con);
    set_cursor(con, 23, 0);
}

void insert_line(console& con) {
    const int row = get_cursor(con) / 256;
    // Rows from the cursor's down move one lower, and the text of row 24 is lost.
    scroll_down(con, 1, row, 24);
    set_cursor(con, row, 0);
}

void write_attr(console& con, std::string_view text, int attribute) {
    for (const char c : text) {
        bios_video_call(con.screen, write_character_function, static_cast<unsigned char>(c), 0, word(attribute & 0xFF),
                        1, 0, 0, 0);
        cursor_right(con);
    }
}

void write_reverse(console& con, std::string_view text) { write_attr(con, text, 0x70); }

void write_blink(console& con, std::string_view text) { write_attr(con, text, 0x87); }

void draw_frame(console& con, int bottom_row, int right_column, int attribute) {
    // Fills the space between the corners: right_column 78 gives 77 characters. It stays in con
    // because the menu draws its divider from it.
    con.frame_rule.assign(static_cast<std::size_t>(right_column > 1 ? right_column - 1 : 0), '\xCD');
    set_cursor(con, 0, 0);
    write_attr(con, "\xC9" + con.frame_rule + "\xBB", attribute);
    for (int row = 1; row <= bottom_row - 1; ++row) {
        set_cursor(con, row, 0);
        write_attr(con, "\xBA", attribute);
        set_cursor(con, row, right_column);
        write_attr(con, "\xBA", attribute);
    }
    set_cursor(con, bottom_row, 0);
    write_attr(con, "\xC8" + con.frame_rule + "\xBC", attribute);
    // The line end is sequential output: it leaves the cursor at the start of
    // the next row and resets the screen's column counter.
    console_write(con, "\r\n");
    con.screen_column = 1;
}

int centre_column(std::string_view text) {
    // ((78 - 2) - length) / 2, halves away from zero.
    const long long twice = 76 - static_cast<long long>(text.size());
    // Integer division truncates toward zero, so the sign is set aside first: length 35 gives 41,
    // then 42 / 2 = 21; length 79 gives -3, then -2.
    const long long magnitude = (twice < 0 ? -twice : twice);
    const long long rounded = (magnitude + 1) / 2;
    return static_cast<int>(twice < 0 ? -rounded : rounded);
}

}  // namespace kestran

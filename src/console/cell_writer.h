// The terminal's cell writer: from the cells a terminal shows and the cells
// wanted on it, and what the terminal can do (its capabilities as data), to
// the bytes that bring it from the one to the other. It knows no terminal and
// no ncurses: the backend fills the capabilities from terminfo, hands over
// each frame and writes the bytes out in one write; the tests give an ANSI
// terminal of their own and compare the bytes.
//
// Only cells that changed are sent; each run of them is reached with one
// cursor move (or, a few cells ahead on the same row, by sending the cells
// between again when that is shorter); each change of look is sent as the
// attributes and colours that change, with no reset at the end of a frame.
// On a terminal whose erases take the background in force, a screen is
// cleared in the look of its commonest blank, and the blank end of a row
// or of the screen is erased where that is shorter than its cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/colours.h"
#include "console/overlay.h"
#include "console/video.h"

namespace kestran {

// What a terminal can do, its strings already expanded and without padding
// marks. An empty string is a capability the terminal lacks; `foreground`
// and `background` are empty functions on a terminal without colours.
struct terminal_capabilities {
    std::function<std::string(int row, int column)> cursor_to;
    std::function<std::string(int colour)> foreground;
    std::function<std::string(int colour)> background;
    bool ansi_numbers = true;  // colours numbered as ANSI does (setaf), not as setf
    std::string attributes_off;
    std::string bold;
    std::string blink;
    std::string reverse;
    std::string original_colours;
    std::string hide_cursor;
    std::string show_cursor;
    std::string clear;
    std::string erase_line;          // from the cursor to the end of its row
    std::string erase_below;         // from the cursor to the end of the screen
    bool last_column_waits = false;  // the bottom right cell can be drawn without a scroll
    bool clear_in_colour = false;    // clearing and erasing take the background in force
    colour_mode mode = colour_mode::monochrome;
    bool utf8 = true;
    int lines = screen_rows;  // the terminal's size
    int columns = screen_columns;
};

// One cell as a terminal shows it or as it is wanted.
struct terminal_cell {
    char32_t glyph = U' ';
    std::uint8_t attribute = 0x07;
    bool operator==(const terminal_cell&) const = default;
};

using terminal_cells = std::vector<terminal_cell>;

// A frame wanted on the terminal: its cells row by row, `columns` to a row
// (the 80 x 25 screen, or a drawing that takes a larger window whole), and
// where the cursor shows (nowhere when it is off the screen).
struct terminal_frame {
    int rows = screen_rows;
    int columns = screen_columns;
    terminal_cells cells = terminal_cells(static_cast<std::size_t>(screen_rows) * screen_columns);
    int cursor_row = -1;
    int cursor_column = -1;
};

// What the terminal shows and where it stands: its cells (each either known
// or not), the look the next glyph takes (unknown after a reset), the
// cursor's place when known, whether the screen must be cleared before the
// next cells, and whether the cursor shows (-1 while unknown).
struct terminal_picture {
    struct cell {
        terminal_cell shown;
        bool known = false;
    };
    int rows = screen_rows;
    int columns = screen_columns;
    std::vector<cell> cells = std::vector<cell>(static_cast<std::size_t>(screen_rows) * screen_columns);
    std::optional<cell_look> look;
    bool cursor_known = false;
    int cursor_row = 0;
    int cursor_column = 0;
    bool clear_first = true;
    int cursor_visibility = -1;

    // Nothing on the terminal is known any more: the next frame clears it
    // and sends every cell.
    void forget();
    // The picture of a terminal area of `rows` x `columns`; a size other
    // than the last is known nowhere.
    void fit(int rows, int columns);
};

// The frame that shows a text screen, or a graphics overlay over it with the
// latest console lines at its bottom; every glyph one printable column on
// the terminal (code page 437 through UTF-8, or ASCII stand-ins). A text
// screen's frame is 80 x 25; an overlay larger than that gives a frame of
// its own size, up to `most_rows` x `most_columns` (the terminal's), and
// never smaller than 80 x 25.
terminal_frame compose_frame(const video_screen& screen, const overlay* graphics, bool utf8,
                             int most_rows = screen_rows, int most_columns = screen_columns);

// Appends to `bytes` what brings the terminal from `picture` to `frame`, and
// makes `picture` what the terminal then shows.
void write_frame(terminal_picture& picture, const terminal_frame& frame, const terminal_capabilities& caps,
                 std::string& bytes);

// Appends the bytes that set the terminal's own attributes and colours, as
// they were before the program drew.
void write_reset_look(terminal_picture& picture, const terminal_capabilities& caps, std::string& bytes);

// Appends the bytes that show (1) or hide (0) the cursor, when it is not so.
void write_cursor_visibility(terminal_picture& picture, int visibility, const terminal_capabilities& caps,
                             std::string& bytes);

}  // namespace kestran

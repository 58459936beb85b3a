// Where the program's 80 x 25 screen stands on the terminal: centred on a
// larger one, and on one of 24 rows (the common default of a terminal
// window) with one of its rows out of sight, chosen so that nothing the
// operator needs is hidden: row 24 while the cursor is elsewhere (row 23,
// the message row, always shows), row 0 while the cursor stands on row 24,
// and over a terminal drawing its unused row 23 above the console line. A
// pure function of the terminal's size and the frame, tested by table.
#pragma once

#include "console/cell_writer.h"

namespace kestran {

// The smallest terminal the screen works on.
inline constexpr int least_lines = screen_rows - 1;
inline constexpr int least_columns = screen_columns;

struct screen_placement {
    bool fits = true;       // false: the terminal is too small to show it
    int row_offset = 0;     // terminal row of the screen's row 0
    int column_offset = 0;  // terminal column of the screen's column 0
    int hidden_row = -1;    // the screen row out of sight; -1 for none
    bool operator==(const screen_placement&) const = default;
};

// The placement on a terminal of `lines` x `columns` for a frame whose
// cursor stands at `cursor_row` (-1 when it shows nowhere), `drawing` while
// a terminal drawing is shown; a drawing's frame may be larger than the
// screen (`frame_rows` x `frame_columns`, no larger than the terminal).
screen_placement place_screen(int lines, int columns, int cursor_row, bool drawing, int frame_rows = screen_rows,
                              int frame_columns = screen_columns);

// The grid of character cells a terminal drawing takes on a terminal of
// `lines` x `columns`: the whole window, one row less on one of 24 rows
// (as its screen shows), and never less than 80 columns.
struct drawing_grid {
    int rows = screen_rows;
    int columns = screen_columns;
    bool operator==(const drawing_grid&) const = default;
};
drawing_grid grid_for_drawing(int lines, int columns);

// The frame as the terminal's rows show it: the rows below the hidden one
// move up one, the last row of the result is left blank (the terminal lacks
// it), and the cursor follows its row (nowhere when its row is hidden).
// Every row keeps the frame's width.
terminal_frame placed_frame(const terminal_frame& frame, const screen_placement& placement);

}  // namespace kestran

#include "console/screen_placement.h"

#include <algorithm>

namespace kestran {

screen_placement place_screen(int lines, int columns, int cursor_row, bool drawing) {
    screen_placement p;
    if (lines < least_lines || columns < least_columns) {
        p.fits = false;
        return p;
    }
    p.column_offset = (columns - screen_columns) / 2;
    if (lines >= screen_rows) {
        p.row_offset = (lines - screen_rows) / 2;
        return p;
    }
    if (drawing) p.hidden_row = screen_rows - 2;
    else if (cursor_row == screen_rows - 1) p.hidden_row = 0;
    else p.hidden_row = screen_rows - 1;
    return p;
}

terminal_frame placed_frame(const terminal_frame& frame, const screen_placement& placement) {
    if (placement.hidden_row < 0) return frame;
    terminal_frame placed;
    const int hidden = placement.hidden_row;
    for (int row = 0; row < screen_rows - 1; ++row) {
        const int from = row < hidden ? row : row + 1;
        std::copy_n(frame.cells.begin() + static_cast<std::ptrdiff_t>(from) * screen_columns, screen_columns,
                    placed.cells.begin() + static_cast<std::ptrdiff_t>(row) * screen_columns);
    }
    if (frame.cursor_row >= 0 && frame.cursor_row != hidden) {
        placed.cursor_row = frame.cursor_row < hidden ? frame.cursor_row : frame.cursor_row - 1;
        placed.cursor_column = frame.cursor_column;
    }
    return placed;
}

}  // namespace kestran

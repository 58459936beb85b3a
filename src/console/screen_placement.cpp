/*
 * Chooses the frame's place on the terminal and the row to drop when the terminal is too short;
 * placed_frame then removes that row, while the offsets are left to the caller.
 */
#include "console/screen_placement.h"

#include <algorithm>

namespace kestran {

screen_placement place_screen(int lines, int columns, int cursor_row, bool drawing, int frame_rows, int frame_columns) {
    screen_placement p;
    if (lines < least_lines || columns < least_columns) {
        p.fits = false;
        return p;
    }
    // Clamped before halving, so a frame wider than the terminal starts at column 0; 100 columns
    // around 80 give 10.
    p.column_offset = std::max(columns - frame_columns, 0) / 2;
    if (lines >= frame_rows) {
        p.row_offset = (lines - frame_rows) / 2;
        return p;
    }
    // Tested first, so the cursor's row plays no part during a drawing.
    if (drawing) p.hidden_row = screen_rows - 2;
    else if (cursor_row == screen_rows - 1) p.hidden_row = 0;
    else p.hidden_row = screen_rows - 1;
    return p;
}

drawing_grid grid_for_drawing(int lines, int columns) {
    return {lines < screen_rows ? screen_rows - 1 : lines, std::max(columns, screen_columns)};
}

terminal_frame placed_frame(const terminal_frame& frame, const screen_placement& placement) {
    if (placement.hidden_row < 0) return frame;
    terminal_frame placed;
    placed.rows = frame.rows;
    placed.columns = frame.columns;
    placed.cells.assign(frame.cells.size(), terminal_cell{});
    const int hidden = placement.hidden_row;
    const std::ptrdiff_t width = frame.columns;
    for (int row = 0; row < frame.rows - 1; ++row) {
        // With 25 rows and row 23 hidden, row 23 takes row 24; the loop's early stop keeps row + 1
        // inside the frame.
        const int from = row < hidden ? row : row + 1;
        std::copy_n(frame.cells.begin() + from * width, width, placed.cells.begin() + row * width);
    }
    if (frame.cursor_row >= 0 && frame.cursor_row != hidden) {
        placed.cursor_row = frame.cursor_row < hidden ? frame.cursor_row : frame.cursor_row - 1;
        placed.cursor_column = frame.cursor_column;
    }
    return placed;
}

}  // namespace kestran

// A graphics overlay: a grid of Unicode cells that the terminal graphics
// driver draws (braille dots, text) and that the backend shows in place of the
// text screen while a graphics device is open. The bottom row shows the text
// screen's latest console line instead, and the rows above it the lines
// printed before it while the device is open, so that what is printed while
// the device is open stays readable. Closing the device removes the overlay and the text
// screen shows again exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestran {

struct overlay_cell {
    char32_t glyph = U' ';
    std::uint8_t attribute = 0x07;  // PC attribute byte: colour of the glyph
    bool operator==(const overlay_cell&) const = default;
};

struct overlay {
    int rows = 0;
    int columns = 0;
    std::vector<overlay_cell> cells;  // rows * columns, row by row
    bool console_line_at_bottom = true;
    // Line ends the console has written while this overlay is shown. The
    // bottom of the overlay shows that many of the latest text rows (at
    // least the latest console line), as text printed during a drawing
    // stands over it: an error report or a prompt stays readable whole.
    int lines_written = 0;

    overlay_cell& at(int row, int column) { return cells[index(row, column)]; }
    const overlay_cell& at(int row, int column) const { return cells[index(row, column)]; }
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
    }
};

}  // namespace kestran

#include "console/video.h"

#include <algorithm>

namespace kestran {
namespace {

std::uint8_t low(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }

// Scrolls the window (top, left)-(bottom, right) by `lines` rows, up or down;
// 0 lines, or as many as the window has, blanks it. The new rows take `fill`.
void scroll_window(video_screen& screen, int lines, bool up, std::uint8_t fill, int top, int left, int bottom,
                   int right) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, screen_rows - 1);
    right = std::min(right, screen_columns - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (lines == 0 || lines >= height) lines = height;
    const video_cell blank{0x20, fill};
    for (int i = 0; i < height; ++i) {
        const int row = up ? top + i : bottom - i;
        const int source = up ? row + lines : row - lines;
        for (int column = left; column <= right; ++column) {
            const bool inside = up ? source <= bottom : source >= top;
            screen.at(row, column) = inside ? screen.at(source, column) : blank;
        }
    }
    screen.changed = true;
}

// Writes `count` copies of a character from the cursor rightwards without
// moving the cursor. Cells beyond column 79 or outside rows 0 to 24 are not
// drawn: a long operator-supplied text is cut at the screen edge rather than
// spilling into the next row.
void write_repeated(video_screen& screen, std::uint8_t character, const std::uint8_t* attribute, int count) {
    for (int i = 0; i < count; ++i) {
        const int column = screen.cursor_column + i;
        if (!video_screen::on_screen(screen.cursor_row, column)) break;
        video_cell& cell = screen.at(screen.cursor_row, column);
        cell.character = character;
        if (attribute != nullptr) cell.attribute = *attribute;
    }
    screen.changed = true;
}

}  // namespace

std::uint16_t bios_video_call(video_screen& screen, std::uint16_t function, std::uint16_t al, std::uint16_t bh,
                              std::uint16_t bl, std::uint16_t ch, std::uint16_t cl, std::uint16_t dh,
                              std::uint16_t dl) {
    const std::uint8_t ah = low(function);
    const auto ax = static_cast<std::uint16_t>((ah << 8) | low(al));
    (void)bh;  // display page: only page 0 exists
    switch (function & 0x0F) {
    case 2:
        screen.cursor_row = low(dh);
        screen.cursor_column = low(dl);
        screen.changed = true;
        return ax;
    case 3: return static_cast<std::uint16_t>(screen.cursor_row * 256 + screen.cursor_column);
    case 4:
    case 13: return 0;  // no interrupt is issued
    case 6:
    case 7:
        scroll_window(screen, low(al), (function & 0x0F) == 6, low(bh), low(ch), low(cl), low(dh), low(dl));
        return ax;
    case 9: {
        // CX is the whole ch argument: the repeat count.
        const std::uint8_t attribute = low(bl);
        write_repeated(screen, low(al), &attribute, ch);
        return ax;
    }
    case 10: write_repeated(screen, low(al), nullptr, ch); return ax;
    case 12:
        (void)dh;  // pixel write: no graphics mode on the text screen
        return ax;
    default: return ax;
    }
}

}  // namespace kestran

// The emulated PC text screen: 25 rows by 80 columns of code page 437
// characters with their attribute bytes, one cursor, display page 0. Every
// screen of the system is drawn here; a console backend shows it.
#pragma once

#include <array>
#include <cstdint>

namespace kestran {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;

struct video_cell {
    std::uint8_t character = 0x20;
    std::uint8_t attribute = 0x07;
    bool operator==(const video_cell&) const = default;
};

struct video_screen {
    std::array<std::array<video_cell, screen_columns>, screen_rows> cells{};
    int cursor_row = 0;
    int cursor_column = 0;
    // Set by anything that changes a cell or the cursor; the backend clears it
    // when it has shown the screen.
    bool changed = true;

    video_cell& at(int row, int column) { return cells[row][column]; }
    const video_cell& at(int row, int column) const { return cells[row][column]; }
    static bool on_screen(int row, int column) {
        return row >= 0 && row < screen_rows && column >= 0 && column < screen_columns;
    }
};

// The BIOS video service, interrupt 10h, on page 0 of the emulated screen.
// All eight arguments are 16-bit words; the function argument becomes AH and
// dispatch is on its low four bits. Functions 2 (set cursor), 3 (read cursor),
// 6 and 7 (scroll window up and down), 9 and 10 (write character with and
// without attribute) act on the screen; the others load their registers and
// change nothing. Returns AX as left by the service, or DX for function 3.
std::uint16_t bios_video_call(video_screen& screen, std::uint16_t function, std::uint16_t al, std::uint16_t bh,
                              std::uint16_t bl, std::uint16_t ch, std::uint16_t cl, std::uint16_t dh, std::uint16_t dl);

}  // namespace kestran

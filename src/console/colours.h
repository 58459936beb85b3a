// The colours of the PC screen on a terminal: the CGA colour table, the look
// of an attribute byte in each kind of terminal, and the choice of that kind
// from what the terminal reports about itself and what the environment asks.
#pragma once

#include <array>
#include <cstdint>

namespace kestran {

// How the terminal shows the PC's sixteen colours.
enum class colour_mode : std::uint8_t {
    monochrome,   // no colours: reverse for a grey background, bold for bright
    ansi8,        // eight colours: bright foregrounds as bold
    ansi16,       // sixteen colours in ANSI order (CGA blue 1 is ANSI 4)
    cga_palette,  // sixteen colours whose values were set to the exact CGA ones
    direct,       // direct colour: the exact CGA values as 0xRRGGBB
};

// CGA colours 0 to 15 as 0xRRGGBB.
inline constexpr std::array<int, 16> cga_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// CGA numbers its colour bits blue 1, green 2, red 4; ANSI numbers them red 1,
// green 2, blue 4. Brightness (8) is the same in both.
constexpr int cga_to_ansi(int cga) { return ((cga & 1) << 2) | (cga & 2) | ((cga & 4) >> 2) | (cga & 8); }

// What the terminal reports about its colours once colours are started
// (has_colors and start_color, COLORS, can_change_color, the terminfo "RGB"
// flag), and the one environment setting that concerns them: NO_COLOR set to
// anything but the empty text asks for no colours at all.
struct colour_report {
    bool has_colours = false;
    int colours = 0;
    bool can_change_palette = false;
    bool direct_colour = false;
    bool no_colour_asked = false;
};

// The richest way the terminal can show the CGA colours: direct colour when
// it takes 24-bit values, the exact CGA palette when it has sixteen colours
// it lets us set, sixteen or eight ANSI colours, else monochrome.
colour_mode choose_colour_mode(const colour_report& report);

// The look of one PC attribute byte (bits 0-3 foreground, 4-6 background,
// 7 blink) on a terminal: colour numbers as the terminal counts them.
struct cell_look {
    int foreground = 7;
    int background = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const cell_look&) const = default;
};
cell_look attribute_look(std::uint8_t attribute, colour_mode mode);

}  // namespace kestran

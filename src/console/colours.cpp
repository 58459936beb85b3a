/*
 * Chooses how a terminal shows the CGA colours, then translates attribute bytes for that choice.
 * The mode decides whether a look carries ANSI colour numbers or 0xRRGGBB values.
 */
#include "console/colours.h"

#include <cstddef>

namespace kestran {

colour_mode choose_colour_mode(const colour_report& report) {
    if (report.no_colour_asked || !report.has_colours) return colour_mode::monochrome;
    // The tests run from richest to poorest, so a direct-colour terminal reporting only 256
    // colours falls through to the palette or ANSI modes.
    if (report.direct_colour && report.colours >= 0x1000000) return colour_mode::direct;
    if (report.colours >= 16 && report.can_change_palette) return colour_mode::cga_palette;
    if (report.colours >= 16) return colour_mode::ansi16;
    if (report.colours >= 8) return colour_mode::ansi8;
    return colour_mode::monochrome;
}

cell_look attribute_look(std::uint8_t attribute, colour_mode mode) {
    // For example, 0x1E is foreground 14 on background 1: ansi16 gives 11 on 4, ansi8 gives bold 3
    // on 4.
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    cell_look look;
    look.blink = (attribute & 0x80) != 0;
    switch (mode) {
    case colour_mode::monochrome:
        look.foreground = 7;
        look.background = 0;
        look.bold = (fg & 8) != 0;
        look.reverse = bg == 7;
        break;
    case colour_mode::ansi8:
        look.foreground = cga_to_ansi(fg & 7);
        look.background = cga_to_ansi(bg);
        look.bold = (fg & 8) != 0;
        break;
    case colour_mode::ansi16:
    case colour_mode::cga_palette:
        look.foreground = cga_to_ansi(fg);
        look.background = cga_to_ansi(bg);
        break;
    case colour_mode::direct:
        look.foreground = cga_rgb[static_cast<std::size_t>(fg)];
        look.background = cga_rgb[static_cast<std::size_t>(bg)];
        break;
    }
    return look;
}

}  // namespace kestran

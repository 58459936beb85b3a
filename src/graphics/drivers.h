// The drivers behind the graphics device layer: the terminal (braille dots in
// the console's graphics overlay), and SVG, PNG and PDF files through cairo.
// The driver of a device number is named by the ASSIGN.SYS entry of that
// number.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "graphics/device.h"

namespace kestran {

enum class driver_kind { screen, svg, png, pdf };

struct driver_choice {
    driver_kind kind = driver_kind::screen;
    std::string pattern;  // file name pattern; empty gives the driver's default
};

// The driver item of a device entry: "SCREEN", "SVG", "PNG" or "PDF" (any
// case, blanks around ignored), a file driver optionally followed by "=" and a
// file name pattern. Any other word names no driver installed here: nullopt.
// A pattern must stay in its folder (no "/", "\", "..", control characters)
// and hold exactly one counter, a run of 1 to 9 "#": otherwise "IF".
std::optional<driver_choice> parse_driver_item(std::string_view item);

// The name a pattern gives for a counter value: the "#" run becomes the
// number with leading zeros ("PLOT####.SVG", 1 -> "PLOT0001.SVG").
std::string plot_file_name(std::string_view pattern, long long counter);

// Draws into con.graphics, sized by the backend's overlay grid; the bottom row
// is left to the console line. Colour 1 is bright white, colour 2 yellow.
std::unique_ptr<graphics_driver> make_screen_driver(console& con);

// Writes one file in `folder` (empty: the current folder), named by the
// pattern with the first counter value whose file does not exist yet
// (defaults PLOT####.SVG, PLOT####.PNG, PLOT####.PDF). SVG and PNG are
// 800 x 600 pixels, PDF an A4 landscape page of 842 x 595 points; lines and
// text in blue (colour 1) and red (colour 2) on white.
std::unique_ptr<graphics_driver> make_file_driver(driver_kind kind, std::string_view pattern,
                                                  const std::filesystem::path& folder);

// The surface of a file device in its units (pixels, or points for PDF) and
// the smallest text it draws; a character's advance is file_char_width of
// its height, three fifths of it.
struct file_surface {
    int width = 0;
    int height = 0;
    int smallest_char_height = 0;
};
file_surface file_surface_of(driver_kind kind);
int file_char_width(int char_height);

// Unicode glyph of a code page 437 character.
char32_t cp437_glyph(unsigned char code);

}  // namespace kestran

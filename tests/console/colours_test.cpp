/*
 * Checks two pure functions with tables: attribute_look, which turns a CGA attribute byte into a
 * cell's look for a given colour mode, and choose_colour_mode, which picks that mode from a
 * terminal's report. Neither test needs a console, and the expected values alone fix the mapping.
 */
#include "console/colours.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestran {
namespace {

TEST(attribute_look, cga_colours_in_each_terminal_kind) {
    struct look_case {
        int attribute;
        colour_mode mode;
        cell_look expected;
    };
    // The low four bits give the foreground and the next three the background. CGA and ANSI number
    // red and blue the other way round, so 0x4E has foreground 14, which becomes 11, and
    // background 4, which becomes 1. With eight colours a bright foreground turns into the third
    // field instead, so 0x09 gives 4 and true. The top bit sets the fourth field.
    const std::vector<look_case> cases = {
        {0x17, colour_mode::ansi16, {7, 4, false, false, false}},
        {0x71, colour_mode::ansi16, {4, 7, false, false, false}},
        {0x4E, colour_mode::ansi16, {11, 1, false, false, false}},      // yellow on red
        {0x36, colour_mode::cga_palette, {3, 6, false, false, false}},  // brown on cyan
        {0x87, colour_mode::ansi16, {7, 0, false, true, false}},
        {0x1F, colour_mode::ansi8, {7, 4, true, false, false}},
        {0x09, colour_mode::ansi8, {4, 0, true, false, false}},
        {0x17, colour_mode::direct, {0xAAAAAA, 0x0000AA, false, false, false}},
        {0x6E, colour_mode::direct, {0xFFFF55, 0xAA5500, false, false, false}},
        {0x71, colour_mode::monochrome, {7, 0, false, false, true}},
        {0x17, colour_mode::monochrome, {7, 0, false, false, false}},
        {0x8F, colour_mode::monochrome, {7, 0, true, true, false}},
    };
    for (const look_case& c : cases) {
        EXPECT_EQ(attribute_look(static_cast<std::uint8_t>(c.attribute), c.mode), c.expected)
            << std::hex << c.attribute << " mode " << static_cast<int>(c.mode);
    }
}

TEST(colour_mode, chosen_from_what_the_terminal_reports_and_the_environment) {
    struct mode_case {
        const char* name;
        colour_report report;
        colour_mode expected;
    };
    // has colours, colours, palette can change, direct colour flag, NO_COLOR
    const std::vector<mode_case> cases = {
        {"no colours at all", {false, 0, false, false, false}, colour_mode::monochrome},
        {"colours reported but none counted", {true, 0, false, false, false}, colour_mode::monochrome},
        {"two colours", {true, 2, false, false, false}, colour_mode::monochrome},
        {"eight colours", {true, 8, false, false, false}, colour_mode::ansi8},
        {"eight colours that can change stay eight", {true, 8, true, false, false}, colour_mode::ansi8},
        {"sixteen colours", {true, 16, false, false, false}, colour_mode::ansi16},
        {"256 colours", {true, 256, false, false, false}, colour_mode::ansi16},
        {"256 colours that can change", {true, 256, true, false, false}, colour_mode::cga_palette},
        {"direct colour", {true, 0x1000000, false, true, false}, colour_mode::direct},
        {"direct flag with few colours", {true, 256, true, true, false}, colour_mode::cga_palette},
        {"many colours without the direct flag", {true, 0x1000000, false, false, false}, colour_mode::ansi16},
        {"NO_COLOR over direct colour", {true, 0x1000000, true, true, true}, colour_mode::monochrome},
        {"NO_COLOR over eight colours", {true, 8, false, false, true}, colour_mode::monochrome},
    };
    for (const mode_case& c : cases) {
        EXPECT_EQ(choose_colour_mode(c.report), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kestran

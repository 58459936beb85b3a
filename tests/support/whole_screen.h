// A screen compared whole: all 25 rows as the operator reads them, and as a
// second map the attribute of every cell, one letter per cell from a legend
// the test gives. A mismatch shows both screens side by side with the first
// cell that differs, so the failing test says what the operator would see.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "console/video.h"

namespace kestran {

// The expected screen: `rows` in UTF-8 (the glyphs code page 437 shows),
// each cut of its trailing blanks, missing rows blank; `attributes` a letter
// per cell for each row, a row or its end left out meaning `blank`'s
// attribute; `legend` the attribute byte of each letter.
struct screen_golden {
    std::vector<std::string> rows;
    std::vector<std::string> attributes;
    std::map<char, std::uint8_t> legend;
    char blank = '.';
};

// The screen as golden text: its rows cut of trailing blanks, and its
// attributes through `legend` ('?' for a byte the legend lacks).
std::vector<std::string> screen_text(const video_screen& screen);
std::vector<std::string> attribute_map(const video_screen& screen, const std::map<char, std::uint8_t>& legend,
                                       char blank);

::testing::AssertionResult screen_is(const video_screen& screen, const screen_golden& golden);

}  // namespace kestran

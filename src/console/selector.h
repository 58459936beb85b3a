// The boxed highlight-bar menu selector that every menu of the system uses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "core/decimal.h"

namespace kestran {

// The prompt of every menu.
inline constexpr std::string_view select_an_option = "SELECT AN OPTION:";

struct menu_request {
    std::string_view status_line;
    std::string_view title;
    std::string_view prompt;                            // every caller passes select_an_option
    const std::vector<std::string>* options = nullptr;  // option texts 1..count at [0..count-1]
    std::string_view database_name;
};

// Draws the menu (without clearing the screen first), runs the key loop and
// returns the option under the bar when Enter was pressed, 1 to count.
int select_option(console& con, colour_scheme& colours, const menu_request& request);

}  // namespace kestran

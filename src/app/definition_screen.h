// Defining a new map database: the area count and the coordinate rectangle,
// the summary with its save, redo and main-menu keys, and the initialisation
// that writes the definition file and one status record per area.
#pragma once

#include <string_view>

#include "app/program_state.h"

namespace kestran {

// The definition screen place: continues at the file status check after a
// save, or leaves for the suite's main menu.
place definition_screen(program_state& s);

// Whether a typed coordinate may be converted: not empty, and its first
// character one of "-", ".", "/" or a digit.
bool check_numeric_entry(std::string_view text);

}  // namespace kestran

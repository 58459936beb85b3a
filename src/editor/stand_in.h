// A clear screen for the editor's commands that are not in this build yet.
#pragma once

#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"

namespace kestran {

inline void not_available_yet(console& con, std::string_view what) {
    clear_screen(con);
    print_line(con, std::string(what));
    input_line(con, "IS NOT AVAILABLE YET - PRESS RETURN");
}

}  // namespace kestran

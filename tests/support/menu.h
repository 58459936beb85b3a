// Choosing an option of a menu the way the operator does: the bar starts on
// option 1, moves down with the down key and wraps from option 1 up to the
// last one; Enter chooses.
#pragma once

#include "console/keys.h"
#include "support/headless.h"

namespace kestran {

// Moves the bar from option 1 to option n without choosing it.
inline void point_to_option(headless_backend& keys, int n) {
    for (int i = 1; i < n; ++i) keys.press(scan::down);
}

// Chooses option n.
inline void choose_option(headless_backend& keys, int n) {
    point_to_option(keys, n);
    keys.type("\r");
}

// Chooses the last option (up from option 1).
inline void choose_last_option(headless_backend& keys) {
    keys.press(scan::up);
    keys.type("\r");
}

}  // namespace kestran

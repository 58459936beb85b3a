// The general loop counters and the values that only the error screen shows.
// The loops over areas, nodes and variables of every layer share them, so
// they sit at the bottom: a display or an editor command sets them as it
// goes, and the error screen prints whatever they held when a failure struck.
#pragma once

#include "core/decimal.h"

namespace kestran {

struct diagnostics {
    decimal loop_i;
    decimal loop_j;
    decimal group_start;  // area range last used by the group display or the join
    decimal group_end;
    decimal progress_mark;
};

}  // namespace kestran

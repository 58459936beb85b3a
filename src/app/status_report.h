// The polygon status report: one printed line per area with its number,
// name, whether its polygon is stored and the rectangle it covers, then the
// smallest and largest coordinates over all areas.
#pragma once

#include <string>

#include "app/program_state.h"

namespace kestran {

void print_status_report(program_state& s);

// The first 30 columns of a report row: number, name, done text.
std::string status_row_start(const decimal& area_number, const area_record& area);

}  // namespace kestran

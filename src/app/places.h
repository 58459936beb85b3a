// The places of the main flow and the place loop that runs them.
#pragma once

#include "app/program_state.h"

namespace kestran {

// Runs the program from start-up until a place ends it; returns the exit
// status. A failure anywhere is recorded and control continues at the error
// handler in force; with none installed yet, the program shows
// "ERROR xx AT IP hhhhH" and ends with status 1.
// `first` is where the flow begins: start-up, unless a test starts elsewhere.
int run_program(program_state& s, place first = place::start_up);

// One place: does its work and names the place that comes next.
place run_place(program_state& s, place where);

// The individual places.
place start_up(program_state& s);
place file_status_check(program_state& s);
place menu_display(program_state& s);

}  // namespace kestran

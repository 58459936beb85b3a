// The error screen and the ways the program ends.
#pragma once

#include <string_view>

#include "app/program_state.h"

namespace kestran {

// The central error handler: diagnostic values, then "?" to go back to the
// menu (empty answer) or to leave the program.
place error_screen(program_state& s);
// Clears the screen, says how to start the editor again, closes all files
// and ends the program.
place leave_to_dos(program_state& s);
// Closes all files and chains to the suite's main menu.
place leave_to_main_menu(program_state& s);
// Closes all files, hands the terminal back and runs `program` in place of
// this one. A program that cannot be started fails with "CF".
place chain_to(program_state& s, std::string_view program);
// Ends the program to DOS with the given last words on the cleared screen
// and the exit status (0 unless the program could not do what was asked).
place end_program(program_state& s, std::string_view farewell, int status = 0);
// Prints the last words on the cleared screen, then ends the program to DOS
// with them.
place end_program_saying(program_state& s, std::string_view farewell);

}  // namespace kestran

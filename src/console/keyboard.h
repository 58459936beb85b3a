// Keyboard: single keys and DOS buffered line input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace kestran {

// Waits for a key, showing the screen first. An ordinary key gives its code
// page 437 code; an extended key gives its scan code (F1 59 ... F10 68, Home
// 71, up 72, PgUp 73, left 75, right 77, End 79, down 80, PgDn 81, Ins 82, Del
// 83), so ";" and F1 give the same code. Nothing is echoed.
int read_key(console& con);

// Prints the prompt and one space, reads one line with DOS line editing (at
// most 254 characters), echoes CR LF and returns the line as typed.
std::string input_line(console& con, std::string_view prompt);

// As input_line, then splits the line into exactly n fields at commas
// (spaces before a field skipped; a field in double quotes may hold commas,
// two double quotes inside it stand for one). A bad line prints
// "improper input - reenter" and is read again without the prompt.
std::vector<std::string> input_fields(console& con, std::string_view prompt, int n);

// As input_fields with one field, except that an empty line is taken: it
// gives an empty answer, for the questions that an empty answer leaves.
std::string input_field(console& con, std::string_view prompt);

// The splitting rule of input_fields alone: false when the line is bad.
bool split_fields(std::string_view line, int n, std::vector<std::string>& fields);

// An answer upper-cased as the program compares answers: the letters a to z
// only, every other byte as it stands.
std::string upper_case(std::string_view answer);

}  // namespace kestran

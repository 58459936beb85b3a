// The message row: row 23, where a refused command says why and a finished
// one says what it did, in a few words of the program's voice. Every
// command that refuses or reports uses these, so that all such lines look
// the same: column 0, the rest of the row blank, the attribute of plain
// text, the cursor left where it was.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace kestran {

inline constexpr int message_row = 23;

// Writes `text` on the message row (cut at the screen edge) and blanks the
// rest of the row; the cursor goes back to where it was.
void show_message(console& con, std::string_view text);

// The bell, then `reason` on the message row.
void show_refusal(console& con, std::string_view reason);

// Where printed output goes (the printer's file or print command), as a
// message shows it: printable ASCII, any other byte as "?".
std::string printout_destination(const console& con);

}  // namespace kestran

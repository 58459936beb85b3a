// Screen primitives over the BIOS video service. None checks its arguments
// against the screen bounds; a cell outside the screen is simply not drawn.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace kestran {

int get_cursor(console& con);  // row * 256 + column
// Row and column go into one-byte registers: a value beyond 0 to 255 stays at
// the nearer end, so that a position never wraps round.
void set_cursor(console& con, int row, int column);
void home_cursor(console& con);
void clear_screen(console& con);
void cursor_right(console& con);
void cursor_left(console& con);
void cursor_up(console& con);
void cursor_down(console& con);
void clear_to_eol(console& con);
void clear_below(console& con);
void clear_prompt_area(console& con);
void insert_line(console& con);
void write_attr(console& con, std::string_view text, int attribute);
void write_reverse(console& con, std::string_view text);
void write_blink(console& con, std::string_view text);
void draw_frame(console& con, int bottom_row, int right_column, int attribute);
// Column at which a text is centred inside the menu frame, halves away from
// zero; negative for texts longer than 76 characters.
int centre_column(std::string_view text);

}  // namespace kestran

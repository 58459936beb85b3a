// Printed output: sequential output at the cursor (as the DOS console writes
// it) or to the printer while printer output is selected, with the print
// statement conventions of the system: string and numeric items, 20-column
// print zones, tab items, line ends, formatted numbers.
#pragma once

#include <initializer_list>
#include <string_view>

#include "console/console.h"
#include "core/decimal.h"

namespace kestran {

// Raw console output at the cursor: characters keep the attribute already in
// their cell; CR, LF (scrolling the screen at row 24), BS and BEL act as on a
// PC; every other code shows its glyph. Changes no column counter.
void console_write(console& con, std::string_view bytes);
// The bell for a refused key or answer; the cursor stays where it is.
void ring_bell(console& con);

// Print statement items, on the device in use.
void put_text(console& con, std::string_view text);        // string item
void put_number(console& con, const decimal& value);       // numeric item followed by ";": one trailing space
void put_last_number(console& con, const decimal& value);  // numeric item that ends the statement: no space
void put_zone(console& con);                               // "," separator: blanks to the next 20-column zone
void put_tab(console& con, int column);                    // tab item, 1-based column
void new_line(console& con);                               // line end, CR LF; a printed line goes out in one write
void print_line(console& con, std::string_view text);      // text then line end
// Formatted numbers: the format serves each value in turn; no line end.
void put_using(console& con, std::string_view format, std::initializer_list<decimal> values);

// One node of the printed coordinate listings, without its line end: the
// node number in "<######>" and, with no separator, X and Y each in
// "##########.###  ", 40 characters in all.
void put_node_line(console& con, const decimal& number, const decimal& x, const decimal& y);

// Switches line output to the printer or back to the screen, first ending a
// partly written line on the device that was in use.
void select_printer(console& con, bool on);
// Line output back on the screen for an error report: a printer that fails
// while its line is ended is ignored, the error being reported matters more.
void return_to_screen(console& con) noexcept;

int output_column(const console& con);  // column counter of the device in use

// Shows the screen now, without waiting for a key: for a notice that must be
// seen while the program works on.
void show_screen(console& con);

}  // namespace kestran

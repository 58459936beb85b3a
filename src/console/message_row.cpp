/*
 * Puts short notices on one fixed screen row, a refusal being a bell plus such a notice, and makes
 * the printer's destination fit to display.
 */
#include "console/message_row.h"

#include "console/output.h"
#include "console/primitives.h"
#include "console/printer.h"

namespace kestran {

void show_message(console& con, std::string_view text) {
    constexpr int plain_attr = 0x07;
    constexpr std::size_t row_width = 80;
    const int at = get_cursor(con);
    set_cursor(con, message_row, 0);
    clear_to_eol(con);
    write_attr(con, text.substr(0, row_width), plain_attr);
    // The saved position packs row * 256 + column: 1290 gives row 5, column 10.
    set_cursor(con, at / 256, at % 256);
}

void show_refusal(console& con, std::string_view reason) {
    ring_bell(con);
    show_message(con, reason);
}

std::string printout_destination(const console& con) {
    std::string text = con.printer != nullptr ? con.printer->destination() : std::string("THE PRINTER");
    for (char& c : text) {
        // Bytes above 127 fail one of the two tests whether char is signed or not.
        if (c < ' ' || c > '~') c = '?';
    }
    return text;
}

}  // namespace kestran

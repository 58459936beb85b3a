#include "console/output.h"

#include <string>

#include "console/primitives.h"
#include "core/number_format.h"

namespace kestran {
namespace {

// Moves the cursor down one row, scrolling the whole screen up when it is on
// the last row. The new bottom row takes the attribute under the cursor, as
// the BIOS teletype output does.
void line_feed(console& con) {
    video_screen& screen = con.screen;
    if (con.graphics && con.graphics->lines_written < screen_rows) ++con.graphics->lines_written;
    if (screen.cursor_row < screen_rows - 1) {
        ++screen.cursor_row;
        screen.changed = true;
        return;
    }
    // The cursor may stand past either edge, so the column is brought into the row before its cell
    // is read. The attribute is taken before the scroll, which replaces the bottom row.
    const int column = screen.cursor_column < screen_columns ? screen.cursor_column : screen_columns - 1;
    const std::uint8_t fill = screen.at(screen_rows - 1, column < 0 ? 0 : column).attribute;
    bios_video_call(screen, 6, 1, fill, 0, 0, 0, screen_rows - 1, screen_columns - 1);
    screen.cursor_row = screen_rows - 1;
}

void put_character(console& con, std::uint8_t c) {
    video_screen& screen = con.screen;
    if (screen.cursor_row >= screen_rows) screen.cursor_row = screen_rows - 1;
    switch (c) {
    case '\r':
        screen.cursor_column = 0;
        screen.changed = true;
        return;
    case '\n': line_feed(con); return;
    case '\b':
        if (screen.cursor_column > 0) --screen.cursor_column;
        screen.changed = true;
        return;
    case '\a':
        if (con.backend != nullptr) con.backend->bell();
        return;
    default: break;
    }
    if (screen.cursor_column >= screen_columns) {
        screen.cursor_column = 0;
        line_feed(con);
    }
    if (video_screen::on_screen(screen.cursor_row, screen.cursor_column)) {
        screen.at(screen.cursor_row, screen.cursor_column).character = c;
    }
    ++screen.cursor_column;
    // The wrap comes as soon as the last column is filled, not with the next character, so CR LF
    // after text that exactly fills a row moves down twice. The column is reset first, so a scroll
    // takes its fill attribute from column 0.
    if (screen.cursor_column >= screen_columns) {
        screen.cursor_column = 0;
        line_feed(con);
    }
    screen.changed = true;
}

// The counters start at 1, which marks a line with nothing on it yet. The choice follows
// printer_selected at the moment of the call.
int& column_counter(console& con) { return con.printer_selected ? con.printer_column : con.screen_column; }

void emit(console& con, std::string_view bytes) {
    if (con.printer_selected) {
        con.printer_line.append(bytes);
    } else {
        console_write(con, bytes);
    }
    // Each byte counts as one column, control codes included, and a wrap at the screen edge does
    // not reset the count.
    column_counter(con) += static_cast<int>(bytes.size());
}

}  // namespace

void console_write(console& con, std::string_view bytes) {
    for (const char c : bytes) put_character(con, static_cast<std::uint8_t>(c));
}

void put_text(console& con, std::string_view text) { emit(con, text); }

void put_number(console& con, const decimal& value) { emit(con, value.screen_form() + " "); }

void put_last_number(console& con, const decimal& value) { emit(con, value.screen_form()); }

// From counter 7 this writes 13 blanks and reaches 20; a counter already on a multiple of 20
// writes nothing.
void put_zone(console& con) {
    const int column = column_counter(con);
    const int remainder = column % 20;
    if (remainder == 0) return;
    emit(con, std::string(static_cast<std::size_t>(20 - remainder), ' '));
}

void put_tab(console& con, int column) {
    if (column < 1) column = 1;
    // A tab to a column already passed continues on a new line: from 30, tab 10 ends the line and
    // writes 9 blanks.
    if (column_counter(con) > column) new_line(con);
    const int now = column_counter(con);
    if (now < column) emit(con, std::string(static_cast<std::size_t>(column - now), ' '));
}

void new_line(console& con) {
    if (con.printer_selected) {
        // A printed line goes to the printer in one write, its line end
        // included; a printer that fails takes the line with it.
        con.printer_line.append("\r\n");
        // The buffer is emptied and the counter reset before the write, so a write that throws
        // leaves no old text to be sent again with the next line.
        std::string line;
        line.swap(con.printer_line);
        column_counter(con) = 1;
        con.printer->write(line);
        return;
    }
    console_write(con, "\r\n");
    column_counter(con) = 1;
}

void print_line(console& con, std::string_view text) {
    put_text(con, text);
    new_line(con);
}

void put_using(console& con, std::string_view format, std::initializer_list<decimal> values) {
    emit(con, format_using(format, std::span<const decimal>(values.begin(), values.size())));
}

void put_node_line(console& con, const decimal& number, const decimal& x, const decimal& y) {
    put_using(con, "<######>", {number});
    // Coordinates with the decimals they have (a map in degrees), where the
    // columns hold them.
    constexpr std::string_view coordinate = "##########.###  ";
    emit(con, format_fitted(coordinate, x) + format_fitted(coordinate, y));
}

void select_printer(console& con, bool on) {
    if (con.printer_selected == on) return;
    if (column_counter(con) != 1) {
        try {
            new_line(con);
        } catch (...) {
            // A printer that fails while its line is ended still gives the
            // output up: the broken line is abandoned, the failure goes on.
            column_counter(con) = 1;
            // The flag changes after the counter is reset, because column_counter would otherwise
            // pick the other device. It changes even on failure, which return_to_screen relies on.
            con.printer_selected = on;
            throw;
        }
    }
    con.printer_selected = on;
}

void return_to_screen(console& con) noexcept {
    try {
        select_printer(con, false);
    } catch (...) {
        // select_printer has switched all the same.
    }
}

void ring_bell(console& con) { console_write(con, "\a"); }

int output_column(const console& con) { return con.printer_selected ? con.printer_column : con.screen_column; }

void show_screen(console& con) {
    if (con.backend != nullptr) con.backend->flush(con.screen, con.graphics ? &*con.graphics : nullptr);
}

}  // namespace kestran

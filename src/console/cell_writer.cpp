#include "console/cell_writer.h"

#include <algorithm>
#include <cwchar>

#include "core/cp437.h"

namespace kestran {
namespace {

char32_t ascii_glyph(char32_t glyph) {
    if (glyph >= 0x20 && glyph < 0x7F) return glyph;
    if (glyph >= 0x2800 && glyph <= 0x28FF) return glyph == 0x2800 ? U' ' : U'#';
    if (const auto code = unicode_to_cp437(glyph)) return static_cast<char32_t>(cp437_ascii_stand_in(*code));
    return U'?';
}

// A glyph from the graphics overlay, made safe to draw: one printable column.
char32_t safe_glyph(char32_t glyph, bool utf8) {
    if (!utf8) return ascii_glyph(glyph);
    if (glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0) || (glyph >= 0xD800 && glyph < 0xE000) || glyph > 0x10FFFF) {
        return U'?';
    }
    return ::wcwidth(static_cast<wchar_t>(glyph)) == 1 ? glyph : U'?';
}

char32_t text_glyph(std::uint8_t code, bool utf8) {
    if (code == 0) return U' ';
    return utf8 ? cp437_to_unicode(code) : static_cast<char32_t>(cp437_ascii_stand_in(code));
}

// The bytes that draw a glyph: UTF-8, or one ASCII byte on a terminal
// without it.
void append_glyph(std::string& bytes, char32_t glyph, bool utf8) {
    if (utf8) append_utf8(bytes, glyph);
    else bytes.push_back(glyph < 0x80 ? static_cast<char>(glyph) : '?');
}

std::size_t cell_index(int row, int column) {
    return static_cast<std::size_t>(row) * screen_columns + static_cast<std::size_t>(column);
}

// One frame being written: the picture it changes, the terminal's
// capabilities and the bytes it appends to.
class frame_writer {
public:
    frame_writer(terminal_picture& picture, const terminal_capabilities& caps, std::string& bytes)
        : picture_(picture), caps_(caps), bytes_(bytes) {}

    void clear();
    void draw_cell(int row, int column, const terminal_cell& wanted);
    void move_to(int row, int column);

private:
    void take_look(const cell_look& look);

    terminal_picture& picture_;
    const terminal_capabilities& caps_;
    std::string& bytes_;
};

// Cleared in the look of a blank PC cell where the terminal clears in the
// colours in force: the blanks are then there already.
void frame_writer::clear() {
    const std::uint8_t blank = 0x07;
    if (caps_.clear_in_colour) take_look(attribute_look(blank, caps_.mode));
    else write_reset_look(picture_, caps_, bytes_);
    bytes_ += caps_.clear;
    for (auto& cell : picture_.cells) cell = {{U' ', blank}, caps_.clear_in_colour};
    picture_.cursor_known = true;  // clearing puts the cursor home
    picture_.cursor_row = 0;
    picture_.cursor_column = 0;
    picture_.clear_first = false;
}

void frame_writer::move_to(int row, int column) {
    terminal_picture& p = picture_;
    if (p.cursor_known && p.cursor_row == row && p.cursor_column == column) return;
    // A few cells ahead on the same row are reached by sending them again as
    // they stand, when that is shorter than a cursor move and their look is
    // the one in force.
    const std::string move = caps_.cursor_to(row, column);
    if (p.cursor_known && p.cursor_row == row && p.cursor_column < column && p.look) {
        std::string again;
        bool same = true;
        for (int c = p.cursor_column; c < column && same; ++c) {
            const terminal_picture::cell& cell = p.cells[cell_index(row, c)];
            same = cell.known && attribute_look(cell.shown.attribute, caps_.mode) == *p.look &&
                   again.size() <= move.size();
            append_glyph(again, cell.shown.glyph, caps_.utf8);
        }
        if (same && again.size() <= move.size()) {
            bytes_ += again;
            p.cursor_column = column;
            return;
        }
    }
    bytes_ += move;
    p.cursor_known = true;
    p.cursor_row = row;
    p.cursor_column = column;
}

void frame_writer::take_look(const cell_look& look) {
    std::optional<cell_look>& sent = picture_.look;
    if (sent && *sent == look) return;
    const bool colours = caps_.mode != colour_mode::monochrome && caps_.foreground && caps_.background;
    // An attribute can only be turned off by turning them all off.
    const bool from_scratch =
        !sent || (sent->bold && !look.bold) || (sent->blink && !look.blink) || (sent->reverse && !look.reverse);
    if (from_scratch) bytes_ += caps_.attributes_off;
    const cell_look before = from_scratch ? cell_look{-1, -1, false, false, false} : *sent;
    if (look.bold && !before.bold) bytes_ += caps_.bold;
    if (look.blink && !before.blink) bytes_ += caps_.blink;
    if (look.reverse && !before.reverse) bytes_ += caps_.reverse;
    if (colours) {
        const auto number = [&](int colour) {
            return caps_.ansi_numbers || colour > 15 ? colour : cga_to_ansi(colour);
        };
        if (look.foreground != before.foreground) bytes_ += caps_.foreground(number(look.foreground));
        if (look.background != before.background) bytes_ += caps_.background(number(look.background));
    }
    sent = look;
}

void frame_writer::draw_cell(int row, int column, const terminal_cell& wanted) {
    terminal_picture::cell& cell = picture_.cells[cell_index(row, column)];
    if (cell.known && cell.shown == wanted) return;
    cell = {wanted, true};
    // The bottom right cell of a terminal that scrolls once it is written
    // stays as it is.
    if (row == caps_.lines - 1 && column == caps_.columns - 1 && !caps_.last_column_waits) return;
    move_to(row, column);
    take_look(attribute_look(wanted.attribute, caps_.mode));
    append_glyph(bytes_, wanted.glyph, caps_.utf8);
    ++picture_.cursor_column;
    // At the right edge the terminal's cursor waits to wrap: where it stands
    // is not known.
    if (picture_.cursor_column >= caps_.columns) picture_.cursor_known = false;
}

}  // namespace

void terminal_picture::forget() {
    for (auto& each : cells) each.known = false;
    clear_first = true;
}

terminal_frame compose_frame(const video_screen& screen, const overlay* graphics, bool utf8) {
    terminal_frame frame;
    // The text row holding the latest console line: the cursor's row, or the
    // row above when the cursor stands at the start of a fresh line.
    int console_row = screen.cursor_row - (screen.cursor_column == 0 ? 1 : 0);
    console_row = std::clamp(console_row, 0, screen_rows - 1);
    // Over a drawing, the bottom rows show the latest console line and the
    // lines printed before it since the drawing began.
    int text_rows = 0;
    if (graphics != nullptr && graphics->console_line_at_bottom) {
        const int printed = screen.cursor_column == 0 ? graphics->lines_written : graphics->lines_written + 1;
        text_rows = std::clamp(printed, 1, console_row + 1);
    }
    for (int row = 0; row < screen_rows; ++row) {
        const bool text_row = graphics == nullptr || row >= screen_rows - text_rows;
        const int source_row = graphics == nullptr ? row : console_row - (screen_rows - 1 - row);
        for (int column = 0; column < screen_columns; ++column) {
            terminal_cell& cell = frame.cells[cell_index(row, column)];
            if (text_row) {
                const video_cell& text = screen.at(source_row, column);
                cell = {text_glyph(text.character, utf8), text.attribute};
            } else if (row < graphics->rows && column < graphics->columns) {
                const std::size_t index = graphics->index(row, column);
                if (index < graphics->cells.size()) {
                    cell = {safe_glyph(graphics->cells[index].glyph, utf8), graphics->cells[index].attribute};
                }
            }
        }
    }
    int cursor_row = screen.cursor_row;
    if (graphics != nullptr) {
        cursor_row = graphics->console_line_at_bottom && cursor_row == console_row ? screen_rows - 1 : -1;
    }
    if (video_screen::on_screen(cursor_row, screen.cursor_column)) {
        frame.cursor_row = cursor_row;
        frame.cursor_column = screen.cursor_column;
    }
    return frame;
}

void write_frame(terminal_picture& picture, const terminal_frame& frame, const terminal_capabilities& caps,
                 std::string& bytes) {
    frame_writer writer(picture, caps, bytes);
    if (picture.clear_first) writer.clear();
    for (int row = 0; row < screen_rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            writer.draw_cell(row, column, frame.cells[cell_index(row, column)]);
        }
    }
    int visibility = 0;
    if (video_screen::on_screen(frame.cursor_row, frame.cursor_column)) {
        writer.move_to(frame.cursor_row, frame.cursor_column);
        visibility = 1;
    }
    write_cursor_visibility(picture, visibility, caps, bytes);
}

void write_reset_look(terminal_picture& picture, const terminal_capabilities& caps, std::string& bytes) {
    bytes += caps.attributes_off;
    bytes += caps.original_colours;
    picture.look.reset();
}

void write_cursor_visibility(terminal_picture& picture, int visibility, const terminal_capabilities& caps,
                             std::string& bytes) {
    if (visibility == picture.cursor_visibility) return;
    picture.cursor_visibility = visibility;
    bytes += visibility == 0 ? caps.hide_cursor : caps.show_cursor;
}

}  // namespace kestran

#include "console/cell_writer.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <string>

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

std::size_t grid_index(int columns, int row, int column) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
}

struct row_snapshot;

// One frame being written: the picture it changes, the terminal's
// capabilities and the bytes it appends to.
class frame_writer {
public:
    frame_writer(terminal_picture& picture, const terminal_capabilities& caps, std::string& bytes)
        : picture_(picture), caps_(caps), bytes_(&bytes) {}

    void clear(const terminal_frame& frame);
    void draw_cell(int row, int column, const terminal_cell& wanted);
    void move_to(int row, int column);
    // Draws the cells of a row up to `to` (not included), its
    // blank end erased where that is shorter.
    void draw_row(const terminal_frame& frame, int row, int to);
    // Erases from a cell to the end of its row, or of the screen, in the
    // look of a blank cell.
    void erase(int row, int column, const terminal_cell& blank, bool to_screen_end);

private:
    void take_look(const cell_look& look);
    row_snapshot snapshot(int row) const;
    void go_back(int row, const row_snapshot& s);

    std::size_t cell_index(int row, int column) const { return grid_index(picture_.columns, row, column); }

    terminal_picture& picture_;
    const terminal_capabilities& caps_;
    std::string* bytes_;
};

// Whether erasing leaves this cell: a blank whose look shows its
// background as the background (not reversed).
bool erasable(const terminal_cell& cell, colour_mode mode) {
    return cell.glyph == U' ' && !attribute_look(cell.attribute, mode).reverse;
}

// The attribute of the frame's most frequent erasable blank, else that of
// a blank PC cell.
std::uint8_t commonest_blank(const terminal_frame& frame, colour_mode mode) {
    std::array<int, 256> counts{};
    for (const terminal_cell& cell : frame.cells)
        if (cell.glyph == U' ') ++counts[cell.attribute];
    std::uint8_t best = 0x07;
    for (std::size_t a = 0; a < counts.size(); ++a) {
        const auto attribute = static_cast<std::uint8_t>(a);
        if (counts[a] > counts[best] && erasable({U' ', attribute}, mode)) best = attribute;
    }
    return best;
}

// The first cell from which every cell to `end` is the same erasable
// blank, as an index of the frame's cells; `end` when there is none.
std::size_t blank_end(const terminal_frame& frame, std::size_t begin, std::size_t end, colour_mode mode) {
    if (begin == end || !erasable(frame.cells[end - 1], mode)) return end;
    std::size_t first = end - 1;
    while (first > begin && frame.cells[first - 1] == frame.cells[end - 1]) --first;
    return first;
}

// Cleared in the look of the commonest blank where the terminal clears in
// the colours in force: those blanks are then there already.
void frame_writer::clear(const terminal_frame& frame) {
    const std::uint8_t blank = caps_.clear_in_colour ? commonest_blank(frame, caps_.mode) : 0x07;
    if (caps_.clear_in_colour) take_look(attribute_look(blank, caps_.mode));
    else write_reset_look(picture_, caps_, *bytes_);
    *bytes_ += caps_.clear;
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
            *bytes_ += again;
            p.cursor_column = column;
            return;
        }
    }
    *bytes_ += move;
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
    if (from_scratch) *bytes_ += caps_.attributes_off;
    const cell_look before = from_scratch ? cell_look{-1, -1, false, false, false} : *sent;
    if (look.bold && !before.bold) *bytes_ += caps_.bold;
    if (look.blink && !before.blink) *bytes_ += caps_.blink;
    if (look.reverse && !before.reverse) *bytes_ += caps_.reverse;
    if (colours) {
        const auto number = [&](int colour) {
            return caps_.ansi_numbers || colour > 15 ? colour : cga_to_ansi(colour);
        };
        if (look.foreground != before.foreground) *bytes_ += caps_.foreground(number(look.foreground));
        if (look.background != before.background) *bytes_ += caps_.background(number(look.background));
    }
    sent = look;
}

void frame_writer::erase(int row, int column, const terminal_cell& blank, bool to_screen_end) {
    move_to(row, column);
    take_look(attribute_look(blank.attribute, caps_.mode));
    *bytes_ += to_screen_end ? caps_.erase_below : caps_.erase_line;
    const std::size_t end = to_screen_end ? picture_.cells.size() : cell_index(row + 1, 0);
    for (std::size_t i = cell_index(row, column); i < end; ++i) picture_.cells[i] = {blank, true};
}

// What drawing a row's end changes: the look, the cursor and the row.
struct row_snapshot {
    std::optional<cell_look> look;
    bool cursor_known = false;
    int cursor_row = 0;
    int cursor_column = 0;
    std::vector<terminal_picture::cell> cells;
};

row_snapshot frame_writer::snapshot(int row) const {
    row_snapshot s{picture_.look, picture_.cursor_known, picture_.cursor_row, picture_.cursor_column, {}};
    const auto first = picture_.cells.begin() + static_cast<std::ptrdiff_t>(cell_index(row, 0));
    s.cells.assign(first, first + picture_.columns);
    return s;
}

void frame_writer::go_back(int row, const row_snapshot& s) {
    picture_.look = s.look;
    picture_.cursor_known = s.cursor_known;
    picture_.cursor_row = s.cursor_row;
    picture_.cursor_column = s.cursor_column;
    std::copy(s.cells.begin(), s.cells.end(), picture_.cells.begin() + static_cast<std::ptrdiff_t>(cell_index(row, 0)));
}

void frame_writer::draw_row(const terminal_frame& frame, int row, int to) {
    const std::size_t first = cell_index(row, 0);
    const std::size_t end = first + static_cast<std::size_t>(to);
    // A row the terminal lacks (the last, on one of 24 rows) is never sent.
    if (row >= caps_.lines) {
        for (std::size_t i = first; i < end; ++i) picture_.cells[i] = {frame.cells[i], true};
        return;
    }
    // The blank end of the row, from its first cell that is not yet shown.
    std::size_t tail = to == picture_.columns && caps_.clear_in_colour && !caps_.erase_line.empty()
                           ? blank_end(frame, first, end, caps_.mode)
                           : end;
    while (tail < end && picture_.cells[tail].known && picture_.cells[tail].shown == frame.cells[tail]) ++tail;
    const int tail_column = static_cast<int>(tail - first);
    for (int column = 0; column < tail_column; ++column) draw_cell(row, column, frame.cells[first + column]);
    if (tail == end) return;
    // The end drawn cell by cell, and erased: the shorter is kept.
    std::string& out = *bytes_;
    const row_snapshot before = snapshot(row);
    std::string by_cells;
    bytes_ = &by_cells;
    for (int column = tail_column; column < to; ++column) draw_cell(row, column, frame.cells[first + column]);
    const row_snapshot drawn = snapshot(row);
    go_back(row, before);
    std::string by_erase;
    bytes_ = &by_erase;
    erase(row, tail_column, frame.cells[tail], false);
    bytes_ = &out;
    if (by_erase.size() < by_cells.size()) {
        out += by_erase;
    } else {
        go_back(row, drawn);
        out += by_cells;
    }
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
    append_glyph(*bytes_, wanted.glyph, caps_.utf8);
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

void terminal_picture::fit(int new_rows, int new_columns) {
    if (new_rows == rows && new_columns == columns) return;
    rows = new_rows;
    columns = new_columns;
    cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), cell{});
    forget();
}

terminal_frame compose_frame(const video_screen& screen, const overlay* graphics, bool utf8, int most_rows,
                             int most_columns) {
    terminal_frame frame;
    if (graphics != nullptr) {
        frame.rows = std::clamp(graphics->rows, screen_rows, std::max(most_rows, screen_rows));
        frame.columns = std::clamp(graphics->columns, screen_columns, std::max(most_columns, screen_columns));
        frame.cells.resize(static_cast<std::size_t>(frame.rows) * static_cast<std::size_t>(frame.columns));
    }
    const int rows = frame.rows;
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
    for (int row = 0; row < rows; ++row) {
        const bool text_row = graphics == nullptr || row >= rows - text_rows;
        const int source_row = graphics == nullptr ? row : console_row - (rows - 1 - row);
        for (int column = 0; column < frame.columns; ++column) {
            terminal_cell& cell = frame.cells[grid_index(frame.columns, row, column)];
            if (text_row) {
                // Right of the text screen's columns a text row is blank.
                if (column >= screen_columns) continue;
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
        cursor_row = graphics->console_line_at_bottom && cursor_row == console_row ? rows - 1 : -1;
    }
    if (cursor_row >= 0 && cursor_row < rows && screen.cursor_column >= 0 && screen.cursor_column < screen_columns) {
        frame.cursor_row = cursor_row;
        frame.cursor_column = screen.cursor_column;
    }
    return frame;
}

void write_frame(terminal_picture& picture, const terminal_frame& frame, const terminal_capabilities& caps,
                 std::string& bytes) {
    picture.fit(frame.rows, frame.columns);
    const int columns = frame.columns;
    frame_writer writer(picture, caps, bytes);
    if (picture.clear_first) writer.clear(frame);
    // Where the screen ends in blanks that are not all shown yet, the
    // frame is also written with those erased at once, and the shorter of
    // the two is sent.
    std::size_t tail = caps.clear_in_colour && !caps.erase_below.empty()
                           ? blank_end(frame, 0, frame.cells.size(), caps.mode)
                           : frame.cells.size();
    while (tail < frame.cells.size() && picture.cells[tail].known && picture.cells[tail].shown == frame.cells[tail])
        ++tail;
    if (static_cast<int>(tail / columns) >= caps.lines) tail = frame.cells.size();
    const auto draw_rows = [&](frame_writer& w, std::size_t end) {
        const int last_row = static_cast<int>(end / columns);
        for (int row = 0; row < frame.rows && row <= last_row; ++row) {
            const int to = row < last_row ? columns : static_cast<int>(end % columns);
            if (to > 0) w.draw_row(frame, row, to);
        }
    };
    if (tail == frame.cells.size()) {
        draw_rows(writer, tail);
    } else {
        // Drawn row by row on a copy of the picture, and with the blank end
        // erased on the picture itself; the picture ends as the shorter
        // leaves it. (One copy of the picture.)
        terminal_picture drawn = picture;
        std::string drawn_bytes;
        frame_writer by_rows(drawn, caps, drawn_bytes);
        draw_rows(by_rows, frame.cells.size());
        std::string erased_bytes;
        frame_writer with_erase(picture, caps, erased_bytes);
        draw_rows(with_erase, tail);
        with_erase.erase(static_cast<int>(tail / columns), static_cast<int>(tail % columns), frame.cells[tail], true);
        const bool erase_shorter = erased_bytes.size() < drawn_bytes.size();
        if (!erase_shorter) picture = drawn;
        bytes += erase_shorter ? erased_bytes : drawn_bytes;
    }
    int visibility = 0;
    if (frame.cursor_row >= 0 && frame.cursor_row < frame.rows && frame.cursor_column >= 0 &&
        frame.cursor_column < columns) {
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

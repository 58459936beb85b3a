// Terminal bytes: what the real ncurses backend sends to a pseudo-terminal
// for the first menu (from a cleared terminal), one Down on it, the screen
// that Enter then brings (a change of the whole screen), and typing one node
// at the node entry screen ("300", Tab, "200", Enter), against the floor:
// the bytes of the cells that change, each run of them reached with one
// cursor move, each change of look one SGR sequence of the parameters that
// change, a blank end of a row or of the screen erased where that is
// shorter, every glyph in UTF-8, the cursor put where the screen has it.
// The screens are those the operator sees at each key wait, from the
// program on the headless console with the demo database.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/places.h"
#include "console/colours.h"
#include "console/keys.h"
#include "console/terminal.h"
#include "core/cp437.h"
#include "core/error.h"
#include "support/headless.h"
#include "support/pseudo_terminal.h"
#include "support/recording_chainer.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

bool shows(const video_screen& screen, std::string_view text) {
    for (int row = 0; row < screen_rows; ++row)
        if (screen_row(screen, row).find(text) != std::string::npos) return true;
    return false;
}

// The screens of the scenario, as the operator sees them at each key wait.
// After the menu and one Down on it, Enter changes the screen whole.
std::vector<video_screen> scenario_screens() {
    scratch_folder folder;
    std::filesystem::copy(std::string(KESTRAN_SOURCE_DIR) + "/demo", folder.path,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    current_folder_change here{folder.path};
    headless_console h;
    h.keys.keep_screens = true;
    posix_disk disk;
    record_files files{disk};
    recording_chainer chainer;
    program_state state{h.con, files, chainer};
    // Down to the polygon editor, a new polygon for area 6 of three nodes,
    // the first two nodes typed.
    h.keys.press(scan::down);
    h.keys.type("\r\r6\r\r3\r300\t200\r700\t250\r");
    try {
        (void)run_program(state);
    } catch (const input_ended&) {
    }
    return h.keys.screens;
}

std::string sgr(const cell_look& look) {
    const auto colour = [](int base, int bright, int c) {
        return c < 8 ? std::to_string(base + c) : c < 16 ? std::to_string(bright + c - 8) : "5;" + std::to_string(c);
    };
    std::string params = "0";
    if (look.bold) params += ";1";
    if (look.blink) params += ";5";
    if (look.reverse) params += ";7";
    params += ";" + colour(30, 90, look.foreground) + ";" + colour(40, 100, look.background);
    return "\x1b[" + params + "m";
}

// The fewest bytes a change of look takes: only the colour that changes
// when the flags stay, else the whole look after a reset.
std::size_t sgr_bytes(const std::optional<cell_look>& from, const cell_look& to) {
    if (from && from->bold == to.bold && from->blink == to.blink && from->reverse == to.reverse) {
        const bool fg = from->foreground != to.foreground, bg = from->background != to.background;
        if (fg != bg) {
            const int c = fg ? to.foreground : to.background;
            const int base = fg ? 30 : 40;
            const std::string code = c < 8    ? std::to_string(base + c)
                                     : c < 16 ? std::to_string(base + 60 + c - 8)
                                              : "x8;5;" + std::to_string(c);
            return 3 + code.size();
        }
    }
    return sgr(to).size();
}

std::size_t cup_bytes(int row, int column) {
    return 4 + std::to_string(row + 1).size() + std::to_string(column + 1).size();
}

struct terminal_state {
    int row = 0, column = 0;
    std::optional<cell_look> look;
    bool cursor_shown = true;
};

// Whether an erase (which takes the background in force) leaves the cell:
// a blank whose look is not reversed.
bool erasable(const video_cell& cell, colour_mode mode) {
    return (cell.character == 0x20 || cell.character == 0) && !attribute_look(cell.attribute, mode).reverse;
}

bool same_cell(const video_cell& a, const video_cell& b, colour_mode mode) {
    const auto glyph = [](std::uint8_t c) { return c == 0 ? U' ' : cp437_to_unicode(c); };
    return glyph(a.character) == glyph(b.character) &&
           attribute_look(a.attribute, mode) == attribute_look(b.attribute, mode);
}

// The bytes of the changed cells of `next` from cell `from` up to `to`
// (indices row by row), each run reached with one cursor move.
std::size_t cell_bytes(const video_screen& shown, const video_screen& next, colour_mode mode, terminal_state& t,
                       int from, int to) {
    std::size_t bytes = 0;
    for (int i = from; i < to; ++i) {
        const int row = i / screen_columns, column = i % screen_columns;
        const video_cell& cell = next.at(row, column);
        if (same_cell(cell, shown.at(row, column), mode)) continue;
        if (t.row != row || t.column != column) bytes += cup_bytes(row, column);
        const cell_look look = attribute_look(cell.attribute, mode);
        if (!t.look || !(*t.look == look)) bytes += sgr_bytes(t.look, look);
        t.look = look;
        std::string text;
        append_utf8(text, cell.character == 0 ? U' ' : cp437_to_unicode(cell.character));
        bytes += text.size();
        t.row = row;
        t.column = column + 1;
    }
    return bytes;
}

// The first cell from which every cell to `end` is the same erasable blank,
// past the cells at its start already shown; `end` when none.
int blank_tail(const video_screen& shown, const video_screen& next, colour_mode mode, int begin, int end) {
    const auto at = [&](const video_screen& s, int i) -> const video_cell& {
        return s.at(i / screen_columns, i % screen_columns);
    };
    if (begin == end || !erasable(at(next, end - 1), mode)) return end;
    int first = end - 1;
    while (first > begin && at(next, first - 1) == at(next, end - 1)) --first;
    while (first < end && same_cell(at(next, first), at(shown, first), mode)) ++first;
    return first;
}

// The bytes of an erase from cell `at` (to the end of its row, 3 bytes, or
// of the screen, 3 bytes) in the look of that cell.
std::size_t erase_bytes(const video_screen& next, colour_mode mode, terminal_state& t, int at) {
    const int row = at / screen_columns, column = at % screen_columns;
    std::size_t bytes = 3;
    if (t.row != row || t.column != column) bytes += cup_bytes(row, column);
    const cell_look look = attribute_look(next.at(row, column).attribute, mode);
    if (!t.look || !(*t.look == look)) bytes += sgr_bytes(t.look, look);
    t.look = look;
    t.row = row;
    t.column = column;
    return bytes;
}

// The floor of showing `next` over `shown`: the changed cells, and where a
// row or the screen ends in blanks of one look, the shorter of sending them
// or erasing them (CSI K, CSI J).
std::size_t floor_bytes(const video_screen& shown, const video_screen& next, colour_mode mode, terminal_state& t) {
    constexpr int cells = screen_rows * screen_columns;
    const auto rows_up_to = [&](terminal_state& state, int end) {
        std::size_t bytes = 0;
        for (int row = 0; row * screen_columns < end; ++row) {
            const int begin = row * screen_columns;
            const int row_end = std::min(begin + screen_columns, end);
            const int tail =
                row_end == begin + screen_columns ? blank_tail(shown, next, mode, begin, row_end) : row_end;
            bytes += cell_bytes(shown, next, mode, state, begin, tail);
            if (tail == row_end) continue;
            terminal_state drawn = state, erased = state;
            const std::size_t by_cells = cell_bytes(shown, next, mode, drawn, tail, row_end);
            const std::size_t by_erase = erase_bytes(next, mode, erased, tail);
            bytes += std::min(by_cells, by_erase);
            state = by_erase < by_cells ? erased : drawn;
        }
        return bytes;
    };
    const int tail = blank_tail(shown, next, mode, 0, cells);
    terminal_state drawn = t, erased = t;
    std::size_t bytes = rows_up_to(drawn, cells);
    if (tail < cells) {
        const std::size_t with_erase = rows_up_to(erased, tail) + erase_bytes(next, mode, erased, tail);
        if (with_erase < bytes) {
            bytes = with_erase;
            drawn = erased;
        }
    }
    t = drawn;
    const bool shown_cursor = video_screen::on_screen(next.cursor_row, next.cursor_column);
    if (shown_cursor && (t.row != next.cursor_row || t.column != next.cursor_column)) {
        bytes += cup_bytes(next.cursor_row, next.cursor_column);
        t.row = next.cursor_row;
        t.column = next.cursor_column;
    }
    if (shown_cursor != t.cursor_shown) bytes += 6;  // "\e[?25h" or "\e[?25l"
    t.cursor_shown = shown_cursor;
    return bytes;
}

struct step {
    const char* name;
    std::size_t first, last;  // screens shown: the one before is already there
};

void terminal_bytes(benchmark::State& state) {
    const std::vector<video_screen> screens = scenario_screens();
    std::size_t menu = screens.size(), node = screens.size(), next_node = screens.size();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (menu == screens.size() && shows(screens[i], "GEOGRAPHIC DATA MENU")) menu = i;
        if (node == screens.size() && shows(screens[i], "ENTER X & Y FOR NODE  0")) node = i;
        if (next_node == screens.size() && shows(screens[i], "ENTER X & Y FOR NODE  1")) next_node = i;
    }
    if (next_node >= screens.size() || menu + 1 >= node) {
        state.SkipWithError("the scenario did not reach the node entry");
        return;
    }
    const std::vector<step> steps = {{"first_menu", menu, menu},
                                     {"one_down", menu + 1, menu + 1},
                                     {"whole_screen_change", menu + 2, menu + 2},
                                     {"one_node", node + 1, next_node}};
    std::vector<std::size_t> sent(steps.size()), floor(steps.size());
    for (auto _ : state) {
        pseudo_terminal pty;
        auto backend = make_terminal_backend({pty.terminal(), pty.terminal(), false});
        pty.drain();
        const colour_mode mode = backend->colours();
        video_screen blank;
        for (auto& row : blank.cells)
            for (auto& cell : row) cell = {0x20, 0x07};
        const video_screen* shown = &blank;
        terminal_state t;
        for (std::size_t s = 0; s < steps.size(); ++s) {
            // The screen the step starts from is on the terminal already.
            if (shown != &screens[steps[s].first - 1] && s > 0) {
                backend->flush(screens[steps[s].first - 1], nullptr);
                pty.drain();
                shown = &screens[steps[s].first - 1];
                t = terminal_state{shown->cursor_row, shown->cursor_column, std::nullopt, true};
            }
            sent[s] = floor[s] = 0;
            for (std::size_t i = steps[s].first; i <= steps[s].last; ++i) {
                backend->flush(screens[i], nullptr);
                sent[s] += pty.drain().size();
                floor[s] += floor_bytes(*shown, screens[i], mode, t);
                shown = &screens[i];
            }
        }
        backend->restore();
    }
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const std::string name = steps[s].name;
        state.counters[name + "_bytes"] = static_cast<double>(sent[s]);
        state.counters[name + "_floor"] = static_cast<double>(floor[s]);
        state.counters[name + "_ratio"] =
            floor[s] > 0 ? static_cast<double>(sent[s]) / static_cast<double>(floor[s]) : 0;
    }
}

BENCHMARK(terminal_bytes)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestran

// The terminal backend. Cells are drawn through ncursesw from the code page
// 437 glyph table; keys are read straight from the terminal and decoded here,
// so that the function keys of every common terminal work whatever TERM says.
// ncurses keeps the terminal's picture, so only changed cells are sent, once
// per wait for a key.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "console/terminal.h"

#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "console/cp437.h"

namespace kestran {
namespace {

// Scan codes of the extended keys.
constexpr std::uint8_t scan_f1 = 59;
constexpr std::uint8_t scan_f11 = 133;
constexpr std::uint8_t scan_f12 = 134;
constexpr std::uint8_t scan_home = 71;
constexpr std::uint8_t scan_up = 72;
constexpr std::uint8_t scan_page_up = 73;
constexpr std::uint8_t scan_left = 75;
constexpr std::uint8_t scan_right = 77;
constexpr std::uint8_t scan_end = 79;
constexpr std::uint8_t scan_down = 80;
constexpr std::uint8_t scan_page_down = 81;
constexpr std::uint8_t scan_insert = 82;
constexpr std::uint8_t scan_delete = 83;

// Longest escape sequence taken from the terminal; anything longer is noise.
constexpr std::size_t longest_sequence = 32;

// CGA colours 0 to 15 as 0xRRGGBB.
constexpr std::array<int, 16> cga_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// CGA numbers its colour bits blue 1, green 2, red 4; ANSI numbers them red 1,
// green 2, blue 4. Brightness (8) is the same in both.
int cga_to_ansi(int cga) { return ((cga & 1) << 2) | (cga & 2) | ((cga & 4) >> 2) | (cga & 8); }

}  // namespace

cell_look attribute_look(std::uint8_t attribute, colour_mode mode) {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    cell_look look;
    look.blink = (attribute & 0x80) != 0;
    switch (mode) {
    case colour_mode::monochrome:
        look.foreground = 7;
        look.background = 0;
        look.bold = (fg & 8) != 0;
        look.reverse = bg == 7;
        break;
    case colour_mode::ansi8:
        look.foreground = cga_to_ansi(fg & 7);
        look.background = cga_to_ansi(bg);
        look.bold = (fg & 8) != 0;
        break;
    case colour_mode::ansi16:
    case colour_mode::cga_palette:
        look.foreground = cga_to_ansi(fg);
        look.background = cga_to_ansi(bg);
        break;
    case colour_mode::direct:
        look.foreground = cga_rgb[static_cast<std::size_t>(fg)];
        look.background = cga_rgb[static_cast<std::size_t>(bg)];
        break;
    }
    return look;
}

// ---------------------------------------------------------------------------
// Key decoding

void key_decoder::feed(std::uint8_t byte) {
    if (utf8_needed_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            utf8_value_ = (utf8_value_ << 6) | (byte & 0x3Fu);
            if (--utf8_needed_ > 0) return;
            const char32_t cp = utf8_value_;
            const bool overlong = (utf8_length_ == 3 && cp < 0x800) || (utf8_length_ == 4 && cp < 0x10000);
            const bool invalid = overlong || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF;
            const auto code = invalid ? std::nullopt : unicode_to_cp437(cp);
            // Code 0 is no character the keyboard can type.
            if (code && *code != 0) emit_character(*code);
            else refuse();
            return;
        }
        // The character broke off: refuse it and take this byte afresh.
        utf8_needed_ = 0;
        refuse();
    }
    if (escape_) {
        escape_byte(byte);
        return;
    }
    ground(byte);
}

void key_decoder::ground(std::uint8_t byte) {
    if (byte == 0x1B) {
        escape_ = true;
        sequence_.clear();
        return;
    }
    if (byte < 0x80) {
        switch (byte) {
        case 0: return;  // Ctrl-Space: no DOS character
        case 3: emit({key_event::kind::interrupt, 3}); return;
        case 8:
        case 127: emit_character(8); return;
        case 10:
        case 13: emit_character(13); return;
        default: emit_character(byte); return;
        }
    }
    if (!utf8_ || byte < 0xC2 || byte > 0xF4) {
        refuse();
        return;
    }
    utf8_length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    utf8_needed_ = utf8_length_ - 1;
    utf8_value_ = byte & (utf8_length_ == 2 ? 0x1Fu : utf8_length_ == 3 ? 0x0Fu : 0x07u);
}

void key_decoder::escape_byte(std::uint8_t byte) {
    if (sequence_.empty()) {
        if (byte == '[' || byte == 'O') {
            sequence_.push_back(static_cast<char>(byte));
            return;
        }
        // Esc followed by anything else is Esc typed on its own, then that key.
        escape_ = false;
        emit_character(27);
        ground(byte);
        return;
    }
    if (byte < 0x20 || byte > 0x7E) {
        // A control byte cannot be part of a key sequence: the held bytes were
        // a broken sequence and are dropped; the byte is taken afresh.
        escape_ = false;
        overlong_ = false;
        sequence_.clear();
        ground(byte);
        return;
    }
    sequence_.push_back(static_cast<char>(byte));
    if (sequence_[0] == 'O') {
        escape_ = false;
        switch (byte) {
        case 'P': case 'Q': case 'R': case 'S':
            emit_extended(static_cast<std::uint8_t>(scan_f1 + (byte - 'P')));
            break;
        case 'A': emit_extended(scan_up); break;
        case 'B': emit_extended(scan_down); break;
        case 'C': emit_extended(scan_right); break;
        case 'D': emit_extended(scan_left); break;
        case 'H': emit_extended(scan_home); break;
        case 'F': emit_extended(scan_end); break;
        case 'M': emit_character(13); break;  // keypad Enter
        default:
            // The keypad in application mode: ESC O p..y are the digits,
            // j..o the operators * + , - . /
            if (byte >= 'j' && byte <= 'y') {
                static constexpr std::string_view keypad = "*+,-./0123456789";
                emit_character(static_cast<std::uint8_t>(keypad[static_cast<std::size_t>(byte - 'j')]));
            }
            break;
        }
        sequence_.clear();
        return;
    }
    // Linux console function keys: ESC [ [ A .. E
    if (sequence_.size() == 2 && byte == '[') return;
    if (sequence_.size() == 3 && sequence_[1] == '[') {
        escape_ = false;
        if (byte >= 'A' && byte <= 'E') emit_extended(static_cast<std::uint8_t>(scan_f1 + (byte - 'A')));
        sequence_.clear();
        return;
    }
    if (byte >= 0x40) {  // the final byte of a control sequence
        finish_csi();
        return;
    }
    if (sequence_.size() > longest_sequence) {
        overlong_ = true;
        sequence_.resize(2);
    }
}

void key_decoder::finish_csi() {
    escape_ = false;
    if (overlong_) {
        overlong_ = false;
        sequence_.clear();
        return;
    }
    const char final_byte = sequence_.back();
    // The first parameter, when there is one; modifiers after ';' are ignored.
    int first = -1;
    for (std::size_t i = 1; i + 1 < sequence_.size(); ++i) {
        const char c = sequence_[i];
        if (c < '0' || c > '9') break;
        first = (first < 0 ? 0 : first * 10) + (c - '0');
        if (first > 999) break;
    }
    sequence_.clear();
    switch (final_byte) {
    case 'A': emit_extended(scan_up); return;
    case 'B': emit_extended(scan_down); return;
    case 'C': emit_extended(scan_right); return;
    case 'D': emit_extended(scan_left); return;
    case 'H': emit_extended(scan_home); return;
    case 'F': emit_extended(scan_end); return;
    case 'P': case 'Q': case 'R': case 'S':
        emit_extended(static_cast<std::uint8_t>(scan_f1 + (final_byte - 'P')));
        return;
    case '~': break;
    default: return;  // a sequence that is no key (focus, mouse, reports)
    }
    switch (first) {
    case 1: case 7: emit_extended(scan_home); return;
    case 2: emit_extended(scan_insert); return;
    case 3: emit_extended(scan_delete); return;
    case 4: case 8: emit_extended(scan_end); return;
    case 5: emit_extended(scan_page_up); return;
    case 6: emit_extended(scan_page_down); return;
    case 11: case 12: case 13: case 14: case 15:  // F1-F5 (rxvt F1-F4, xterm F5)
        emit_extended(static_cast<std::uint8_t>(scan_f1 + (first - 11)));
        return;
    case 17: case 18: case 19: case 20: case 21:  // F6-F10
        emit_extended(static_cast<std::uint8_t>(scan_f1 + 5 + (first - 17)));
        return;
    case 23: emit_extended(scan_f11); return;
    case 24: emit_extended(scan_f12); return;
    default: return;
    }
}

void key_decoder::timeout_elapsed() {
    if (utf8_needed_ > 0) {
        utf8_needed_ = 0;
        refuse();
    }
    if (!escape_) return;
    escape_ = false;
    overlong_ = false;
    // Esc alone, or Esc with one more key ("[" or "O") typed quickly, is taken
    // as typed. A longer piece is a sequence the terminal cut off: dropped.
    if (sequence_.size() <= 1) {
        emit_character(27);
        if (sequence_.size() == 1) emit_character(static_cast<std::uint8_t>(sequence_[0]));
    }
    sequence_.clear();
}

std::optional<decoded_key> key_decoder::next() {
    if (out_.empty()) return std::nullopt;
    const decoded_key key = out_.front();
    out_.pop_front();
    return key;
}

// ---------------------------------------------------------------------------
// What a signal handler needs to give the terminal back. A handler receives
// no arguments, so this one record is reachable from the handlers; it holds
// only what was prepared when the terminal was taken over.

namespace {

struct emergency_record {
    volatile std::sig_atomic_t active = 0;     // the terminal is ours
    volatile std::sig_atomic_t pending = 0;    // a terminating signal to act on
    volatile std::sig_atomic_t resized = 0;    // SIGWINCH seen
    bool in_use = false;
    bool exit_hook = false;
    int tty_fd = -1;
    int output_fd = -1;
    int wake_fd = -1;
    bool have_modes = false;
    termios modes{};
    std::array<char, 512> reset{};
    std::size_t reset_length = 0;
};

emergency_record& emergency() {
    static emergency_record record;
    return record;
}

constexpr std::array<int, 3> terminating_signals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 5> crash_signals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// The other signals that end the program when nobody catches them. They give
// the terminal back and then take their own action, like a crash; one that
// is ignored or already caught (a profiler's) is left as it is.
constexpr std::array<int, 10> other_fatal_signals = {SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                                     SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};

void wake_up() {
    const int fd = emergency().wake_fd;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
}

// Writes the prepared reset bytes and puts the terminal modes back; only
// async-signal-safe calls.
void emergency_restore() {
    emergency_record& e = emergency();
    if (e.active == 0) return;
    e.active = 0;
    std::size_t done = 0;
    while (done < e.reset_length) {
        const ssize_t n = ::write(e.output_fd, e.reset.data() + done, e.reset_length - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    if (e.have_modes) ::tcsetattr(e.tty_fd, TCSANOW, &e.modes);
}

extern "C" void on_terminating_signal(int sig) {
    emergency_record& e = emergency();
    const int saved_errno = errno;
    if (e.pending != 0) {
        // Asked again before the program reached a safe point: leave now.
        emergency_restore();
        ::_exit(128 + sig);
    }
    e.pending = sig;
    wake_up();
    errno = saved_errno;
}

extern "C" void on_crash_signal(int sig) {
    emergency_restore();
    // The handler was installed to reset itself: the signal now takes its
    // default action (core dump, abort status).
    ::raise(sig);
}

extern "C" void on_window_change(int) {
    const int saved_errno = errno;
    emergency().resized = 1;
    wake_up();
    errno = saved_errno;
}

extern "C" void restore_at_exit() { emergency_restore(); }

// Adds a terminal capability to the reset bytes, without its padding marks
// ("$<5>"), which only ask for delays.
void add_capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
    emergency_record& e = emergency();
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close != nullptr) {
                p = close;
                continue;
            }
        }
        if (e.reset_length < e.reset.size()) e.reset[e.reset_length++] = *p;
    }
}

int escape_delay_from_environment() {
    const char* text = std::getenv("ESCDELAY");
    if (text == nullptr || *text == '\0') return 50;
    int value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || value > 10000) return 50;
        value = value * 10 + (*p - '0');
    }
    return value > 10000 ? 10000 : value;
}

bool locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr) return false;
    std::string name;
    for (const char* p = codeset; *p != '\0'; ++p) {
        if (*p != '-' && *p != '_') name.push_back(static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p));
    }
    return name == "UTF8";
}

char32_t ascii_glyph(char32_t glyph) {
    if (glyph >= 0x20 && glyph < 0x7F) return glyph;
    if (glyph >= 0x2800 && glyph <= 0x28FF) return glyph == 0x2800 ? U' ' : U'#';
    if (const auto code = unicode_to_cp437(glyph)) return static_cast<char32_t>(cp437_ascii_stand_in(*code));
    return U'?';
}

// A glyph from the graphics overlay, made safe to draw: one printable column.
char32_t safe_glyph(char32_t glyph, bool utf8) {
    if (!utf8) return ascii_glyph(glyph);
    if (glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0) || (glyph >= 0xD800 && glyph < 0xE000) ||
        glyph > 0x10FFFF) {
        return U'?';
    }
    return ::wcwidth(static_cast<wchar_t>(glyph)) == 1 ? glyph : U'?';
}

char32_t text_glyph(std::uint8_t code, bool utf8) {
    if (code == 0) return U' ';
    return utf8 ? cp437_to_unicode(code) : static_cast<char32_t>(cp437_ascii_stand_in(code));
}

constexpr std::string_view too_small_notice =
    "KESTRAN needs a terminal of at least 80 columns and 25 rows. Please enlarge this window.";

}  // namespace

// ---------------------------------------------------------------------------
// The backend

struct terminal_backend::state {
    struct shown_cell {
        char32_t glyph = 0;
        std::uint8_t attribute = 0;
        bool valid = false;
    };
    struct colour_pair {
        int foreground;
        int background;
        short number;
    };

    SCREEN* term = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    int input_fd = 0;
    int output_fd = 1;
    int wake_read = -1;
    int wake_write = -1;
    bool handle_signals = true;
    bool utf8 = true;
    colour_mode mode = colour_mode::monochrome;
    key_decoder decoder;
    int escape_delay = 50;
    bool restored = false;
    bool ended = false;
    bool too_small = false;
    int cursor_visibility = -1;
    std::vector<colour_pair> pairs;
    int pair_limit = 0;
    std::array<shown_cell, static_cast<std::size_t>(screen_rows * screen_columns)> shown{};
    std::array<struct sigaction, terminating_signals.size()> old_terminating{};
    std::array<struct sigaction, crash_signals.size()> old_crash{};
    std::array<struct sigaction, other_fatal_signals.size()> old_other_fatal{};
    struct sigaction old_window_change{};

    short pair_for(const cell_look& look);
    void draw_cell(int row, int column, char32_t glyph, std::uint8_t attribute);
    void present(const video_screen& screen, const overlay* graphics);
    void show_notice();
    void take_new_size();
    void set_cursor_visibility(int visibility);
    void act_on_pending_signal(terminal_backend& backend);
};

short terminal_backend::state::pair_for(const cell_look& look) {
    // Pair 0 stands for the terminal's own default colours, which may be
    // anything: every PC colour gets a pair of its own, and pair 0 is only the
    // last resort of a terminal that has run out of pairs.
    if (mode == colour_mode::monochrome) return 0;
    for (const colour_pair& p : pairs) {
        if (p.foreground == look.foreground && p.background == look.background) return p.number;
    }
    const int number = static_cast<int>(pairs.size()) + 1;
    if (number >= pair_limit) return 0;  // the terminal has no more pairs
    const int done = mode == colour_mode::direct
                         ? init_extended_pair(number, look.foreground, look.background)
                         : init_pair(static_cast<short>(number), static_cast<short>(look.foreground),
                                     static_cast<short>(look.background));
    if (done == ERR) return 0;
    pairs.push_back({look.foreground, look.background, static_cast<short>(number)});
    return static_cast<short>(number);
}

void terminal_backend::state::draw_cell(int row, int column, char32_t glyph, std::uint8_t attribute) {
    shown_cell& cell = shown[static_cast<std::size_t>(row * screen_columns + column)];
    if (cell.valid && cell.glyph == glyph && cell.attribute == attribute) return;
    cell = {glyph, attribute, true};
    const cell_look look = attribute_look(attribute, mode);
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
    cchar_t shape{};
    setcchar(&shape, text, attrs, pair_for(look), nullptr);
    mvwadd_wchnstr(stdscr, row, column, &shape, 1);
}

void terminal_backend::state::set_cursor_visibility(int visibility) {
    if (visibility == cursor_visibility) return;
    cursor_visibility = visibility;
    curs_set(visibility);
}

void terminal_backend::state::show_notice() {
    werase(stdscr);
    for (auto& cell : shown) cell.valid = false;
    set_cursor_visibility(0);
    const int width = COLS;
    const int height = LINES;
    if (width <= 0 || height <= 0) return;
    std::string_view rest = too_small_notice;
    for (int row = 0; row < height && !rest.empty(); ++row) {
        std::size_t take = std::min(rest.size(), static_cast<std::size_t>(width));
        if (take < rest.size()) {
            const std::size_t blank = rest.rfind(' ', take);
            if (blank != std::string_view::npos && blank > 0) take = blank;
        }
        mvwaddnstr(stdscr, row, 0, rest.data(), static_cast<int>(take));
        rest.remove_prefix(take);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
}

void terminal_backend::state::take_new_size() {
    emergency().resized = 0;
    winsize size{};
    if (::ioctl(output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    werase(stdscr);
    clearok(curscr, TRUE);
    for (auto& cell : shown) cell.valid = false;
    too_small = LINES < screen_rows || COLS < screen_columns;
}

void terminal_backend::state::present(const video_screen& screen, const overlay* graphics) {
    if (emergency().resized != 0) take_new_size();
    if (too_small) {
        show_notice();
        wnoutrefresh(stdscr);
        doupdate();
        return;
    }
    // The text row holding the latest console line: the cursor's row, or the
    // row above when the cursor stands at the start of a fresh line.
    int console_row = screen.cursor_row - (screen.cursor_column == 0 ? 1 : 0);
    console_row = std::clamp(console_row, 0, screen_rows - 1);
    for (int row = 0; row < screen_rows; ++row) {
        const bool text_row = graphics == nullptr || (graphics->console_line_at_bottom && row == screen_rows - 1);
        const int source_row = graphics == nullptr ? row : console_row;
        for (int column = 0; column < screen_columns; ++column) {
            if (text_row) {
                const video_cell& cell = screen.at(source_row, column);
                draw_cell(row, column, text_glyph(cell.character, utf8), cell.attribute);
                continue;
            }
            char32_t glyph = U' ';
            std::uint8_t attribute = 0x07;
            if (row < graphics->rows && column < graphics->columns) {
                const auto index = static_cast<std::size_t>(row) * static_cast<std::size_t>(graphics->columns) +
                                   static_cast<std::size_t>(column);
                if (index < graphics->cells.size()) {
                    glyph = safe_glyph(graphics->cells[index].glyph, utf8);
                    attribute = graphics->cells[index].attribute;
                }
            }
            draw_cell(row, column, glyph, attribute);
        }
    }
    int visibility = 0;
    int cursor_row = screen.cursor_row;
    if (graphics != nullptr) {
        if (graphics->console_line_at_bottom && cursor_row == console_row) {
            cursor_row = screen_rows - 1;
        } else {
            cursor_row = -1;
        }
    }
    if (video_screen::on_screen(cursor_row, screen.cursor_column)) {
        wmove(stdscr, cursor_row, screen.cursor_column);
        visibility = 1;
    }
    set_cursor_visibility(visibility);
    wnoutrefresh(stdscr);
    doupdate();
}

void terminal_backend::state::act_on_pending_signal(terminal_backend& backend) {
    const int sig = emergency().pending;
    if (sig == 0) return;
    backend.restore();
    std::exit(128 + sig);
}

terminal_backend::terminal_backend(std::unique_ptr<state> s) : state_(std::move(s)) {}

terminal_backend::~terminal_backend() { restore(); }

colour_mode terminal_backend::colours() const { return state_->mode; }
bool terminal_backend::utf8() const { return state_->utf8; }

void terminal_backend::flush(const video_screen& screen, const overlay* graphics) {
    if (state_->restored) return;
    state_->act_on_pending_signal(*this);
    state_->present(screen, graphics);
}

key_event terminal_backend::wait_key(const video_screen& screen, const overlay* graphics) {
    state& s = *state_;
    if (s.restored) return {key_event::kind::end_of_input, 0};
    s.act_on_pending_signal(*this);
    s.present(screen, graphics);
    for (;;) {
        while (const auto decoded = s.decoder.next()) {
            if (decoded->refused) {
                bell();
                continue;
            }
            // Nothing can be seen on a terminal that is too small: only a
            // break is taken until it is enlarged.
            if (s.too_small && decoded->key.type != key_event::kind::interrupt) continue;
            return decoded->key;
        }
        if (s.ended) return {key_event::kind::end_of_input, 0};

        std::array<pollfd, 2> fds{};
        fds[0] = {s.input_fd, POLLIN, 0};
        fds[1] = {s.wake_read, POLLIN, 0};
        const int ready = ::poll(fds.data(), fds.size(), s.decoder.waiting() ? s.escape_delay : -1);
        s.act_on_pending_signal(*this);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            s.decoder.timeout_elapsed();
            s.ended = true;
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            std::array<char, 64> drain{};
            [[maybe_unused]] const ssize_t n = ::read(s.wake_read, drain.data(), drain.size());
        }
        if (emergency().resized != 0) s.present(screen, graphics);
        if (ready == 0) {
            s.decoder.timeout_elapsed();
            continue;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
        std::array<std::uint8_t, 256> bytes{};
        const ssize_t n = ::read(s.input_fd, bytes.data(), bytes.size());
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) s.decoder.feed(bytes[static_cast<std::size_t>(i)]);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The terminal hung up or its input closed (end of file, EIO).
            s.decoder.timeout_elapsed();
            s.ended = true;
        }
    }
}

void terminal_backend::bell() {
    if (state_->restored) return;
    beep();
}

void terminal_backend::restore() {
    state& s = *state_;
    if (s.restored) return;
    s.restored = true;
    emergency_record& e = emergency();

    sigset_t block{};
    sigset_t previous{};
    sigemptyset(&block);
    for (const int sig : terminating_signals) sigaddset(&block, sig);
    sigaddset(&block, SIGWINCH);
    sigprocmask(SIG_BLOCK, &block, &previous);

    e.active = 0;
    endwin();
    if (e.have_modes) ::tcsetattr(s.input_fd, TCSANOW, &e.modes);
    delscreen(s.term);
    s.term = nullptr;
    if (s.out != nullptr) std::fclose(s.out);
    if (s.in != nullptr) std::fclose(s.in);
    s.out = nullptr;
    s.in = nullptr;
    if (s.handle_signals) {
        for (std::size_t i = 0; i < terminating_signals.size(); ++i) {
            sigaction(terminating_signals[i], &s.old_terminating[i], nullptr);
        }
        for (std::size_t i = 0; i < crash_signals.size(); ++i) {
            sigaction(crash_signals[i], &s.old_crash[i], nullptr);
        }
        for (std::size_t i = 0; i < other_fatal_signals.size(); ++i) {
            sigaction(other_fatal_signals[i], &s.old_other_fatal[i], nullptr);
        }
        sigaction(SIGWINCH, &s.old_window_change, nullptr);
    }
    e.wake_fd = -1;
    ::close(s.wake_read);
    ::close(s.wake_write);
    e.pending = 0;
    e.resized = 0;
    e.in_use = false;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

std::unique_ptr<terminal_backend> make_terminal_backend(const terminal_options& options) {
    emergency_record& e = emergency();
    if (e.in_use) throw std::runtime_error("kestran: the terminal is already in use");
    if (::isatty(options.input_fd) == 0 || ::isatty(options.output_fd) == 0) {
        throw std::runtime_error("kestran: standard input and output must be a terminal");
    }
    auto s = std::make_unique<terminal_backend::state>();
    s->input_fd = options.input_fd;
    s->output_fd = options.output_fd;
    s->handle_signals = options.handle_signals;
    s->escape_delay = escape_delay_from_environment();

    std::setlocale(LC_CTYPE, "");
    s->utf8 = locale_is_utf8();
    s->decoder = key_decoder(s->utf8);

    termios modes{};
    e.have_modes = ::tcgetattr(options.input_fd, &modes) == 0;
    e.modes = modes;
    e.tty_fd = options.input_fd;
    e.output_fd = options.output_fd;

    std::array<int, 2> wake{};
    if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("kestran: cannot prepare the terminal");
    }
    s->wake_read = wake[0];
    s->wake_write = wake[1];

    const int out_copy = ::fcntl(options.output_fd, F_DUPFD_CLOEXEC, 3);
    const int in_copy = ::fcntl(options.input_fd, F_DUPFD_CLOEXEC, 3);
    s->out = out_copy >= 0 ? ::fdopen(out_copy, "w") : nullptr;
    s->in = in_copy >= 0 ? ::fdopen(in_copy, "r") : nullptr;
    if (s->out == nullptr || s->in == nullptr) {
        if (s->out != nullptr) std::fclose(s->out); else if (out_copy >= 0) ::close(out_copy);
        if (s->in != nullptr) std::fclose(s->in); else if (in_copy >= 0) ::close(in_copy);
        ::close(wake[0]);
        ::close(wake[1]);
        throw std::runtime_error("kestran: cannot prepare the terminal");
    }

    // Our SIGWINCH handler goes in before ncurses starts, so that ncurses
    // leaves the signal to us.
    if (s->handle_signals) {
        struct sigaction action{};
        sigemptyset(&action.sa_mask);
        action.sa_handler = on_window_change;
        action.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &action, &s->old_window_change);
    }

    s->term = newterm(nullptr, s->out, s->in);
    if (s->term == nullptr) {
        if (s->handle_signals) sigaction(SIGWINCH, &s->old_window_change, nullptr);
        std::fclose(s->out);
        std::fclose(s->in);
        ::close(wake[0]);
        ::close(wake[1]);
        throw std::runtime_error("kestran: this terminal type is not known (check TERM)");
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);

    bool palette_changed = false;
    if (has_colors() && start_color() == OK) {
        if (tigetflag("RGB") > 0 && COLORS >= 0x1000000) {
            s->mode = colour_mode::direct;
        } else if (COLORS >= 16 && can_change_color()) {
            s->mode = colour_mode::cga_palette;
            for (int cga = 0; cga < 16; ++cga) {
                const int rgb = cga_rgb[static_cast<std::size_t>(cga)];
                const auto scale = [](int v) { return static_cast<short>((v * 1000 + 127) / 255); };
                init_color(static_cast<short>(cga_to_ansi(cga)), scale((rgb >> 16) & 0xFF),
                           scale((rgb >> 8) & 0xFF), scale(rgb & 0xFF));
            }
            palette_changed = true;
        } else if (COLORS >= 16) {
            s->mode = colour_mode::ansi16;
        } else if (COLORS >= 8) {
            s->mode = colour_mode::ansi8;
        }
        s->pair_limit = COLOR_PAIRS;
    }

    // The bytes that give the terminal back when there is no time for
    // ncurses: attributes off, colours and cursor as they were, the normal
    // screen again.
    e.reset_length = 0;
    add_capability("sgr0");
    add_capability("op");
    if (palette_changed) add_capability("oc");
    add_capability("cnorm");
    add_capability("rmcup");

    werase(stdscr);
    s->too_small = LINES < screen_rows || COLS < screen_columns;
    e.wake_fd = s->wake_write;
    e.pending = 0;
    e.resized = 0;
    e.in_use = true;
    e.active = 1;

    if (s->handle_signals) {
        for (std::size_t i = 0; i < terminating_signals.size(); ++i) {
            struct sigaction action{};
            sigemptyset(&action.sa_mask);
            action.sa_handler = on_terminating_signal;
            action.sa_flags = SA_RESTART;
            sigaction(terminating_signals[i], &action, &s->old_terminating[i]);
        }
        for (std::size_t i = 0; i < crash_signals.size(); ++i) {
            struct sigaction action{};
            sigemptyset(&action.sa_mask);
            action.sa_handler = on_crash_signal;
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
            sigaction(crash_signals[i], &action, &s->old_crash[i]);
        }
        for (std::size_t i = 0; i < other_fatal_signals.size(); ++i) {
            sigaction(other_fatal_signals[i], nullptr, &s->old_other_fatal[i]);
            const bool by_default = (s->old_other_fatal[i].sa_flags & SA_SIGINFO) == 0 &&
                                    s->old_other_fatal[i].sa_handler == SIG_DFL;
            if (!by_default) continue;
            struct sigaction action{};
            sigemptyset(&action.sa_mask);
            action.sa_handler = on_crash_signal;
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
            sigaction(other_fatal_signals[i], &action, nullptr);
        }
        if (!e.exit_hook) {
            e.exit_hook = std::atexit(restore_at_exit) == 0;
        }
    }
    return std::unique_ptr<terminal_backend>(new terminal_backend(std::move(s)));
}

}  // namespace kestran

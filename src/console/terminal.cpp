// The terminal backend over ncurses: ncurses takes the terminal over and
// gives it back, and describes it (terminfo); the cells are sent by the
// backend itself from the code page 437 glyph table, only those that
// changed, in one write per showing, each run of them reached with one
// cursor move and each change of look sent as the attributes and colours
// that change, with no reset at the end of an update (ncurses ends every
// update with one, a few dozen bytes per typed character). Keys are read
// straight from the terminal and decoded by the key decoder, so that the
// function keys of every common terminal work whatever TERM says.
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
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cell_writer.h"
#include "console/console.h"
#include "console/screen_placement.h"
#include "console/terminal_signals.h"
#include "core/cp437.h"
#include "core/held_signals.h"

namespace kestran {
namespace {

// A file descriptor of our own, closed with its holder.
class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    ~unique_fd() { reset(); }
    unique_fd(unique_fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct file_closer {
    void operator()(FILE* file) const { std::fclose(file); }
};
using unique_file = std::unique_ptr<FILE, file_closer>;

struct screen_deleter {
    void operator()(SCREEN* screen) const { delscreen(screen); }
};
using unique_screen = std::unique_ptr<SCREEN, screen_deleter>;

// A stream of its own over a copy of the descriptor, for ncurses to use and
// close; empty when it cannot be made.
unique_file stream_over(int fd, const char* mode) {
    unique_fd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (copy.get() < 0) return nullptr;
    unique_file stream(::fdopen(copy.get(), mode));
    if (stream) copy.release();
    return stream;
}

// tigetstr reports a name that is no string capability as the value -1.
bool is_error_value(const char* value) { return reinterpret_cast<std::intptr_t>(value) == -1; }

// A string capability of the terminal; null when it has none.
const char* capability(const char* name) {
    const char* value = tigetstr(name);
    return value == nullptr || is_error_value(value) || *value == '\0' ? nullptr : value;
}

// Adds the bytes of a capability's value, without its padding marks
// ("$<5>"), which only ask for delays.
void append_capability(std::string& bytes, const char* value) {
    if (value == nullptr) return;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close != nullptr) {
                p = close;
                continue;
            }
        }
        bytes.push_back(*p);
    }
}

// A capability's value as it is sent.
std::string expanded(const char* value) {
    std::string bytes;
    append_capability(bytes, value);
    return bytes;
}

// Adds a terminal capability to the reset bytes.
void add_capability(std::string& bytes, const char* name) { append_capability(bytes, capability(name)); }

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

// The screen is drawn cell by cell: a terminal without cursor addressing (a
// printing terminal, TERM=dumb) cannot show it.
bool can_place_cursor() {
    const char* cup = tigetstr("cup");
    return cup != nullptr && !is_error_value(cup) && *cup != '\0';
}

constexpr std::string_view too_small_notice =
    "KESTRAN needs a terminal of at least 80 columns and 24 rows. Please enlarge this window, or press Ctrl-C "
    "to leave.";

}  // namespace

// ---------------------------------------------------------------------------
// The backend

struct terminal_backend::state {
    // Held in the order they are taken; restore() gives them back in the
    // reverse order, and whatever a failed start-up took goes with it.
    unique_fd wake_read;
    unique_fd wake_write;
    std::optional<window_change_handling> window_changes;
    unique_file out;
    unique_file in;
    unique_screen term;
    std::optional<fatal_signal_handling> fatal_signals;
    bool claimed = false;

    int input_fd = 0;
    int output_fd = 1;
    bool have_modes = false;
    termios modes{};
    std::string reset_bytes;
    bool utf8 = true;
    colour_mode mode = colour_mode::monochrome;
    key_decoder decoder;
    // Keys typed while the program waited for something else.
    std::deque<key_event> held;
    int escape_delay = 50;
    bool restored = false;
    bool ended = false;
    bool too_small = false;
    // What the terminal shows, what it can do, and the bytes of the showing
    // being made, sent in one write.
    terminal_picture picture;
    terminal_capabilities caps;
    // Where the screen stood on the terminal at the last showing.
    screen_placement placed;
    std::string pending;

    ~state() {
        if (claimed) release_terminal();
    }

    void take_capabilities();
    void reset_look();
    void send();
    void present(const video_screen& screen, const overlay* graphics);
    void show_notice();
    void take_new_size();
    void act_on_pending_signal(terminal_backend& backend);
    void start_colours();
    void drain_wake();
    void read_keys();
    void settle_held();
    struct wait_end {
        wait_outcome outcome;
        key_event key;
    };
    wait_end wait(terminal_backend& backend, const video_screen& screen, const overlay* graphics, bool for_key, int fd,
                  short events, int timeout_ms);
};

void terminal_backend::state::take_capabilities() {
    const char* cup = capability("cup");
    caps.cursor_to = [cup](int row, int column) { return expanded(tiparm(cup, row, column)); };
    const char* foreground = capability("setaf");
    const char* background = capability("setab");
    if (foreground == nullptr || background == nullptr) {
        foreground = capability("setf");
        background = capability("setb");
        caps.ansi_numbers = false;
    }
    if (foreground != nullptr && background != nullptr) {
        caps.foreground = [foreground](int colour) { return expanded(tiparm(foreground, colour)); };
        caps.background = [background](int colour) { return expanded(tiparm(background, colour)); };
    }
    caps.attributes_off = expanded(capability("sgr0"));
    caps.bold = expanded(capability("bold"));
    caps.blink = expanded(capability("blink"));
    caps.reverse = expanded(capability("rev"));
    caps.original_colours = expanded(capability("op"));
    caps.hide_cursor = expanded(capability("civis"));
    caps.show_cursor = expanded(capability("cnorm"));
    caps.clear = expanded(capability("clear"));
    caps.erase_line = expanded(capability("el"));
    caps.erase_below = expanded(capability("ed"));
    caps.last_column_waits = tigetflag("xenl") > 0;
    caps.clear_in_colour = tigetflag("bce") > 0 && !caps.clear.empty();
    caps.mode = mode;
    caps.utf8 = utf8;
}

// The terminal's own attributes and colours, as ncurses expects to find them.
void terminal_backend::state::reset_look() { write_reset_look(picture, caps, pending); }

void terminal_backend::state::send() {
    std::size_t done = 0;
    while (done < pending.size()) {
        const ssize_t n = ::write(output_fd, pending.data() + done, pending.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a terminal gone away: input ends on the next read
        done += static_cast<std::size_t>(n);
    }
    pending.clear();
}

// The notice is drawn by ncurses over a cleared screen; the cells are sent
// again in full once the terminal is large enough.
void terminal_backend::state::show_notice() {
    reset_look();
    write_cursor_visibility(picture, 0, caps, pending);
    send();
    picture.cursor_known = false;
    picture.forget();
    werase(stdscr);
    clearok(curscr, TRUE);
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
    wnoutrefresh(stdscr);
    doupdate();
}

void terminal_backend::state::take_new_size() {
    take_resize();
    winsize size{};
    if (::ioctl(output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    werase(stdscr);
    clearok(curscr, TRUE);
    picture.forget();
    too_small = !place_screen(LINES, COLS, -1, false).fits;
}

// Empties the wake-up pipe a signal handler wrote to.
void terminal_backend::state::drain_wake() {
    std::array<char, 64> drain{};
    [[maybe_unused]] const ssize_t n = ::read(wake_read.get(), drain.data(), drain.size());
}

// Feeds what was typed to the decoder. When the terminal has hung up or its
// input closed (end of file, EIO), input ends.
void terminal_backend::state::read_keys() {
    std::array<std::uint8_t, 256> bytes{};
    const ssize_t n = ::read(input_fd, bytes.data(), bytes.size());
    if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) decoder.feed(bytes[static_cast<std::size_t>(i)]);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        decoder.timeout_elapsed();
        ended = true;
    }
}

// Bytes still held when a key is handed out (the second Esc of two typed
// together) are settled by the Esc wait now, while the operator's timing is
// fresh: left until the next key wait, a key typed meanwhile would join them
// as an Alt pair and be lost.
void terminal_backend::state::settle_held() {
    if (ended || !decoder.waiting()) return;
    pollfd input{input_fd, POLLIN, 0};
    const int ready = ::poll(&input, 1, escape_delay);
    if (ready > 0) {
        read_keys();
    } else if (ready == 0) {
        decoder.timeout_elapsed();
    }
}

void terminal_backend::state::present(const video_screen& screen, const overlay* graphics) {
    if (resize_noted()) take_new_size();
    if (too_small) {
        show_notice();
        return;
    }
    // A drawing made for a larger window takes it whole; one made for a
    // larger window than the terminal now is shows as much as fits.
    const terminal_frame frame = compose_frame(screen, graphics, utf8, LINES, COLS);
    const screen_placement placement =
        place_screen(LINES, COLS, frame.cursor_row, graphics != nullptr, frame.rows, frame.columns);
    // A screen placed anew is sent whole.
    if (placement != placed) picture.forget();
    placed = placement;
    terminal_capabilities at = caps;
    const int row_offset = placement.row_offset;
    const int column_offset = placement.column_offset;
    if (row_offset != 0 || column_offset != 0) {
        at.cursor_to = [cursor_to = caps.cursor_to, row_offset, column_offset](int row, int column) {
            return cursor_to(row + row_offset, column + column_offset);
        };
        // Erases reach the margins around the screen: they stay the
        // terminal's own colour. A clear homes the terminal's cursor, which
        // is then brought to the screen's corner, where the writer takes it.
        at.clear_in_colour = false;
        at.clear = caps.clear + caps.cursor_to(row_offset, column_offset);
    }
    at.lines = placement.hidden_row >= 0 ? screen_rows - 1 : LINES - row_offset;
    at.columns = COLS - column_offset;
    // The frame is copied only when a row of it is out of sight.
    if (placement.hidden_row < 0) write_frame(picture, frame, at, pending);
    else write_frame(picture, placed_frame(frame, placement), at, pending);
    send();
}

void terminal_backend::state::act_on_pending_signal(terminal_backend& backend) {
    const int sig = pending_signal();
    if (sig == 0) return;
    backend.restore();
    std::exit(128 + sig);
}

terminal_backend::terminal_backend(std::unique_ptr<state> s) : state_(std::move(s)) {}

terminal_backend::~terminal_backend() { restore(); }

colour_mode terminal_backend::colours() const { return state_->mode; }

int terminal_backend::overlay_rows() const { return grid_for_drawing(LINES, COLS).rows; }
int terminal_backend::overlay_columns() const { return grid_for_drawing(LINES, COLS).columns; }
bool terminal_backend::utf8() const { return state_->utf8; }

void terminal_backend::flush(const video_screen& screen, const overlay* graphics) {
    if (state_->restored) return;
    state_->act_on_pending_signal(*this);
    state_->present(screen, graphics);
}

// The one wait of the terminal: for a key (handed out at once) or, with
// `for_key` false, for `fd` to be ready, the time to pass or a break, the
// keys typed meanwhile held for later. A resize redraws the screen on the
// way; an ending signal ends the program (waiting for a key) or the wait.
terminal_backend::state::wait_end terminal_backend::state::wait(terminal_backend& backend, const video_screen& screen,
                                                                const overlay* graphics, bool for_key, int fd,
                                                                short events, int timeout_ms) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        while (const auto decoded = decoder.next()) {
            if (decoded->refused) {
                backend.bell();
                continue;
            }
            if (!for_key) {
                if (decoded->key.type == key_event::kind::interrupt) return {wait_outcome::interrupted, {}};
                if (!too_small) held.push_back(decoded->key);
                continue;
            }
            // Nothing can be seen on a terminal that is too small: until it
            // is enlarged, the only key taken is a break, and it ends the
            // program wherever it stands (a menu reads Ctrl-C as a plain
            // key, which would leave a terminal that cannot grow no way out).
            if (too_small) {
                if (decoded->key.type == key_event::kind::interrupt) throw break_request{};
                continue;
            }
            settle_held();
            return {wait_outcome::ready, decoded->key};
        }
        if (for_key && ended) return {wait_outcome::ready, {key_event::kind::end_of_input, 0}};
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0) return {wait_outcome::timed_out, {}};
            wait_ms = static_cast<int>(left);
        }
        if (decoder.waiting() && (wait_ms < 0 || wait_ms > escape_delay)) wait_ms = escape_delay;
        std::array<pollfd, 3> fds{};
        fds[0] = {ended ? -1 : input_fd, POLLIN, 0};
        fds[1] = {wake_read.get(), POLLIN, 0};
        fds[2] = {fd, events, 0};
        const int ready = ::poll(fds.data(), fds.size(), wait_ms);
        if (pending_signal() != 0) {
            if (!for_key) return {wait_outcome::ending, {}};
            act_on_pending_signal(backend);
        }
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            if (!for_key) return {wait_outcome::timed_out, {}};
            decoder.timeout_elapsed();
            ended = true;
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) drain_wake();
        if (resize_noted()) present(screen, graphics);
        if (fd >= 0 && fds[2].revents != 0) return {wait_outcome::ready, {}};
        if (ready == 0) {
            if (decoder.waiting()) decoder.timeout_elapsed();
            continue;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
        // After a hang-up nobody can break any more; a wait for another
        // descriptor goes on.
        read_keys();
    }
}

key_event terminal_backend::wait_key(const video_screen& screen, const overlay* graphics) {
    state& s = *state_;
    if (s.restored) return {key_event::kind::end_of_input, 0};
    s.act_on_pending_signal(*this);
    s.present(screen, graphics);
    if (!s.held.empty()) {
        const key_event key = s.held.front();
        s.held.pop_front();
        return key;
    }
    return s.wait(*this, screen, graphics, true, -1, 0, -1).key;
}

wait_outcome terminal_backend::wait_ready(const video_screen& screen, const overlay* graphics, int fd, short events,
                                          int timeout_ms) {
    state& s = *state_;
    if (s.restored) return console_backend::wait_ready(screen, graphics, fd, events, timeout_ms);
    if (pending_signal() != 0) return wait_outcome::ending;
    s.present(screen, graphics);
    return s.wait(*this, screen, graphics, false, fd, events, timeout_ms).outcome;
}

void terminal_backend::act_on_ending_signal() {
    if (!state_->restored) state_->act_on_pending_signal(*this);
}

void terminal_backend::bell() {
    if (state_->restored) return;
    beep();
}

void terminal_backend::restore() {
    state& s = *state_;
    if (s.restored) return;
    s.restored = true;
    // The terminal is given back in one piece: the terminating signals and
    // a resize wait until it is.
    static constexpr std::array<int, 4> held_while_restoring = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
    const held_signals held(held_while_restoring);
    disarm_emergency_restore();
    // ncurses gives the terminal back from the look and cursor it knows of.
    s.reset_look();
    if (s.picture.cursor_visibility == 0) s.pending += s.caps.show_cursor;
    s.send();
    endwin();
    if (s.have_modes) ::tcsetattr(s.input_fd, TCSANOW, &s.modes);
    s.term.reset();
    s.out.reset();
    s.in.reset();
    s.fatal_signals.reset();
    s.window_changes.reset();
    s.wake_read.reset();
    s.wake_write.reset();
    release_terminal();
    s.claimed = false;
}

void terminal_backend::state::start_colours() {
    if (has_colors() == FALSE || start_color() != OK) return;
    const char* no_colour = std::getenv("NO_COLOR");
    colour_report report;
    report.has_colours = true;
    report.colours = COLORS;
    report.can_change_palette = can_change_color() == TRUE;
    report.direct_colour = tigetflag("RGB") > 0;
    report.no_colour_asked = no_colour != nullptr && *no_colour != '\0';
    mode = choose_colour_mode(report);
    if (mode != colour_mode::cga_palette) return;
    for (int cga = 0; cga < 16; ++cga) {
        const int rgb = cga_rgb[static_cast<std::size_t>(cga)];
        const auto scale = [](int v) { return static_cast<short>((v * 1000 + 127) / 255); };
        init_color(static_cast<short>(cga_to_ansi(cga)), scale((rgb >> 16) & 0xFF), scale((rgb >> 8) & 0xFF),
                   scale(rgb & 0xFF));
    }
}

std::unique_ptr<terminal_backend> make_terminal_backend(const terminal_options& options) {
    auto s = std::make_unique<terminal_backend::state>();
    if (!claim_terminal()) throw std::runtime_error("kestran: the terminal is already in use");
    s->claimed = true;
    if (::isatty(options.input_fd) == 0 || ::isatty(options.output_fd) == 0) {
        throw std::runtime_error("kestran: standard input and output must be a terminal");
    }
    s->input_fd = options.input_fd;
    s->output_fd = options.output_fd;
    s->escape_delay = escape_delay_from_environment();

    std::setlocale(LC_CTYPE, "");
    s->utf8 = locale_is_utf8();
    s->decoder = key_decoder(s->utf8);
    s->have_modes = ::tcgetattr(options.input_fd, &s->modes) == 0;

    std::array<int, 2> wake{};
    if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("kestran: cannot prepare the terminal");
    }
    s->wake_read = unique_fd(wake[0]);
    s->wake_write = unique_fd(wake[1]);
    s->out = stream_over(options.output_fd, "w");
    s->in = stream_over(options.input_fd, "r");
    if (!s->out || !s->in) throw std::runtime_error("kestran: cannot prepare the terminal");

    if (options.handle_signals) s->window_changes.emplace();
    s->term.reset(newterm(nullptr, s->out.get(), s->in.get()));
    if (!s->term) throw std::runtime_error("kestran: this terminal type is not known (check TERM)");
    if (!can_place_cursor()) {
        // Nothing has been drawn yet; the modes ncurses set go back at once.
        endwin();
        if (s->have_modes) ::tcsetattr(s->input_fd, TCSANOW, &s->modes);
        throw std::runtime_error(
            "kestran: this terminal cannot move its cursor to any place on the screen (check TERM)");
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    // ncurses entered the alternate screen once, in newterm; the screen is
    // never left and entered again before the program ends (ncurses draws
    // only the notice of a terminal too small, in writes of its own).
    s->start_colours();
    s->take_capabilities();

    // The bytes that give the terminal back when there is no time for
    // ncurses: attributes off, colours and cursor as they were, the normal
    // screen again.
    add_capability(s->reset_bytes, "sgr0");
    add_capability(s->reset_bytes, "op");
    if (s->mode == colour_mode::cga_palette) add_capability(s->reset_bytes, "oc");
    add_capability(s->reset_bytes, "cnorm");
    add_capability(s->reset_bytes, "rmcup");

    werase(stdscr);
    s->too_small = !place_screen(LINES, COLS, -1, false).fits;
    emergency_reset reset;
    reset.tty_fd = options.input_fd;
    reset.output_fd = options.output_fd;
    reset.wake_fd = s->wake_write.get();
    reset.modes = s->have_modes ? &s->modes : nullptr;
    reset.bytes = s->reset_bytes;
    arm_emergency_restore(reset);
    if (options.handle_signals) s->fatal_signals.emplace();
    return std::unique_ptr<terminal_backend>(new terminal_backend(std::move(s)));
}

}  // namespace kestran

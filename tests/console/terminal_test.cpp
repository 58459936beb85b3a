#include "console/terminal.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/keys.h"
#include "support/pseudo_terminal.h"

namespace kestran {
namespace {

// The backend on a pseudo-terminal, read from its other side.
class terminal_on_pty : public ::testing::Test {
protected:
    void SetUp() override {
        backend_ = make_terminal_backend({pty_.terminal(), pty_.terminal(), false});
        drain();
    }
    void TearDown() override { backend_.reset(); }
    // Everything the backend has sent so far.
    std::string drain() { return pty_.drain(); }
    void type(const std::string& bytes) { ASSERT_TRUE(pty_.type(bytes)); }

    pseudo_terminal pty_;
    std::unique_ptr<terminal_backend> backend_;
};

TEST_F(terminal_on_pty, sends_only_changed_cells) {
    video_screen screen;
    for (int c = 0; c < screen_columns; ++c) screen.at(0, c) = {0xCD, 0x17};
    for (int r = 9; r < 19; ++r) {
        for (int c = 20; c < 61; ++c) screen.at(r, c) = {static_cast<std::uint8_t>('A' + r), 0x17};
    }
    backend_->flush(screen, nullptr);
    const std::string first = drain();
    EXPECT_NE(first.find("\u2550"), std::string::npos);

    backend_->flush(screen, nullptr);
    EXPECT_LT(drain().size(), 16u);

    // Moving the bar: one option row back to normal, the next highlighted.
    for (int c = 20; c < 61; ++c) screen.at(10, c).attribute = 0x71;
    backend_->flush(screen, nullptr);
    const std::string bar = drain();
    EXPECT_GT(bar.size(), 41u);
    EXPECT_LT(bar.size(), 120u);
}

// Characters typed into a field: the first takes the field's look, the next
// ones are their glyph alone; the cursor follows by itself, and no update
// ends with a reset of the attributes.
TEST_F(terminal_on_pty, a_typed_character_is_its_glyph_and_no_more) {
    video_screen screen;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_columns; ++c) screen.at(r, c) = {0x20, 0x17};
    for (int c = 23; c < 33; ++c) screen.at(22, c) = {0x20, 0x70};
    screen.at(24, 0) = {'*', 0x1E};  // drawn after the field, in another look
    screen.cursor_row = 22;
    screen.cursor_column = 23;
    backend_->flush(screen, nullptr);
    const std::string first = drain();
    EXPECT_EQ(first.find("\x1b[m", first.size() - 12), std::string::npos) << "a reset at the end of the update";

    struct typed {
        std::uint8_t character;
        std::string sent;
    };
    for (const typed& t : {typed{'3', "\x1b[30m\x1b[47m3"}, typed{'0', "0"}, typed{'0', "0"}}) {
        screen.at(22, screen.cursor_column) = {t.character, 0x70};
        ++screen.cursor_column;
        backend_->flush(screen, nullptr);
        EXPECT_EQ(drain(), t.sent);
    }
    // Tab to a field further on the row: one cursor move.
    screen.cursor_column = 50;
    backend_->flush(screen, nullptr);
    EXPECT_EQ(drain(), "\x1b[23;51H");
}

TEST_F(terminal_on_pty, control_bytes_never_reach_the_terminal) {
    video_screen screen;
    backend_->flush(screen, nullptr);  // the first showing clears the terminal
    drain();
    const std::string hostile = "\x1b]0;x\x07\x1b[2J\r\n\x9b";
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        screen.at(3, static_cast<int>(i)).character = static_cast<std::uint8_t>(hostile[i]);
    }
    backend_->flush(screen, nullptr);
    const std::string out = drain();
    EXPECT_EQ(out.find("\x1b]0;x"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(out.find("\u2190]0;x\u2022\u2190[2J\u266A\u25D9\u00A2"), std::string::npos);
}

TEST_F(terminal_on_pty, a_wait_for_another_descriptor_keeps_the_break_live_and_the_keys_typed) {
    video_screen screen;
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    // Nothing comes: the time runs out.
    EXPECT_EQ(backend_->wait_ready(screen, nullptr, ends[0], POLLIN, 20), wait_outcome::timed_out);
    // The descriptor becomes ready.
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    EXPECT_EQ(backend_->wait_ready(screen, nullptr, ends[0], POLLIN, -1), wait_outcome::ready);
    char byte = 0;
    ASSERT_EQ(::read(ends[0], &byte, 1), 1);
    // Keys typed meanwhile stay for the next key wait; Ctrl-C ends the wait.
    type("ab\x1b[A\x03");
    EXPECT_EQ(backend_->wait_ready(screen, nullptr, ends[0], POLLIN, -1), wait_outcome::interrupted);
    EXPECT_EQ(backend_->wait_key(screen, nullptr).code, 'a');
    EXPECT_EQ(backend_->wait_key(screen, nullptr).code, 'b');
    const key_event up = backend_->wait_key(screen, nullptr);
    EXPECT_EQ(up.type, key_event::kind::extended);
    EXPECT_EQ(up.code, scan::up);
    type("c");
    EXPECT_EQ(backend_->wait_key(screen, nullptr).code, 'c');
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST_F(terminal_on_pty, keys_come_decoded_and_hang_up_ends_input) {
    video_screen screen;
    type("\x1bOPx\xe2\x82\xac\x03");
    const auto f1 = backend_->wait_key(screen, nullptr);
    EXPECT_EQ(f1.type, key_event::kind::extended);
    EXPECT_EQ(f1.code, scan::f1);
    EXPECT_EQ(backend_->wait_key(screen, nullptr).code, 'x');
    // The euro sign is refused with the bell and the break comes next.
    EXPECT_EQ(backend_->wait_key(screen, nullptr).type, key_event::kind::interrupt);
    EXPECT_NE(drain().find('\a'), std::string::npos);
    type("\x1b");
    const auto esc = backend_->wait_key(screen, nullptr);
    EXPECT_EQ(esc.type, key_event::kind::character);
    EXPECT_EQ(esc.code, key::escape);
    pty_.hang_up();
    EXPECT_EQ(backend_->wait_key(screen, nullptr).type, key_event::kind::end_of_input);
}

// Two Esc keys typed together: the second is settled by the wait before the
// first is handed out, so a key typed while the program acts on the first
// does not join the second as an Alt pair.
TEST_F(terminal_on_pty, a_control_glyph_typed_as_text_rings_the_bell_and_is_no_key) {
    video_screen screen;
    // A note (13 in the code page) pasted before a digit: the digit is the
    // first key, never an Enter.
    type(
        "\xe2\x99\xaa"
        "5");
    const auto key = backend_->wait_key(screen, nullptr);
    EXPECT_EQ(key.type, key_event::kind::character);
    EXPECT_EQ(key.code, '5');
    EXPECT_NE(drain().find('\a'), std::string::npos);
}

TEST_F(terminal_on_pty, a_second_esc_typed_together_keeps_the_key_after_it) {
    video_screen screen;
    type("\x1b\x1b");
    EXPECT_EQ(backend_->wait_key(screen, nullptr).code, key::escape);
    type("A\x03");
    EXPECT_EQ(backend_->wait_key(screen, nullptr).code, key::escape);
    EXPECT_EQ(backend_->wait_key(screen, nullptr).code, 'A');
    EXPECT_EQ(backend_->wait_key(screen, nullptr).type, key_event::kind::interrupt);
}

TEST_F(terminal_on_pty, overlay_replaces_the_screen_but_keeps_the_console_line) {
    video_screen screen;
    backend_->flush(screen, nullptr);
    drain();
    const std::string line = "LINE 1";
    for (std::size_t i = 0; i < line.size(); ++i) {
        screen.at(3, static_cast<int>(i)).character = static_cast<std::uint8_t>(line[i]);
    }
    screen.cursor_row = 4;  // at the start of a fresh line: row 3 is the latest
    screen.cursor_column = 0;
    overlay graphics;
    graphics.rows = screen_rows;
    graphics.columns = screen_columns;
    graphics.cells.resize(static_cast<std::size_t>(screen_rows * screen_columns));
    graphics.at(0, 0) = {U'\u28FF', 0x0F};
    graphics.at(0, 1) = {U'\x1b', 0x0F};    // no control character is ever drawn
    graphics.at(0, 2) = {U'\u4E00', 0x0F};  // nor a double-width one
    backend_->flush(screen, &graphics);
    const std::string shown = drain();
    EXPECT_NE(shown.find("\u28FF??"), std::string::npos);
    EXPECT_NE(shown.find(line), std::string::npos);  // on the bottom row
    // Closing the overlay shows the text screen as it was.
    backend_->flush(screen, nullptr);
    EXPECT_NE(drain().find(line), std::string::npos);
}

// A terminal that cannot show the screen is refused with the reason, and
// left as it was found; the next start on a good terminal works.
TEST(terminal_start, refuses_terminals_that_cannot_show_the_screen) {
    struct refusal_case {
        const char* term;
        const char* reason;
    };
    const refusal_case cases[] = {
        {"dumb", "cannot move its cursor"},
    };
    for (const refusal_case& c : cases) {
        pseudo_terminal pty;
        setenv("TERM", c.term, 1);
        const int slave = pty.terminal();
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        std::string message;
        try {
            make_terminal_backend({slave, slave, false});
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.term << ": " << message;
        EXPECT_EQ(message.rfind("kestran: ", 0), 0u) << c.term;
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.term;
        EXPECT_EQ(after.c_iflag, before.c_iflag) << c.term;
        EXPECT_EQ(after.c_oflag, before.c_oflag) << c.term;
    }
    const pseudo_terminal good;  // an xterm again
    EXPECT_NO_THROW(make_terminal_backend({good.terminal(), good.terminal(), false}));
}

// A program that takes over the terminal and is then ended by a signal
// nobody catches gives the terminal back before it dies of that signal.
TEST(terminal_signals, a_fatal_signal_gives_the_terminal_back) {
    for (const int sig : {SIGQUIT, SIGUSR1, SIGALRM, SIGSEGV}) {
        pseudo_terminal pty;
        const int slave = pty.terminal();
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            for (const int s : {SIGQUIT, SIGUSR1, SIGALRM, SIGSEGV}) signal(s, SIG_DFL);
            auto backend = make_terminal_backend({slave, slave, true});
            backend->flush(video_screen{}, nullptr);
            raise(sig);
            _exit(0);
        }
        int status = 0;
        std::string out;
        for (;;) {  // the pseudo-terminal must be drained while the child runs
            out += pty.drain();
            if (waitpid(child, &status, WNOHANG) == child) break;
            poll(nullptr, 0, 20);
        }
        out += pty.drain();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos) << sig;  // normal screen again
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG)) << sig;
    }
}

}  // namespace
}  // namespace kestran

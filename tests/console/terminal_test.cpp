#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "console/cp437.h"

namespace kestran {
namespace {

// Decoded keys written as short words: c13 a character, e59 an extended key,
// int a break, bell a refused character.
std::vector<std::string> decode(const std::string& bytes, bool timeout, bool utf8 = true) {
    key_decoder decoder(utf8);
    for (const char b : bytes) decoder.feed(static_cast<std::uint8_t>(b));
    if (timeout) decoder.timeout_elapsed();
    std::vector<std::string> words;
    while (const auto d = decoder.next()) {
        if (d->refused) {
            words.emplace_back("bell");
        } else if (d->key.type == key_event::kind::interrupt) {
            words.emplace_back("int");
        } else {
            words.push_back((d->key.type == key_event::kind::extended ? "e" : "c") + std::to_string(d->key.code));
        }
    }
    return words;
}

struct decoder_case {
    const char* name;
    std::string bytes;
    bool timeout;
    std::vector<std::string> expected;
};

TEST(key_decoder, decodes_the_keys_of_every_common_terminal) {
    const std::vector<decoder_case> cases = {
        {"letters", "aH;", false, {"c97", "c72", "c59"}},
        {"enter as CR", "\r", false, {"c13"}},
        {"enter as LF", "\n", false, {"c13"}},
        {"backspace as DEL", "\x7f", false, {"c8"}},
        {"backspace as BS", "\b", false, {"c8"}},
        {"tab", "\t", false, {"c9"}},
        {"ctrl-c is a break", "\x03", false, {"int"}},
        {"ctrl-space is nothing", std::string(1, '\0'), false, {}},
        {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", false, {"e59", "e60", "e61", "e62"}},
        {"xterm F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", false,
         {"e63", "e64", "e65", "e66", "e67", "e68"}},
        {"rxvt F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", false, {"e59", "e60", "e61", "e62"}},
        {"linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", false,
         {"e59", "e60", "e61", "e62", "e63"}},
        {"modified F1 is F1", "\x1b[1;2P", false, {"e59"}},
        {"arrows normal mode", "\x1b[A\x1b[B\x1b[D\x1b[C", false, {"e72", "e80", "e75", "e77"}},
        {"arrows application mode", "\x1bOA\x1bOB\x1bOD\x1bOC", false, {"e72", "e80", "e75", "e77"}},
        {"ctrl-arrow is the arrow", "\x1b[1;5A", false, {"e72"}},
        {"home end xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", false, {"e71", "e79", "e71", "e79"}},
        {"home end vt", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", false, {"e71", "e79", "e71", "e79"}},
        {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", false, {"e82", "e83", "e73", "e81"}},
        {"keypad enter and digits", "\x1bOM\x1bOp\x1bOy", false, {"c13", "c48", "c57"}},
        {"bare esc waits", "\x1b", false, {}},
        {"bare esc after the wait", "\x1b", true, {"c27"}},
        {"esc then a letter is two keys", "\x1bx", false, {"c27", "c120"}},
        {"esc esc", "\x1b\x1b", true, {"c27", "c27"}},
        {"esc O typed quickly", "\x1bO", true, {"c27", "c79"}},
        {"cut-off sequence is dropped", "\x1b[1", true, {}},
        {"unknown sequences are dropped", "\x1b[200~\x1b[?1;2c\x1b[I", false, {}},
        {"control byte breaks a sequence", "\x1b[1\rA", false, {"c13", "c65"}},
        {"overlong sequence is dropped", "\x1b[" + std::string(40, '1') + "~Z", false, {"c90"}},
        {"utf8 accented letter", "\xc3\xa9", false, {"c130"}},
        {"utf8 frame and control glyphs", "\xe2\x95\x94\xe2\x98\xba\xe2\x99\xaa", false, {"c201", "c1", "c13"}},
        {"utf8 non-breaking space", "\xc2\xa0", false, {"c255"}},
        {"utf8 character not in the code page", "\xe2\x82\xac", false, {"bell"}},
        {"utf8 code 0 glyph is not typed", "\xe2\x90\x80", false, {"bell"}},
        {"utf8 broken off", "\xc3" "A", false, {"bell", "c65"}},
        {"utf8 lone continuation", "\x80", false, {"bell"}},
        {"utf8 overlong", "\xe0\x80\x80", false, {"bell"}},
        {"utf8 surrogate", "\xed\xa0\x80", false, {"bell"}},
        {"utf8 cut off at the wait", "\xe2\x95", true, {"bell"}},
    };
    for (const decoder_case& c : cases) {
        EXPECT_EQ(decode(c.bytes, c.timeout), c.expected) << c.name;
    }
}

TEST(key_decoder, without_utf8_only_ascii_is_typed) {
    EXPECT_EQ(decode("\xc3\xa9z", false, false), (std::vector<std::string>{"bell", "bell", "c122"}));
}

TEST(cp437, every_code_has_its_own_glyph_and_comes_back) {
    std::set<char32_t> glyphs;
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        const char32_t glyph = cp437_to_unicode(code);
        glyphs.insert(glyph);
        ASSERT_EQ(unicode_to_cp437(glyph), code) << c;
    }
    EXPECT_EQ(glyphs.size(), 256u);
}

TEST(cp437, glyphs_are_those_of_the_pc) {
    const std::vector<std::pair<int, char32_t>> cases = {
        {0x00, U'\u2400'}, {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'},
        {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
        {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB9, U'\u2563'}, {0xBA, U'\u2551'},
        {0xBB, U'\u2557'}, {0xBC, U'\u255D'}, {0xC8, U'\u255A'}, {0xC9, U'\u2554'}, {0xCC, U'\u2560'},
        {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xFA, U'\u00B7'},
        {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const auto& [code, glyph] : cases) {
        EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(code)), glyph) << code;
    }
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), std::nullopt);
    EXPECT_EQ(unicode_to_cp437(U'\u0000'), std::nullopt);
}

TEST(cp437, stand_ins_are_printable_ascii) {
    for (int c = 0; c < 256; ++c) {
        const char s = cp437_ascii_stand_in(static_cast<std::uint8_t>(c));
        EXPECT_TRUE(s >= 0x20 && s < 0x7F) << c;
        if (c >= 0x20 && c < 0x7F) {
            EXPECT_EQ(s, static_cast<char>(c));
        }
    }
    const std::string frame = {'\xC9', '\xCD', '\xBB', '\xBA', '\xC8', '\xBC', '\xCC', '\xB9', '\xC4', '\xB3', '\x00'};
    std::string shown;
    for (const char c : frame) shown.push_back(cp437_ascii_stand_in(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(shown, "+-+|++++-| ");
}

TEST(attribute_look, cga_colours_in_each_terminal_kind) {
    struct look_case {
        int attribute;
        colour_mode mode;
        cell_look expected;
    };
    const std::vector<look_case> cases = {
        {0x17, colour_mode::ansi16, {7, 4, false, false, false}},
        {0x71, colour_mode::ansi16, {4, 7, false, false, false}},
        {0x4E, colour_mode::ansi16, {11, 1, false, false, false}},  // yellow on red
        {0x36, colour_mode::cga_palette, {3, 6, false, false, false}},  // brown on cyan
        {0x87, colour_mode::ansi16, {7, 0, false, true, false}},
        {0x1F, colour_mode::ansi8, {7, 4, true, false, false}},
        {0x09, colour_mode::ansi8, {4, 0, true, false, false}},
        {0x17, colour_mode::direct, {0xAAAAAA, 0x0000AA, false, false, false}},
        {0x6E, colour_mode::direct, {0xFFFF55, 0xAA5500, false, false, false}},
        {0x71, colour_mode::monochrome, {7, 0, false, false, true}},
        {0x17, colour_mode::monochrome, {7, 0, false, false, false}},
        {0x8F, colour_mode::monochrome, {7, 0, true, true, false}},
    };
    for (const look_case& c : cases) {
        EXPECT_EQ(attribute_look(static_cast<std::uint8_t>(c.attribute), c.mode), c.expected)
            << std::hex << c.attribute << " mode " << static_cast<int>(c.mode);
    }
}

// The backend on a pseudo-terminal, read from its other side.
class terminal_on_pty : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        fcntl(master_, F_SETFL, O_NONBLOCK);
        backend_ = make_terminal_backend({slave_, slave_, false});
        drain();
    }
    void TearDown() override {
        backend_.reset();
        if (master_ >= 0) ::close(master_);
        ::close(slave_);
        unsetenv("LC_ALL");
    }
    // Everything the backend has sent so far.
    std::string drain() {
        std::string out;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    void type(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    int master_ = -1;
    int slave_ = -1;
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

TEST_F(terminal_on_pty, keys_come_decoded_and_hang_up_ends_input) {
    video_screen screen;
    type("\x1bOPx\xe2\x82\xac\x03");
    const auto f1 = backend_->wait_key(screen, nullptr);
    EXPECT_EQ(f1.type, key_event::kind::extended);
    EXPECT_EQ(f1.code, 59);
    EXPECT_EQ(backend_->wait_key(screen, nullptr).code, 'x');
    // The euro sign is refused with the bell and the break comes next.
    EXPECT_EQ(backend_->wait_key(screen, nullptr).type, key_event::kind::interrupt);
    EXPECT_NE(drain().find('\a'), std::string::npos);
    type("\x1b");
    const auto esc = backend_->wait_key(screen, nullptr);
    EXPECT_EQ(esc.type, key_event::kind::character);
    EXPECT_EQ(esc.code, 27);
    ::close(master_);
    master_ = -1;
    EXPECT_EQ(backend_->wait_key(screen, nullptr).type, key_event::kind::end_of_input);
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
    graphics.at(0, 1) = {U'\x1b', 0x0F};  // no control character is ever drawn
    graphics.at(0, 2) = {U'\u4E00', 0x0F};  // nor a double-width one
    backend_->flush(screen, &graphics);
    const std::string shown = drain();
    EXPECT_NE(shown.find("\u28FF??"), std::string::npos);
    EXPECT_NE(shown.find(line), std::string::npos);  // on the bottom row
    // Closing the overlay shows the text screen as it was.
    backend_->flush(screen, nullptr);
    EXPECT_NE(drain().find(line), std::string::npos);
}

// A program that takes over the terminal and is then ended by a signal
// nobody catches gives the terminal back before it dies of that signal.
TEST(terminal_signals, a_fatal_signal_gives_the_terminal_back) {
    setenv("TERM", "xterm-256color", 1);
    for (const int sig : {SIGQUIT, SIGUSR1, SIGALRM, SIGSEGV}) {
        int master = -1;
        int slave = -1;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        fcntl(master, F_SETFL, O_NONBLOCK);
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
        char buffer[4096];
        for (;;) {  // the pseudo-terminal must be drained while the child runs
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                out.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (waitpid(child, &status, WNOHANG) == child) break;
            pollfd p{master, POLLIN, 0};
            poll(&p, 1, 20);
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos) << sig;  // normal screen again
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG)) << sig;
        ::close(master);
        ::close(slave);
    }
}

}  // namespace
}  // namespace kestran

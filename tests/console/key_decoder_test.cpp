#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace kestran {
namespace {

// Decoded keys written as short words: c13 a character, e59 an extended key,
// int a break, bell a refused character. The bytes of `pieces` reach the
// decoder one piece at a time, with the Esc wait running out after each
// piece that is followed by a timeout.
std::vector<std::string> decode_pieces(const std::vector<std::string>& pieces, bool timeout_after_each,
                                       bool utf8 = true) {
    key_decoder decoder(utf8);
    for (const std::string& piece : pieces) {
        for (const char b : piece) decoder.feed(static_cast<std::uint8_t>(b));
        if (timeout_after_each) decoder.timeout_elapsed();
    }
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

std::vector<std::string> decode(const std::string& bytes, bool timeout, bool utf8 = true) {
    return decode_pieces({bytes}, timeout, utf8);
}

std::string ch(int code) { return "c" + std::to_string(code); }
std::string ext(int scan_code) { return "e" + std::to_string(scan_code); }
const std::string brk = "int";
const std::string bell = "bell";

struct decoder_case {
    const char* name;
    std::string bytes;
    bool timeout;
    std::vector<std::string> expected;
};

TEST(key_decoder, decodes_the_keys_of_every_common_terminal) {
    // clang-format off
    const std::vector<decoder_case> cases = {
        {"letters", "aH;", false, {ch('a'), ch('H'), ch(';')}},
        {"enter as CR", "\r", false, {ch(key::enter)}},
        {"enter as LF", "\n", false, {ch(key::enter)}},
        {"backspace as DEL", "\x7f", false, {ch(key::backspace)}},
        {"backspace as BS", "\b", false, {ch(key::backspace)}},
        {"tab", "\t", false, {ch(key::tab)}},
        {"ctrl-c is a break", "\x03", false, {brk}},
        {"ctrl-space is nothing", std::string(1, '\0'), false, {}},
        {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", false, {ext(scan::f1), ext(scan::f2), ext(scan::f3), ext(scan::f4)}},
        {"xterm F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", false,
         {ext(scan::f5), ext(scan::f6), ext(scan::f7), ext(scan::f8), ext(scan::f9), ext(scan::f10)}},
        {"xterm F11 F12", "\x1b[23~\x1b[24~", false, {ext(scan::f11), ext(scan::f12)}},
        {"rxvt F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", false,
         {ext(scan::f1), ext(scan::f2), ext(scan::f3), ext(scan::f4)}},
        {"linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", false,
         {ext(scan::f1), ext(scan::f2), ext(scan::f3), ext(scan::f4), ext(scan::f5)}},
        {"modified F1 is F1", "\x1b[1;2P", false, {ext(scan::f1)}},
        {"modified SS3 F1 is F1", "\x1bO5P", false, {ext(scan::f1)}},
        {"arrows normal mode", "\x1b[A\x1b[B\x1b[D\x1b[C", false,
         {ext(scan::up), ext(scan::down), ext(scan::left), ext(scan::right)}},
        {"arrows application mode", "\x1bOA\x1bOB\x1bOD\x1bOC", false,
         {ext(scan::up), ext(scan::down), ext(scan::left), ext(scan::right)}},
        {"ctrl-arrow is the arrow", "\x1b[1;5A", false, {ext(scan::up)}},
        {"home end xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", false,
         {ext(scan::home), ext(scan::end), ext(scan::home), ext(scan::end)}},
        {"home end vt", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", false,
         {ext(scan::home), ext(scan::end), ext(scan::home), ext(scan::end)}},
        {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", false,
         {ext(scan::insert), ext(scan::del), ext(scan::page_up), ext(scan::page_down)}},
        {"keypad enter and digits", "\x1bOM\x1bOp\x1bOy", false, {ch(key::enter), ch('0'), ch('9')}},
        {"bare esc waits", "\x1b", false, {}},
        {"bare esc after the wait", "\x1b", true, {ch(key::escape)}},
        {"esc esc", "\x1b\x1b", true, {ch(key::escape), ch(key::escape)}},
        {"cut-off sequence is dropped", "\x1b[1", true, {}},
        {"unknown sequences are dropped", "\x1b[200~\x1b[?1;2c\x1b[I", false, {}},
        {"unknown key sequence is dropped whole", "\x1b[99~A", false, {ch('A')}},
        {"control byte breaks a sequence", "\x1b[1\rA", false, {ch(key::enter), ch('A')}},
        {"overlong sequence is dropped", "\x1b[" + std::string(40, '1') + "~Z", false, {ch('Z')}},
        // Alt with a key gives Esc and the key: neither is typed.
        {"alt and a letter", "\x1bxA", false, {ch('A')}},
        {"alt and a letter at the wait", "\x1bx", true, {}},
        {"alt and O typed quickly", "\x1bO", true, {}},
        {"alt and [ typed quickly", "\x1b[", true, {}},
        {"alt and ] typed quickly", "\x1b]", true, {}},
        {"alt and backspace", "\x1b\x7f" "A", false, {ch('A')}},
        {"alt and an accented letter", "\x1b\xc3\xa9" "A", false, {ch('A')}},
        {"alt and a character not in the code page", "\x1b\xe2\x82\xac" "A", false, {ch('A')}},
        {"alt and ctrl-c is a break", "\x1b\x03", false, {brk}},
        // Strings are swallowed to their end, whatever they hold.
        {"osc ended by bel", "\x1b]0;evil\x07" "CD", false, {ch('C'), ch('D')}},
        {"osc ended by st", "\x1b]0;x\x1b\\A", false, {ch('A')}},
        {"dcs", "\x1bP1$r0m\x1b\\A", false, {ch('A')}},
        {"apc", "\x1b_secret\r\x1b\\A", false, {ch('A')}},
        {"pm and sos", "\x1b^x\x1b\\\x1bXy\x07" "A", false, {ch('A')}},
        {"string holding utf8 and controls", "\x1b]2;\xc3\xa9\t\b\x07" "A", false, {ch('A')}},
        {"string cancelled by can", "\x1b]0;x\x18" "A", false, {ch('A')}},
        {"string cancelled by sub", "\x1bPx\x1a" "A", false, {ch('A')}},
        {"esc in a string starts a sequence", "\x1b]0;x\x1b[AB", false, {ext(scan::up), ch('B')}},
        {"ctrl-c breaks out of a string", "\x1b]0;x\x03" "A", false, {brk, ch('A')}},
        {"string without end swallows what follows", "\x1b]0;abc", true, {}},
        // An X10 mouse report: Esc [ M and three bytes of any value.
        {"mouse report", "\x1b[M !\x7f" "A", false, {ch('A')}},
        {"mouse report with high bytes", "\x1b[M\xc3\xa9\x1b" "A", false, {ch('A')}},
        // C1 controls as UTF-8 characters stand for their Esc forms.
        {"c1 csi key", "\xc2\x9b" "A", false, {ext(scan::up)}},
        {"c1 csi no key", "\xc2\x9b" "99~A", false, {ch('A')}},
        {"c1 ss3 key", "\xc2\x8f" "P", false, {ext(scan::f1)}},
        {"c1 osc", "\xc2\x9d" "0;evil\x07" "CD", false, {ch('C'), ch('D')}},
        {"c1 dcs", "\xc2\x90" "1$r\x1b\\A", false, {ch('A')}},
        {"other c1 is no key", "\xc2\x85\xc2\x9c" "A", false, {ch('A')}},
        {"utf8 accented letter", "\xc3\xa9", false, {ch(130)}},
        {"utf8 frame glyph", "\xe2\x95\x94", false, {ch(0xC9)}},
        // The glyphs of the control codes typed or pasted as text are no
        // Enter, Esc or Backspace: smiley 1, note 13, arrow 27, inverse
        // bullet 8, house 127; the characters around them come through.
        {"utf8 control glyphs are not typed",
         "a\xe2\x98\xba\xe2\x99\xaa\xe2\x86\x90\xe2\x97\x98\xe2\x8c\x82" "b", false,
         {ch('a'), bell, bell, bell, bell, bell, ch('b')}},
        {"utf8 non-breaking space", "\xc2\xa0", false, {ch(0xFF)}},
        {"utf8 character not in the code page", "\xe2\x82\xac", false, {bell}},
        {"utf8 code 0 glyph is not typed", "\xe2\x90\x80", false, {bell}},
        {"utf8 broken off", "\xc3" "A", false, {bell, ch('A')}},
        {"utf8 lone continuation", "\x80", false, {bell}},
        {"utf8 overlong", "\xe0\x80\x80", false, {bell}},
        {"utf8 surrogate", "\xed\xa0\x80", false, {bell}},
        {"utf8 cut off at the wait", "\xe2\x95", true, {bell}},
    };
    // clang-format on
    for (const decoder_case& c : cases) {
        EXPECT_EQ(decode(c.bytes, c.timeout), c.expected) << c.name;
    }
}

// A sequence the terminal sends in two pieces with the wait running out in
// between is still swallowed whole: its tail never becomes typed text.
TEST(key_decoder, sequences_split_by_the_wait_are_swallowed_whole) {
    struct split_case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> expected;
    };
    // clang-format off
    const std::vector<split_case> cases = {
        {"unknown key sequence", {"\x1b[9", "9~A"}, {ch('A')}},
        {"key sequence", {"\x1b[1", "5~"}, {ext(scan::f5)}},
        {"osc", {"\x1b]0;ev", "il\x07" "A"}, {ch('A')}},
        {"dcs ended by st", {"\x1bPq", "#0", "\x1b\\A"}, {ch('A')}},
        {"esc ends a string that never ends", {"\x1b]0;abc", "\x1b", "\x1b"}, {ch(key::escape)}},
        {"esc then text after the wait", {"\x1b", "A"}, {ch(key::escape), ch('A')}},
        {"mouse report cut off", {"\x1b[M ", "A"}, {ch('A')}},
        // A string cut off for the wait stays swallowed, but the operator's
        // Enter ends it.
        {"enter after a cut-off string", {"\x1b]0;abc", "xy\r", "B"}, {ch(key::enter), ch('B')}},
        {"line feed after a cut-off string", {"\x1bPq", "\n"}, {ch(key::enter)}},
    };
    // clang-format on
    for (const split_case& c : cases) {
        EXPECT_EQ(decode_pieces(c.pieces, true), c.expected) << c.name;
    }
}

TEST(key_decoder, without_utf8_only_ascii_is_typed) {
    EXPECT_EQ(decode("\xc3\xa9z", false, false), (std::vector<std::string>{bell, bell, ch('z')}));
    // An 8-bit terminal's C1 controls are bytes of their own.
    EXPECT_EQ(decode("\x9b"
                     "99~\x9b"
                     "B\x9d"
                     "0;x\x07\x85z",
                     false, false),
              (std::vector<std::string>{ext(scan::down), ch('z')}));
}

}  // namespace
}  // namespace kestran

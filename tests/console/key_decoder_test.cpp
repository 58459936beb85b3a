#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace kestran

#include "core/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kestran {
namespace {

TEST(terminal_text, outside_text_reaches_the_terminal_without_a_control) {
    struct example {
        const char* what;
        std::string text;
        std::string shown;
    };
    // Some literals are split because a hex escape takes every hex digit after it, so \x9b
    // followed directly by 31 would be one escape. The NUL row gives its length, since the text
    // would otherwise end at the NUL.
    const example examples[] = {
        {"plain text and blanks", "VALLEY.GEO: area 1 'NORTH END'", "VALLEY.GEO: area 1 'NORTH END'"},
        {"a title set and a screen cleared", "\x1b]2;PWNED\x07\x1b[2J", "\\x1B]2;PWNED\\x07\\x1B[2J"},
        {"a colour", "40,\x1b[31mRED", "40,\\x1B[31mRED"},
        {"line ends, a tab, a backspace and DEL", "a\r\nb\tc\bd\x7f", "a\\x0D\\x0Ab\\x09c\\x08d\\x7F"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"a C1 control in UTF-8 (CSI)",
         "x\xc2\x9b"
         "31m",
         "x\\x9B31m"},
        {"a C1 control as a bare byte",
         "x\x9b"
         "31m",
         "x\\x9B31m"},
        {"right-to-left override",
         "evil\xe2\x80\xae"
         "fdp.exe",
         "evil\\u{202E}fdp.exe"},
        {"isolates, marks and embeddings", "\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8f\xe2\x80\x8e\xd8\x9c\xe2\x80\xaa",
         "\\u{2066}\\u{2069}\\u{200F}\\u{200E}\\u{061C}\\u{202A}"},
        {"letters of other scripts and an emoji", "Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x97\xba",
         "Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x97\xba"},
        {"a code page 437 byte", "CAF\x82", "CAF\\x82"},
        {"an overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
        {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"a character cut off at the end", "ab\xe2\x80", "ab\\xE2\\x80"},
        {"nothing", "", ""},
    };
    for (const example& e : examples) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(terminal_safe(e.text), e.shown);
    }
}

}  // namespace
}  // namespace kestran

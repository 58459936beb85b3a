// The lenient conversion of a text to a number and the number text of the
// result. The input is the text.
//
// The conversion keeps at most 14 significant digits and ignores leading
// blanks; a sign in front negates. The number text of a converted value is
// in file form (no blank, at most 12 significant digits, a two-digit
// exponent), converts back to the same value rounded to 12 digits, and that
// value's text is the same text. The screen form is the file form with its
// sign position and the blank before a positive exponent.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

namespace kestran::fuzzing {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The file form's shape: [-] digits [. digits] [E [-] dd], or 0.
bool well_formed(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t digits_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == digits_start) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fraction = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == fraction || text[i - 1] == '0') return false;
    }
    if (i < text.size() && text[i] == 'E') {
        ++i;
        if (i < text.size() && text[i] == '-') ++i;
        if (i + 2 != text.size() || !is_digit(text[i]) || !is_digit(text[i + 1])) return false;
        i += 2;
    }
    return i == text.size();
}

int significant_digits(const std::string& text) {
    int count = 0;
    bool leading = true;
    for (const char c : text) {
        if (c == 'E') break;
        if (!is_digit(c)) continue;
        if (leading && c == '0') continue;
        leading = false;
        ++count;
    }
    return count;
}

}  // namespace
}  // namespace kestran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestran;
    using namespace kestran::fuzzing;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const decimal value = decimal::parse(text);
    FUZZ_EXPECT(value.coefficient() < 100000000000000ULL, "at most 14 significant digits", shown(text));

    const std::string file = value.file_form();
    FUZZ_EXPECT(well_formed(file), "number text in file form", shown(text) + " -> " + file);
    FUZZ_EXPECT(significant_digits(file) <= 12, "at most 12 digits shown", file);
    const decimal back = decimal::parse(file);
    FUZZ_EXPECT(back.file_form() == file, "the number text of a parsed value parses to the same value",
                file + " / " + back.file_form());
    FUZZ_EXPECT(back == number_read_back(back), "a value of 12 digits keeps its text", file);
    if (value.coefficient() < 1000000000000ULL)
        FUZZ_EXPECT(back == value, "a value of at most 12 digits is its number text exactly", shown(text));

    const std::string screen = value.screen_form();
    FUZZ_EXPECT(!screen.empty() && screen[0] == (value.is_negative() ? '-' : ' '), "the screen form's sign position",
                screen);
    std::string unblanked;
    for (const char c : screen)
        if (c != ' ') unblanked.push_back(c);
    FUZZ_EXPECT(unblanked == file, "the screen form is the file form with blanks", screen + " / " + file);

    FUZZ_EXPECT(decimal::parse("  " + text) == value, "leading blanks are skipped", shown(text));
    if (!text.empty() && (is_digit(text[0]) || text[0] == '.')) {
        FUZZ_EXPECT(decimal::parse("-" + text) == -value, "a minus sign negates", shown(text));
        FUZZ_EXPECT(decimal::parse("+" + text) == value, "a plus sign changes nothing", shown(text));
    }
    FUZZ_EXPECT(decimal::parse(file + "x,9") == back, "conversion stops at the first character that does not fit",
                file);
    return 0;
}

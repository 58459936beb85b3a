#include "core/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestran {
namespace {

TEST(cp437, every_code_has_its_own_glyph_and_comes_back) {
    std::set<char32_t> glyphs;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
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
    // The way back is partial. U+0000 has no code although code 0 exists, because code 0 maps to
    // U+2400.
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
    // Built from single characters because the closing zero byte would end a string literal early.
    // Corners and junctions become plus signs, and the zero byte becomes a blank.
    const std::string frame = {'\xC9', '\xCD', '\xBB', '\xBA', '\xC8', '\xBC', '\xCC', '\xB9', '\xC4', '\xB3', '\x00'};
    std::string shown;
    for (const char c : frame) shown.push_back(cp437_ascii_stand_in(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(shown, "+-+|++++-| ");
}

TEST(cp437, text_goes_to_utf_8_and_back) {
    struct example {
        std::string cp437;
        std::string utf8;
    };
    // clang-format off
    const std::vector<example> examples = {
        {"TOWNS.DBD", "TOWNS.DBD"},
        {"\x80", "\xC3\x87"},               // C cedilla, two bytes
        {"\x9E", "\xE2\x82\xA7"},           // peseta sign, three bytes
        {"A\xE1" "B", "A\xC3\x9F" "B"},       // sharp s between letters
        {"\xFF", "\xC2\xA0"},               // no-break space
    };
    // clang-format on
    for (const example& e : examples) {
        EXPECT_EQ(cp437_text_to_utf8(e.cp437), e.utf8);
        EXPECT_EQ(utf8_text_to_cp437(e.utf8), e.cp437);
    }
    // The table samples a few high codes; this covers all 128, each as a text of its own.
    for (int c = 0x80; c < 0x100; ++c) {
        const std::string byte(1, static_cast<char>(c));
        EXPECT_EQ(utf8_text_to_cp437(cp437_text_to_utf8(byte)), byte) << c;
    }
    // Not UTF-8, or a character the code page lacks.
    for (const std::string bad : {"\x90", "\xC3", "\xC3(", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                  "\xE2\x82\xAC" /* euro sign */, "\xF0\x9F\x98\x80"})
        EXPECT_EQ(utf8_text_to_cp437(bad), std::nullopt) << bad;
}

TEST(utf8, characters_of_every_length_encode_and_decode) {
    struct example {
        char32_t c;
        std::string bytes;
    };
    // The values sit on the edges of the encoded lengths: 0x7F is the last with one byte and 0x80
    // the first with two, 0x7FF and 0x800 part two from three, and 0x10000 is the first with four.
    const std::vector<example> examples = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const example& e : examples) {
        // Starts non-empty to show that encoding appends and keeps what is there.
        std::string out = "x";
        append_utf8(out, e.c);
        EXPECT_EQ(out, "x" + e.bytes);
        std::size_t length = 0;
        // The extra Z shows that decoding stops after one character: 0x800 is passed as four bytes
        // and must report a length of 3.
        EXPECT_EQ(front_utf8_character(e.bytes + "Z", length), std::optional<char32_t>(e.c)) << e.bytes;
        EXPECT_EQ(length, e.bytes.size());
    }
    // Refused below are a lone continuation byte, two overlong forms, a lead byte beyond U+10FFFF
    // and a character cut short. The length after a refusal is not checked.
    std::size_t length = 0;
    for (const std::string bad : {"\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xF5\x80\x80\x80", "\xE2\x82"})
        EXPECT_EQ(front_utf8_character(bad, length), std::nullopt) << bad;
}

}  // namespace
}  // namespace kestran

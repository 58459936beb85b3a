// Code page 437 glyph tables. The control codes 1 to 31 and 127 have the
// glyphs the PC's character generator draws for them, not the control
// pictures of Unicode, because the screens of the system write them as
// characters.
#include "core/cp437.h"

#include <array>

namespace kestran {
namespace {

// clang-format off
constexpr std::array<char32_t, 32> low_glyphs = {
    U'\u2400', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
// clang-format on

// clang-format off
constexpr std::array<char32_t, 128> high_glyphs = {
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on

// Stand-ins, one character per byte, for 0 to 31 and for 128 to 255.
constexpr char low_stand_ins[] = " oOv+%^*#o#mfdd*><|!PS_|^v><L-^v";
// The compiler joins the eight literals into one array, sixteen characters to a row, so a row
// answers to the high four bits of the byte: 0xC4 is index 68, the fifth character of the fifth
// row, '-'.
constexpr char high_stand_ins[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";
static_assert(sizeof(low_stand_ins) == 33 && sizeof(high_stand_ins) == 129);

}  // namespace

char32_t cp437_to_unicode(std::uint8_t code) {
    if (code < 0x20) return low_glyphs[code];
    // Tested before the range below, which would otherwise return the control character U+007F
    // itself.
    if (code == 0x7F) return U'\u2302';
    if (code < 0x80) return static_cast<char32_t>(code);
    return high_glyphs[code - 0x80u];
}

// Reverses cp437_to_unicode with the same split: printable ASCII directly, then 127, then a search
// of both tables. Control characters such as U+000A are in neither table and give nothing, while
// U+25D9 gives byte 10.
std::optional<std::uint8_t> unicode_to_cp437(char32_t glyph) {
    if (glyph >= 0x20 && glyph < 0x7F) return static_cast<std::uint8_t>(glyph);
    if (glyph == U'\u2302') return std::uint8_t{0x7F};
    for (std::size_t i = 0; i < low_glyphs.size(); ++i) {
        if (low_glyphs[i] == glyph) return static_cast<std::uint8_t>(i);
    }
    for (std::size_t i = 0; i < high_glyphs.size(); ++i) {
        if (high_glyphs[i] == glyph) return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

char cp437_ascii_stand_in(std::uint8_t code) {
    if (code < 0x20) return low_stand_ins[code];
    if (code == 0x7F) return '^';
    if (code < 0x80) return static_cast<char>(code);
    return high_stand_ins[code - 0x80u];
}

// Picks the shortest form by range, then puts the top bits in the lead byte and six bits in each
// byte after it. U+2502 becomes E2 94 82. The value is not checked, so the caller must pass a
// valid Unicode character.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Reads text[0] at once, hence the demand for a non-empty text. The length may already be set when
// the result is nothing, so use it only after success.
std::optional<char32_t> front_utf8_character(std::string_view text, std::size_t& length) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    char32_t glyph = 0;
    // The lowest value that needs a sequence of this length; anything below it is an overlong
    // form.
    char32_t smallest = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        glyph = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        glyph = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        glyph = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // Must come before the loop, which reads up to text[length - 1].
    if (text.size() < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 94 82 goes from 0x2 to 0x94 to 0x2502.
        glyph = (glyph << 6) | (next & 0x3Fu);
    }
    // C0 80 decodes to 0 and fails against 0x80. The upper bound is needed because four-byte leads
    // up to F7 get this far and can hold values to 0x1FFFFF.
    if (glyph < smallest || glyph > 0x10FFFF || (glyph >= 0xD800 && glyph <= 0xDFFF)) return std::nullopt;
    return glyph;
}

std::string cp437_text_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 128 on are negative; the cast makes them 128 to 255
        // before the comparison and the table index.
        const auto code = static_cast<std::uint8_t>(c);
        // Does not go through cp437_to_unicode, which would turn control codes into glyphs: a 13
        // stays a carriage return here instead of becoming U+266A.
        append_utf8(out, code < 0x80 ? code : high_glyphs[code - 0x80u]);
    }
    return out;
}

// All or nothing: one bad sequence or unknown character discards what was converted so far. An
// empty text gives an empty string, not nothing.
std::optional<std::string> utf8_text_to_cp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = 0;
        const std::optional<char32_t> glyph = front_utf8_character(text, length);
        if (!glyph) return std::nullopt;
        if (*glyph < 0x80) {
            out.push_back(static_cast<char>(*glyph));
        } else {
            // Only the upper half comes from a multi-byte character.
            bool found = false;
            // Searches the upper table alone, unlike unicode_to_cp437, so U+266A is refused rather
            // than turned into byte 13, which cp437_text_to_utf8 writes unchanged.
            for (std::size_t h = 0; h < high_glyphs.size(); ++h) {
                if (high_glyphs[h] == *glyph) {
                    out.push_back(static_cast<char>(0x80 + h));
                    found = true;
                    break;
                }
            }
            if (!found) return std::nullopt;
        }
        // A decoded character is at least one byte long, so the text shrinks on each pass and the
        // loop ends.
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace kestran

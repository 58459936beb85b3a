// The terminal's mapping of typed UTF-8 characters to code page 437 bytes.
// The input's first byte chooses how the rest is read.
//
// Code page bytes (first byte even): each byte is typed as the UTF-8 form of
// its glyph and decodes to that byte again; the glyphs of code 0 and of
// the control codes (below 32, and 127) are refused, since only the keys
// themselves give those codes.
//
// Characters (first byte odd): each three bytes name a Unicode character
// (controls and surrogates left out), typed as UTF-8. Each gives exactly one
// key, in order: its code page byte, or a refusal when the code page has no
// such character or the character stands for a control code. No
// character slips into its neighbour. Without UTF-8 each
// byte above 159 is refused on its own (0x80 to 0x9F are the C1 controls an
// 8-bit terminal sends; they are replaced before this check).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "core/cp437.h"
#include "fuzz_support.h"

namespace kestran::fuzzing {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

// -1 for a refusal, -2 for anything else.
std::vector<int> decoded(const std::string& bytes, bool with_utf8) {
    key_decoder decoder(with_utf8);
    for (const char b : bytes) decoder.feed(static_cast<std::uint8_t>(b));
    decoder.timeout_elapsed();
    std::vector<int> out;
    while (const auto d = decoder.next()) {
        if (d->refused) out.push_back(-1);
        else if (d->key.type == key_event::kind::character) out.push_back(d->key.code);
        else out.push_back(-2);
    }
    return out;
}

// The key a typed glyph of this code page byte gives: -1 (refused) for the
// glyphs of the control codes, which would otherwise act as Enter, Esc or
// Backspace.
int typed_key(std::uint8_t code) { return code < 0x20 || code == 0x7F ? -1 : code; }

bool glyphs_reverse() {
    for (int c = 0; c < 256; ++c) {
        const auto back = unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(c)));
        if (!back || *back != c) return false;
    }
    return true;
}

}  // namespace
}  // namespace kestran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestran;
    using namespace kestran::fuzzing;
    static const bool reversible = glyphs_reverse();
    FUZZ_EXPECT(reversible, "every byte's glyph maps back to the byte");
    if (size < 1) return 0;

    std::string typed;
    std::vector<int> expected;
    if (data[0] % 2 == 0) {
        for (std::size_t i = 1; i < size; ++i) {
            typed += utf8(cp437_to_unicode(data[i]));
            expected.push_back(typed_key(data[i]));
        }
    } else {
        for (std::size_t i = 1; i + 3 <= size; i += 3) {
            const auto c = static_cast<char32_t>(((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]) % 0x110000);
            if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000)) continue;
            typed += utf8(c);
            const auto code = unicode_to_cp437(c);
            expected.push_back(code ? typed_key(*code) : -1);
        }
    }
    const std::vector<int> got = decoded(typed, true);
    FUZZ_EXPECT(got == expected, "each character typed gives exactly its key", shown(typed));

    std::string eight_bit;
    std::vector<int> refusals;
    for (const char b : typed) {
        const auto byte = static_cast<unsigned char>(b);
        eight_bit.push_back(byte >= 0x80 && byte < 0xA0 ? '\xA0' : b);
        refusals.push_back(byte < 0x80 ? b : -1);
    }
    FUZZ_EXPECT(decoded(eight_bit, false) == refusals, "without UTF-8 each byte above 159 is refused", shown(typed));
    return 0;
}

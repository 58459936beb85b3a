#include "gis/names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "core/cp437.h"

namespace kestran::gis {

namespace {

// One code point from the front of `text`; a byte that does not start a
// well-formed sequence is taken as Latin-1.
char32_t next_code_point(std::string_view& text) {
    std::size_t length = 1;
    const std::optional<char32_t> c = front_utf8_character(text, length);
    if (!c) {
        const auto first = static_cast<std::uint8_t>(text[0]);
        text.remove_prefix(1);
        return first;
    }
    text.remove_prefix(length);
    return *c;
}

// Latin letters for any script, then the nearest ASCII letters, then the
// accents and invisible format characters that are left dropped. Made once;
// nothing when ICU lacks its data.
const icu::Transliterator* folding() {
    static const std::unique_ptr<icu::Transliterator> made = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            "Any-Latin; Latin-ASCII; [[:Nonspacing Mark:][:Format:]] Remove", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) t.reset();
        return t;
    }();
    return made.get();
}

// The text composed (e and a combining acute as é), as the code page has it.
icu::UnicodeString composed(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr) return text;
    icu::UnicodeString out = nfc->normalize(text, status);
    return U_FAILURE(status) ? text : out;
}

// The code page byte a character is stored as, when it has one: blanks for
// control characters, an apostrophe for the double quote.
std::optional<char> stored_byte(char32_t c, bool& changed) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
        changed = true;
        return ' ';
    }
    if (c == '"') {
        changed = true;
        return '\'';
    }
    if (c < 0x80) return static_cast<char>(c);
    if (const std::optional<std::uint8_t> byte = unicode_to_cp437(c)) return static_cast<char>(*byte);
    return std::nullopt;
}

// A run of characters the code page lacks, folded to letters it has, "?"
// for each character of the folding that still has none.
void append_folded(std::string& out, const icu::UnicodeString& run) {
    icu::UnicodeString folded = run;
    if (const icu::Transliterator* t = folding()) t->transliterate(folded);
    bool ignored = false;
    for (std::int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) {
        const std::optional<char> byte = stored_byte(static_cast<char32_t>(folded.char32At(i)), ignored);
        out.push_back(byte.value_or('?'));
    }
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) { return lower(p) == lower(q); });
}

}  // namespace

std::string utf8_from_cp437(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(c)));
    return out;
}

std::string record_name_from_utf8(std::string_view text, std::size_t longest, name_fit* fit) {
    icu::UnicodeString wide;
    while (!text.empty()) wide.append(static_cast<UChar32>(next_code_point(text)));
    wide = composed(wide);
    std::string out;
    bool changed = false;
    icu::UnicodeString run;  // characters the code page lacks, folded together for their context
    for (std::int32_t i = 0; i < wide.length(); i = wide.moveIndex32(i, 1)) {
        const auto c = static_cast<char32_t>(wide.char32At(i));
        if (const std::optional<char> byte = stored_byte(c, changed)) {
            if (!run.isEmpty()) append_folded(out, run);
            run.remove();
            out.push_back(*byte);
        } else {
            run.append(static_cast<UChar32>(c));
            changed = true;
        }
    }
    if (!run.isEmpty()) append_folded(out, run);
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) out.clear();
    else out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    const bool cut = out.size() > longest;
    if (cut) out.resize(longest);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (fit != nullptr) *fit = {changed, cut};
    return out;
}

std::vector<std::string> field_names(const std::vector<std::string>& variables, std::vector<std::string> taken,
                                     std::size_t longest) {
    std::vector<std::string> names;
    for (const std::string& variable : variables) {
        std::string base;
        for (const char c : variable) {
            const auto byte = static_cast<unsigned char>(c);
            base.push_back(byte < 0x80 && std::isalnum(byte) ? c : '_');
        }
        while (base.size() > 1 && base.back() == '_') base.pop_back();
        if (base.empty() || base == "_") base = "var";
        if (std::isdigit(static_cast<unsigned char>(base[0]))) base = "v" + base;
        if (base.size() > longest) base.resize(longest);
        std::string name = base;
        for (int n = 2;
             std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return same_ignoring_case(t, name); });
             ++n) {
            const std::string suffix = "_" + std::to_string(n);
            name = base.substr(0, std::min(base.size(), longest - std::min(longest, suffix.size()))) + suffix;
        }
        taken.push_back(name);
        names.push_back(name);
    }
    return names;
}

}  // namespace kestran::gis

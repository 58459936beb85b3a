#include "gis/names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>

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

std::string record_name_from_utf8(std::string_view text, std::size_t longest) {
    std::string out;
    while (!text.empty()) {
        const char32_t c = next_code_point(text);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            out.push_back(' ');
        } else if (c == '"') {
            out.push_back('\'');
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            const std::optional<std::uint8_t> byte = unicode_to_cp437(c);
            out.push_back(byte ? static_cast<char>(*byte) : '?');
        }
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > longest) out.resize(longest);
    while (!out.empty() && out.back() == ' ') out.pop_back();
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

#include "gis/names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>

#include "core/cp437.h"

namespace kestran::gis {

namespace {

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

// One code point from the front of `text`; a byte that does not start a
// well-formed sequence is taken as Latin-1.
char32_t next_code_point(std::string_view& text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t first = byte(0);
    std::size_t length = 1;
    char32_t c = first;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        c = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        c = first & 0x0F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        c = first & 0x07;
    }
    if (length > 1) {
        bool well_formed = text.size() >= length;
        for (std::size_t i = 1; well_formed && i < length; ++i) {
            if ((byte(i) & 0xC0) != 0x80) well_formed = false;
            else c = (c << 6) | (byte(i) & 0x3F);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (!well_formed || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            length = 1;
            c = first;
        }
    }
    text.remove_prefix(length);
    return c;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) { return lower(p) == lower(q); });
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
        for (int n = 2; std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return same_ignoring_case(t, name); }); ++n) {
            const std::string suffix = "_" + std::to_string(n);
            name = base.substr(0, std::min(base.size(), longest - std::min(longest, suffix.size()))) + suffix;
        }
        taken.push_back(name);
        names.push_back(name);
    }
    return names;
}

}  // namespace kestran::gis

/*
 * Turns text into a form fit to print on a terminal, walking it one UTF-8 character at a time and
 * replacing control and direction-changing characters with visible escapes.
 */
#include "core/terminal_text.h"

#include <array>
#include <cstdio>
#include <optional>

#include "core/cp437.h"

namespace kestran {

namespace {

bool bidirectional_control(char32_t c) {
    // Marks, embeddings, overrides and isolates: invisible themselves, they can change the order
    // in which neighbouring text is displayed.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string terminal_safe(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::array<char, 16> written{};
    while (!text.empty()) {
        std::size_t length = 1;
        const std::optional<char32_t> c = front_utf8_character(text, length);
        if (!c) {
            // A byte of no well-formed character: a C1 control for a terminal
            // that reads bytes, or part of text in another encoding.
            std::snprintf(written.data(), written.size(), "\\x%02X", static_cast<unsigned char>(text.front()));
            shown += written.data();
            // Dropping just the one byte lets a well-formed character right after it still be
            // recognised.
            text.remove_prefix(1);
            continue;
        }
        // Line feed and tab count too: a line feed between a and b gives a\x0Ab, on one line.
        if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) {
            std::snprintf(written.data(), written.size(), "\\x%02X", static_cast<unsigned>(*c));
            shown += written.data();
        } else if (bidirectional_control(*c)) {
            std::snprintf(written.data(), written.size(), "\\u{%04X}", static_cast<unsigned>(*c));
            shown += written.data();
        } else {
            shown.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return shown;
}

}  // namespace kestran

#include "gis/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestran::gis {

namespace {

constexpr int most_digits = 12;

double read_back(const char* text) { return std::strtod(text, nullptr); }

std::size_t record_width(const decimal& x, const decimal& y) { return x.file_form().size() + y.file_form().size(); }

bool all_fit(std::span<const stored_outline> outlines) {
    for (const stored_outline& outline : outlines)
        for (const auto& [x, y] : outline)
            if (record_width(x, y) > node_text_room) return false;
    return true;
}

// Drops nodes equal to the one before them, and closing nodes equal to the first.
void drop_repeats(stored_outline& outline) {
    stored_outline kept;
    for (const auto& node : outline)
        if (kept.empty() || kept.back() != node) kept.push_back(node);
    while (kept.size() > 1 && kept.back() == kept.front()) kept.pop_back();
    outline = std::move(kept);
}

}  // namespace

decimal shortest_decimal(double value) {
    if (value == 0.0 || !std::isfinite(value)) return decimal{};
    char text[40];
    for (int digits = 1; digits <= most_digits; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        if (read_back(text) == value) break;
    }
    return decimal::parse(text);
}

decimal rounded_decimal(double value, int decimals) {
    if (!std::isfinite(value)) return decimal{};
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // Twelve significant digits at most: the file form rounds them, so the
    // number is rebuilt from it.
    return decimal::parse(decimal::parse(text).file_form());
}

bool fits_number_text(double value) {
    constexpr double largest = 1e99, smallest = 1e-99;
    return std::isfinite(value) && std::fabs(value) < largest && (value == 0 || std::fabs(value) >= smallest);
}

double to_double(const decimal& value) { return value.to_double(); }

std::optional<layer_text> layer_numbers(std::span<const std::vector<node_value>> outlines) {
    layer_text result;
    result.outlines.reserve(outlines.size());
    for (const auto& outline : outlines) {
        stored_outline stored;
        stored.reserve(outline.size());
        for (const node_value& node : outline) stored.emplace_back(shortest_decimal(node.x), shortest_decimal(node.y));
        drop_repeats(stored);
        result.outlines.push_back(std::move(stored));
    }
    if (all_fit(result.outlines)) return result;
    for (int decimals = most_digits; decimals >= 0; --decimals) {
        std::vector<stored_outline> rounded;
        rounded.reserve(outlines.size());
        for (const auto& outline : outlines) {
            stored_outline stored;
            stored.reserve(outline.size());
            for (const node_value& node : outline)
                stored.emplace_back(rounded_decimal(node.x, decimals), rounded_decimal(node.y, decimals));
            rounded.push_back(std::move(stored));
        }
        if (!all_fit(rounded)) continue;
        for (stored_outline& outline : rounded) drop_repeats(outline);
        result.outlines = std::move(rounded);
        result.decimals = decimals;
        return result;
    }
    return std::nullopt;
}

}  // namespace kestran::gis

#include "gis/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace kestran::gis {

namespace {

// Number text by std::to_chars, which writes what printf writes for the same
// format and precision (exact, ties to even) at a fraction of its cost;
// printf only where the buffer is too short for the text.
const char* printed(char* text, std::size_t room, double value, std::chars_format form, int precision) {
    const auto [end, failure] = std::to_chars(text, text + room - 1, value, form, precision);
    if (failure == std::errc{}) {
        *end = '\0';
        return text;
    }
    std::snprintf(text, room, form == std::chars_format::fixed ? "%.*f" : "%.*e", precision, value);
    return text;
}

// The double that text reads back as, correctly rounded as strtod would.
double read_back(const char* text) {
    double value = 0;
    const char* const end = text + std::strlen(text);
    if (std::from_chars(text, end, value).ec != std::errc{}) return std::strtod(text, nullptr);
    return value;
}

std::size_t record_width(const decimal& x, const decimal& y) {
    std::array<char, decimal::longest_number_text> text{};
    return x.put_file_form(text.data()) + y.put_file_form(text.data());
}

// Drops nodes equal to the one before them, and closing nodes equal to the first.
void drop_repeats(stored_outline& outline) {
    stored_outline kept;
    kept.reserve(outline.size());
    for (const auto& node : outline)
        if (kept.empty() || kept.back() != node) kept.push_back(node);
    while (kept.size() > 1 && kept.back() == kept.front()) kept.pop_back();
    outline = std::move(kept);
}

// printf's "%.*f" text of `value` at `decimals` places (0 to 12), from the
// value times 10^decimals, whose rounding error a fused multiply-add gives
// exactly: the exact product rounds to the nearest whole number (a half to
// even) as printf rounds. False where the product is too large to hold its
// fraction (printf's text is then needed).
bool rounded_by_product(char* text, std::size_t room, double value, int decimals) {
    static constexpr std::array<double, most_digits + 1> powers = {1e0, 1e1, 1e2, 1e3,  1e4,  1e5, 1e6,
                                                                   1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    if (decimals < 0 || decimals > most_digits || room < 40) return false;
    const double power = powers[static_cast<std::size_t>(decimals)];
    const double magnitude = std::fabs(value);
    const double product = magnitude * power;
    constexpr double whole_limit = 4503599627370496.0;  // 2^52: below it a double keeps its halves
    if (!(product < whole_limit)) return false;
    const double error = std::fma(magnitude, power, -product);  // the exact product is product + error
    const double below = std::floor(product);
    const double fraction = product - below;
    bool up = fraction > 0.5;
    if (fraction == 0.5) up = error > 0 || (error == 0 && std::fmod(below, 2) != 0);
    const auto whole = static_cast<std::uint64_t>(below) + (up ? 1 : 0);
    // The digits, with zeros before them to have one before the point.
    std::array<char, 40> digits{};
    const auto places = static_cast<std::size_t>(decimals);
    std::fill_n(digits.data(), places + 1, '0');
    std::array<char, 24> own{};
    const auto [own_end, failure] = std::to_chars(own.data(), own.data() + own.size(), whole);
    if (failure != std::errc{}) return false;
    const auto own_count = static_cast<std::size_t>(own_end - own.data());
    const std::size_t count = std::max(own_count, places + 1);
    std::memcpy(digits.data() + count - own_count, own.data(), own_count);
    std::size_t length = 0;
    if (std::signbit(value)) text[length++] = '-';
    for (std::size_t i = 0; i < count; ++i) {
        if (i == count - places && places > 0) text[length++] = '.';
        text[length++] = digits[i];
    }
    text[length] = '\0';
    return true;
}

}  // namespace

decimal shortest_decimal(double value, bool* rounded) {
    if (rounded != nullptr) *rounded = false;
    if (value == 0.0 || !std::isfinite(value)) return decimal{};
    char text[40];
    const auto reads_back = [&](int digits) {
        return read_back(printed(text, sizeof text, value, std::chars_format::scientific, digits - 1)) == value;
    };
    if (!reads_back(most_digits)) {
        if (rounded != nullptr) *rounded = true;
        return decimal::parse(text);
    }
    // A value that reads back at some number of digits reads back at every
    // larger number (the nearer decimal is never farther), so the fewest are
    // found by halving: it reads back at `high` digits, not at `low`.
    int low = 0, high = most_digits;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (reads_back(middle)) high = middle;
        else low = middle;
    }
    reads_back(high);
    return decimal::parse(text);
}

decimal rounded_decimal(double value, int decimals) {
    if (!std::isfinite(value)) return decimal{};
    char text[400];
    if (!rounded_by_product(text, sizeof text, value, decimals))
        printed(text, sizeof text, value, std::chars_format::fixed, decimals);
    // Twelve significant digits at most: the file form rounds them, so the
    // number is rebuilt from it. A number of twelve digits or fewer, of a
    // modest exponent, is its file form already.
    const decimal read = decimal::parse(text);
    constexpr std::uint64_t twelve_digits = 1'000'000'000'000;
    if (read.coefficient() < twelve_digits && read.exponent() >= -20 && read.exponent() <= 20) return read;
    std::array<char, decimal::longest_number_text> form{};
    return decimal::parse(std::string_view(form.data(), read.put_file_form(form.data())));
}

bool fits_number_text(double value) {
    constexpr double largest = 1e99, smallest = 1e-99;
    return std::isfinite(value) && std::fabs(value) < largest && (value == 0 || std::fabs(value) >= smallest);
}

double to_double(const decimal& value) { return value.to_double(); }

std::optional<layer_text> layer_numbers(std::span<const std::vector<node_value>> outlines) {
    // The outlines as stored numbers at `decimals` (nothing: the shortest
    // texts); nothing as soon as a node record does not fit.
    const auto stored_at = [&](std::optional<int> decimals) -> std::optional<std::vector<stored_outline>> {
        std::vector<stored_outline> result;
        result.reserve(outlines.size());
        for (const auto& outline : outlines) {
            stored_outline stored;
            stored.reserve(outline.size());
            for (const node_value& node : outline) {
                const decimal x = decimals ? rounded_decimal(node.x, *decimals) : shortest_decimal(node.x);
                const decimal y = decimals ? rounded_decimal(node.y, *decimals) : shortest_decimal(node.y);
                if (record_width(x, y) > node_text_room) return std::nullopt;
                stored.emplace_back(x, y);
            }
            drop_repeats(stored);
            result.push_back(std::move(stored));
        }
        return result;
    };
    layer_text result;
    if (auto shortest = stored_at(std::nullopt)) {
        result.outlines = std::move(*shortest);
        return result;
    }
    // Fewer decimals never make a node record longer, so a node that fits
    // at some decimals fits at every fewer: one walk over the nodes finds the
    // most at which all fit, lowering them at each node that does not, and
    // keeps each node as rounded at the decimals it was tried at.
    struct rounded_node {
        decimal x, y;
        int decimals;
    };
    std::vector<rounded_node> walked;
    int fitting = most_digits;
    for (const auto& outline : outlines)
        for (const node_value& node : outline)
            for (;;) {
                if (fitting < 0) return std::nullopt;
                rounded_node rounded{rounded_decimal(node.x, fitting), rounded_decimal(node.y, fitting), fitting};
                if (record_width(rounded.x, rounded.y) <= node_text_room) {
                    walked.push_back(rounded);
                    break;
                }
                --fitting;
            }
    // The layer at those decimals: a node is rounded again only where the
    // walk tried it at more.
    std::size_t k = 0;
    for (const auto& outline : outlines) {
        stored_outline stored;
        stored.reserve(outline.size());
        for (const node_value& node : outline) {
            const rounded_node& tried = walked[k++];
            if (tried.decimals == fitting) stored.emplace_back(tried.x, tried.y);
            else stored.emplace_back(rounded_decimal(node.x, fitting), rounded_decimal(node.y, fitting));
            if (record_width(stored.back().first, stored.back().second) > node_text_room) return std::nullopt;
        }
        drop_repeats(stored);
        result.outlines.push_back(std::move(stored));
    }
    result.decimals = fitting;
    return result;
}

}  // namespace kestran::gis

// Room core (src/core): decimal reals, number text, the error type, the code
// page; it uses nothing of the program's own.
//
// Decimal reals: every count, coordinate, option number and extent of the
// system is one of these. 14 significant decimal digits, exact addition and
// subtraction within those digits, multiplication and division rounded to 14
// digits. Binary floating point never holds a stored, shown or compared value;
// only the graphics drivers may ask for a double to map onto device units.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestran {

class decimal {
public:
    static constexpr int digits = 14;        // significant digits held
    static constexpr int shown_digits = 12;  // digits shown and stored

    constexpr decimal() = default;  // zero
    decimal(int value);             // NOLINT: whole numbers convert freely
    static decimal from_integer(long long value);

    // Lenient conversion of typed or stored text: leading blanks skipped, an
    // optional sign, digits with at most one point, an optional exponent of
    // E or e with optional sign and at most two digits; stops at the first
    // character that does not fit; no digits gives 0. Digits beyond the 14th
    // significant one are dropped.
    static decimal parse(std::string_view text);
    // The plain number at the start of [at, end): an optional sign, then 1 to
    // 14 digits with at most one point among them; its value needs neither
    // rounding nor a range check. Returns where it stops, `out` holding what
    // parse gives for the text up to there; null, `out` untouched, when the
    // text does not start so.
    static const char* parse_plain_prefix(const char* at, const char* end, decimal& out);

    // Number text: rounded to 12 significant digits, half up on the 13th.
    std::string file_form() const;    // "72", "0.05", "5E-03", "-1.5E13"
    std::string screen_form() const;  // sign position first: " 72", "-3", " 1.5E 13"
    // The file form into `out`, which holds longest_number_text characters;
    // returns how many it took. Characters of `out` past those may be
    // overwritten.
    static constexpr std::size_t longest_number_text = 24;
    std::size_t put_file_form(char* out) const;

    bool is_zero() const { return coefficient_ == 0; }
    bool is_negative() const { return negative_ && coefficient_ != 0; }

    decimal operator-() const;
    decimal operator+(const decimal& other) const;
    decimal operator-(const decimal& other) const;
    decimal operator*(const decimal& other) const;
    decimal operator/(const decimal& other) const;  // by zero: failure "DZ"
    decimal& operator+=(const decimal& o) { return *this = *this + o; }
    decimal& operator-=(const decimal& o) { return *this = *this - o; }

    bool operator==(const decimal& other) const {
        return negative_ == other.negative_ && coefficient_ == other.coefficient_ && exponent_ == other.exponent_;
    }
    // Inline: numbers whose exponents lie within four of each other (the
    // coordinates of one map, a rectangle made from many nodes) compare as
    // integers of one scale; others go to compare_apart.
    std::strong_ordering operator<=>(const decimal& other) const {
        const int gap = exponent_ - other.exponent_;
        if (gap < -near_gap || gap > near_gap) return compare_apart(other);
        // Below 10^14 times 10^4: within the range of a long long.
        long long a = negative_ ? -static_cast<long long>(coefficient_) : static_cast<long long>(coefficient_);
        long long b =
            other.negative_ ? -static_cast<long long>(other.coefficient_) : static_cast<long long>(other.coefficient_);
        if (gap > 0) a *= near_scales[gap];
        else b *= near_scales[-gap];
        return a <=> b;
    }

    decimal truncated() const;  // fraction cut off, toward zero
    decimal rounded() const;    // nearest whole number, halves away from zero
    decimal abs() const;
    // Whole value as an integer: the fraction cut off (truncated) or rounded
    // halves away from zero; clamped to the range of long long.
    long long to_integer() const;
    long long to_rounded_integer() const;
    bool is_whole() const;

    double to_double() const;  // for mapping onto device units only

    // Raw parts: value = (negative ? -1 : 1) * coefficient * 10^exponent,
    // coefficient below 10^14 with no trailing zeros (zero has exponent 0).
    std::uint64_t coefficient() const { return coefficient_; }
    int exponent() const { return exponent_; }
    bool sign_negative() const { return negative_; }

private:
    static constexpr int near_gap = 4;
    static constexpr long long near_scales[near_gap + 1] = {1, 10, 100, 1000, 10000};
    std::strong_ordering compare_apart(const decimal& other) const;

    // Sixteen bytes in this order, so that a decimal passes and returns in
    // two registers.
    std::uint64_t coefficient_ = 0;
    int exponent_ = 0;
    bool negative_ = false;

    friend struct decimal_access;
};

// Inline, so that a reader of many stored numbers converts each in place.
inline const char* decimal::parse_plain_prefix(const char* at, const char* const end, decimal& out) {
    const bool negative = at != end && *at == '-';
    if (at != end && (*at == '-' || *at == '+')) ++at;
    const char* const first = at;
    std::uint64_t c = 0;
    unsigned digit = 0;
    while (at != end && (digit = static_cast<unsigned char>(*at) - unsigned{'0'}) <= 9) {
        c = c * 10 + digit;
        ++at;
    }
    const char* point = nullptr;
    if (at != end && *at == '.') {
        point = at++;
        while (at != end && (digit = static_cast<unsigned char>(*at) - unsigned{'0'}) <= 9) {
            c = c * 10 + digit;  // wraps harmlessly on a long run: counted below
            ++at;
        }
    }
    const std::ptrdiff_t count = (at - first) - (point != nullptr ? 1 : 0);
    if (count == 0 || count > digits) return nullptr;
    int scale = point != nullptr ? static_cast<int>(point + 1 - at) : 0;
    if (c == 0) {
        out = decimal{};
        return at;
    }
    while (c % 10 == 0) {
        c /= 10;
        ++scale;
    }
    out.coefficient_ = c;
    out.exponent_ = scale;
    out.negative_ = negative;
    return at;
}

}  // namespace kestran

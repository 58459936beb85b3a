#include "core/decimal.h"

#include <cstdio>

#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/error.h"

namespace kestran {

namespace {

// __extension__ keeps -Wpedantic quiet about __int128; it applies to a
// typedef, not to an alias declaration.
__extension__ typedef unsigned __int128 wide;  // NOLINT(modernize-use-using)

// Failure locations of decimal arithmetic.
constexpr std::uint16_t at_whole = 0x0100;  // conversions of whole numbers
constexpr std::uint16_t at_add = 0x0101;
constexpr std::uint16_t at_subtract = 0x0102;
constexpr std::uint16_t at_multiply = 0x0103;
constexpr std::uint16_t at_divide = 0x0104;
constexpr std::uint16_t at_divide_by_zero = 0x0105;

// Range of the scientific exponent (value = d.ddd x 10^x). A value below
// 1E-99 becomes 0. The largest magnitude is the largest 14-digit value whose
// 12-digit number text still has a two-digit exponent: 9.9999999999949E99,
// so every number this system writes reads back within range.
constexpr int max_scientific = 99;
constexpr int min_scientific = -99;
constexpr std::uint64_t max_top_coefficient = 99999999999949ULL;  // at scientific exponent 99

constexpr std::uint64_t pow10_u64(int n) {
    std::uint64_t r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

constexpr wide pow10_wide(int n) {
    wide r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

constexpr std::uint64_t coefficient_limit = pow10_u64(decimal::digits);  // 10^14

constexpr std::array<std::uint64_t, 20> powers_of_ten = [] {
    std::array<std::uint64_t, 20> p{};
    for (int i = 0; i < 20; ++i) p[static_cast<std::size_t>(i)] = pow10_u64(i);
    return p;
}();

// Decimal digits of v (0 for 0): from its bit width, one comparison to settle.
int digit_count(std::uint64_t v) {
    const int bits = static_cast<int>(std::bit_width(v));
    const int guess = (bits * 1233) >> 12;  // floor(bits x log10(2)), at most one short
    return guess + (guess < 20 && v >= powers_of_ten[static_cast<std::size_t>(guess)] ? 1 : 0);
}

// 128-bit division is slow; most values fit 64 bits and take that path.
int digit_count(wide v) {
    if ((v >> 64) == 0) return digit_count(static_cast<std::uint64_t>(v));
    int n = 0;
    while ((v >> 64) != 0) {
        v /= 10;
        ++n;
    }
    return n + digit_count(static_cast<std::uint64_t>(v));
}

// Drops the lowest `drop` digits; reports the first digit dropped.
template <typename T>
T drop_digits(T coefficient, int drop, int& first_dropped) {
    T divisor = 1;
    for (int i = 1; i < drop; ++i) divisor *= 10;
    const T shifted = coefficient / divisor;
    first_dropped = static_cast<int>(shifted % 10);
    return shifted / 10;
}

// A value in raw parts before it is checked against the range.
struct raw {
    bool negative = false;
    std::uint64_t coefficient = 0;  // below 10^14, no trailing zeros
    long long exponent = 0;
};

enum class range_result { fits, overflow };

// Rounds (half away from zero) or truncates the coefficient to 14 digits,
// strips trailing zeros and flushes tiny values to zero. Reports a magnitude
// beyond the largest value instead of throwing, so parsing can clamp.
range_result normalise(bool negative, wide coefficient, long long exponent, bool round_half_up, raw& out) {
    out = raw{};
    if (coefficient == 0) return range_result::fits;
    int n = digit_count(coefficient);
    std::uint64_t c = 0;
    if (n > decimal::digits) {
        int drop = n - decimal::digits;
        int first_dropped = 0;
        c = (coefficient >> 64) == 0 ? drop_digits(static_cast<std::uint64_t>(coefficient), drop, first_dropped)
                                     : static_cast<std::uint64_t>(drop_digits(coefficient, drop, first_dropped));
        if (round_half_up && first_dropped >= 5) ++c;
        exponent += drop;
        if (c == coefficient_limit) {
            c /= 10;
            ++exponent;
        }
    } else {
        c = static_cast<std::uint64_t>(coefficient);
    }
    while (c % 10 == 0) {
        c /= 10;
        ++exponent;
    }
    long long scientific = exponent + digit_count(c) - 1;
    if (scientific < min_scientific) return range_result::fits;  // underflow: stays zero
    if (scientific > max_scientific) return range_result::overflow;
    if (scientific == max_scientific) {
        std::uint64_t top = c * pow10_u64(decimal::digits - digit_count(c));
        if (top > max_top_coefficient) return range_result::overflow;
    }
    out.negative = negative;
    out.coefficient = c;
    out.exponent = exponent;
    return range_result::fits;
}

// "00", "01", ... "99": number text is written two digits at a time.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the lowest `count` digits of v, leading zeros included, so that the
// last ends just before `end`, and takes them off v; returns where the first
// begins.
char* put_low_digits(char* end, std::uint64_t& v, int count) {
    for (; count >= 2; count -= 2) {
        const std::uint64_t rest = v / 100;
        end -= 2;
        std::memcpy(end, &digit_pairs[static_cast<std::size_t>(2 * (v - rest * 100))], 2);
        v = rest;
    }
    if (count == 1) {
        const std::uint64_t rest = v / 10;
        *--end = static_cast<char>('0' + (v - rest * 10));
        v = rest;
    }
    return end;
}

// The eight digits of v (below 10^8), leading zeros included, as the bytes
// of a little-endian word holding 0 to 9: the first digit in the lowest
// byte. Each step splits every lane of the word in two at once, 4 and 4
// digits, then 2 and 2, then 1 and 1: the quotient stays in the lane's low
// half and the remainder moves to its high half, which is the lane shifted
// up less the quotient times (divisor x shift - 1).
std::uint64_t eight_digit_values(std::uint32_t v) {
    const std::uint64_t high = v / 10000;
    std::uint64_t x = (static_cast<std::uint64_t>(v) << 32) - high * (10000ULL * 0x100000000ULL - 1);
    const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;  // each lane / 100, lanes below 10^4
    x = (x << 16) - hundreds * (100 * 0x10000 - 1);
    const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;  // each lane / 10, lanes below 100
    return (x << 8) - tens * (10 * 0x100 - 1);
}

// "0." before the digits of a magnitude 0.d1d2... x 10^e where e is 0,
// "0.0" where it is -1; returns how many characters that took.
std::size_t put_leading_zero(char* out, int e) {
    out[0] = '0';
    out[1] = '.';
    out[2] = '0';  // for "0." the first digit takes this place
    return e == 0 ? 2 : 3;
}

// Fixed notation of a coefficient of `count` digits, at most 8, given as
// their characters in a little-endian word, where the magnitude is
// 0.d1d2... x 10^e with e from -1 to 12. Every piece is stored as a whole
// word, so at most 16 characters from `out` are written, those past the
// text's end being scratch.
std::size_t put_short_fixed(char* out, std::uint64_t digits, int exponent, int count, int e) {
    const auto length = static_cast<std::size_t>(count);
    if (e <= 0) {
        const std::size_t lead = put_leading_zero(out, e);
        std::memcpy(out + lead, &digits, 8);
        return lead + length;
    }
    std::memcpy(out, &digits, 8);
    if (exponent >= 0) {  // whole: zeros up to the point
        constexpr std::uint64_t zero_chars = 0x3030303030303030ULL;
        std::memcpy(out + length, &zero_chars, 8);
        if (exponent > 8) std::memcpy(out + length + 8, &zero_chars, 4);
        return static_cast<std::size_t>(e);
    }
    out[e] = '.';
    const std::uint64_t fraction = digits >> (8 * e);
    std::memcpy(out + e + 1, &fraction, 8);
    return length + 1;
}

// A coefficient of 13 or 14 digits rounded to the 12 shown, half up on the
// 13th digit (the 14th is not looked at), trailing zeros dropped; the
// exponent follows, so the magnitude changes only by the rounding.
void round_to_shown(std::uint64_t& coefficient, int& exponent, int& count) {
    const int drop = count - decimal::shown_digits;
    const std::uint64_t below = drop == 1 ? 1 : 10;  // the 13th digit's place
    std::uint64_t twelve = coefficient / (below * 10);
    if ((coefficient / below) % 10 >= 5) ++twelve;
    exponent += drop;
    while (twelve % 10 == 0) {  // also takes up a carry to 10^12
        twelve /= 10;
        ++exponent;
    }
    coefficient = twelve;
    count = digit_count(twelve);
}

// Number text of a nonzero coefficient of `count` digits, without the
// sign, digit by digit: for every value, though most take put_short_fixed.
// Kept out of line so that the common path saves no registers.
[[gnu::noinline]] std::size_t put_any_number_text(char* out, std::uint64_t coefficient, int exponent, int count,
                                                  bool exponent_blank) {
    if (count > decimal::shown_digits) round_to_shown(coefficient, exponent, count);
    const int e = exponent + count;  // the magnitude is 0.d1d2... x 10^e
    if (e >= 1 && e <= decimal::shown_digits) {
        if (exponent >= 0) {  // whole: the digits, then zeros to the point
            put_low_digits(out + count, coefficient, count);
            std::memset(out + count, '0', static_cast<std::size_t>(exponent));
            return static_cast<std::size_t>(e);
        }
        char* at = put_low_digits(out + count + 1, coefficient, -exponent);
        *--at = '.';
        put_low_digits(at, coefficient, e);
        return static_cast<std::size_t>(count) + 1;
    }
    if (e == 0 || e == -1) {
        const std::size_t lead = put_leading_zero(out, e);
        put_low_digits(out + lead + static_cast<std::size_t>(count), coefficient, count);
        return lead + static_cast<std::size_t>(count);
    }
    // d.ddd, then E, the exponent's sign or blank, and two digits.
    char* at = out + count + (count > 1 ? 1 : 0);
    char* const digits_begin = put_low_digits(at, coefficient, count - 1);
    if (count > 1) *(digits_begin - 1) = '.';
    *out = static_cast<char>('0' + coefficient);
    *at++ = 'E';
    int x = e - 1;
    if (x < 0) {
        *at++ = '-';
        x = -x;
    } else if (exponent_blank) {
        *at++ = ' ';
    }
    std::memcpy(at, &digit_pairs[2 * static_cast<std::size_t>(x)], 2);
    return static_cast<std::size_t>(at + 2 - out);
}

// Number text without the sign; exponent_blank puts a blank before a
// positive exponent (screen form). At most 12 digits, a point, leading "0.0"
// or trailing zeros up to the 12th place, or an exponent of five characters.
std::size_t put_number_text(char* out, std::uint64_t coefficient, int exponent, bool exponent_blank) {
    if (coefficient == 0) {
        *out = '0';
        return 1;
    }
    if constexpr (std::endian::native == std::endian::little) {
        if (coefficient < 100000000) {
            const std::uint64_t values = eight_digit_values(static_cast<std::uint32_t>(coefficient));
            // bits of the leading zero digits: values is not zero
            const unsigned leading = static_cast<unsigned>(std::countr_zero(values)) & ~7U;
            const int count = 8 - static_cast<int>(leading / 8);
            const int e = exponent + count;  // the magnitude is 0.d1d2... x 10^e
            if (e >= -1 && e <= decimal::shown_digits)
                return put_short_fixed(out, (values | 0x3030303030303030ULL) >> leading, exponent, count, e);
        }
    }
    return put_any_number_text(out, coefficient, exponent, digit_count(coefficient), exponent_blank);
}

// Magnitude compare of two nonzero normalised values.
std::strong_ordering compare_magnitude(std::uint64_t ca, int ea, std::uint64_t cb, int eb) {
    // Numbers of one scale, as the coordinates of one map mostly are.
    if (ea == eb) return ca <=> cb;
    int na = digit_count(ca);
    int nb = digit_count(cb);
    int sa = ea + na - 1;
    int sb = eb + nb - 1;
    if (sa != sb) return sa <=> sb;
    std::uint64_t fa = ca * pow10_u64(decimal::digits - na);
    std::uint64_t fb = cb * pow10_u64(decimal::digits - nb);
    return fa <=> fb;
}

}  // namespace

struct decimal_access {
    static decimal build(const raw& r) {
        decimal d;
        d.negative_ = r.negative && r.coefficient != 0;
        d.coefficient_ = r.coefficient;
        d.exponent_ = r.coefficient == 0 ? 0 : static_cast<int>(r.exponent);
        return d;
    }

    // Rounded to 14 digits, half away from zero; a result beyond the range
    // fails with "OV" at the operation's location.
    static decimal checked(bool negative, wide coefficient, long long exponent, std::uint16_t location) {
        raw r;
        if (normalise(negative, coefficient, exponent, true, r) == range_result::overflow)
            fail(codes::overflow, location);
        return build(r);
    }

    static decimal largest(bool negative) {
        raw r;
        r.negative = negative;
        r.coefficient = max_top_coefficient;
        r.exponent = max_scientific - (decimal::digits - 1);
        return build(r);
    }

    static decimal sum(const decimal& a, bool b_negative, const decimal& b, std::uint16_t location) {
        if (b.coefficient_ == 0) return a;
        if (a.coefficient_ == 0) {
            decimal r = b;
            r.negative_ = b_negative;
            return r;
        }
        // Bring the larger operand to 14 digits; an operand that lies more
        // than 16 places below it cannot change the rounded sum.
        const decimal* big = &a;
        bool big_negative = a.negative_;
        const decimal* small = &b;
        bool small_negative = b_negative;
        if (std::is_lt(compare_magnitude(a.coefficient_, a.exponent_, b.coefficient_, b.exponent_))) {
            big = &b;
            big_negative = b_negative;
            small = &a;
            small_negative = a.negative_;
        }
        int big_digits = digit_count(big->coefficient_);
        wide big_c = static_cast<wide>(big->coefficient_) * pow10_u64(decimal::digits - big_digits);
        long long big_e = big->exponent_ - (decimal::digits - big_digits);
        long long gap = big_e - small->exponent_;
        if (gap > 16) {
            decimal r = *big;
            r.negative_ = big_negative;
            return r;
        }
        wide small_c = small->coefficient_;
        long long e = big_e;
        if (gap >= 0) {
            big_c *= pow10_wide(static_cast<int>(gap));
            e = small->exponent_;
        } else {
            small_c *= pow10_wide(static_cast<int>(-gap));
        }
        if (big_negative == small_negative) return checked(big_negative, big_c + small_c, e, location);
        return checked(big_negative, big_c - small_c, e, location);  // big_c >= small_c by magnitude
    }
};

decimal::decimal(int value) : decimal(from_integer(value)) {}

decimal decimal::from_integer(long long value) {
    bool negative = value < 0;
    unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    return decimal_access::checked(negative, magnitude, 0, at_whole);
}

decimal decimal::parse(std::string_view text) {
    {
        decimal plain;
        const char* const end = text.data() + text.size();
        if (parse_plain_prefix(text.data(), end, plain) == end) return plain;
    }
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t coefficient = 0;
    int kept = 0;         // significant digits kept, at most 14
    long long scale = 0;  // power of ten applied to the kept digits
    bool any_digit = false;
    bool seen_point = false;
    for (; i < n; ++i) {
        char ch = text[i];
        if (ch == '.') {
            if (seen_point) break;
            seen_point = true;
            continue;
        }
        if (ch < '0' || ch > '9') break;
        any_digit = true;
        int digit = ch - '0';
        if (kept == 0 && digit == 0) {
            if (seen_point) --scale;  // a leading zero after the point lowers the magnitude
            continue;
        }
        if (kept < digits) {
            coefficient = coefficient * 10 + static_cast<std::uint64_t>(digit);
            ++kept;
            if (seen_point) --scale;
        } else if (!seen_point) {
            ++scale;  // dropped integer digit: keeps the magnitude
        }
    }
    if (!any_digit) return decimal{};
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t j = i + 1;
        bool exponent_negative = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            exponent_negative = text[j] == '-';
            ++j;
        }
        int exponent = 0;
        int exponent_digits = 0;
        while (j < n && exponent_digits < 2 && text[j] >= '0' && text[j] <= '9') {
            exponent = exponent * 10 + (text[j] - '0');
            ++exponent_digits;
            ++j;
        }
        scale += exponent_negative ? -exponent : exponent;
    }
    if (coefficient == 0) return decimal{};
    // Far outside the range either way: clamp before the exponent is narrowed.
    if (scale > 1000) return decimal_access::largest(negative);
    if (scale < -1000) return decimal{};
    raw r;
    if (normalise(negative, coefficient, scale, false, r) == range_result::overflow)
        return decimal_access::largest(negative);
    return decimal_access::build(r);
}

std::size_t decimal::put_file_form(char* out) const {
    const std::size_t sign = is_negative() ? 1 : 0;
    *out = '-';  // taken only when negative
    return sign + put_number_text(out + sign, coefficient_, exponent_, false);
}

std::string decimal::file_form() const {
    std::array<char, longest_number_text> out;  // written before it is read
    return {out.data(), put_file_form(out.data())};
}

std::string decimal::screen_form() const {
    std::array<char, longest_number_text> out;  // written before it is read
    out[0] = is_negative() ? '-' : ' ';
    return {out.data(), 1 + put_number_text(out.data() + 1, coefficient_, exponent_, true)};
}

decimal decimal::operator-() const {
    decimal r = *this;
    if (r.coefficient_ != 0) r.negative_ = !r.negative_;
    return r;
}

decimal decimal::operator+(const decimal& other) const {
    return decimal_access::sum(*this, other.negative_, other, at_add);
}

decimal decimal::operator-(const decimal& other) const {
    return decimal_access::sum(*this, !other.negative_ && other.coefficient_ != 0, other, at_subtract);
}

decimal decimal::operator*(const decimal& other) const {
    if (coefficient_ == 0 || other.coefficient_ == 0) return decimal{};
    wide product = static_cast<wide>(coefficient_) * other.coefficient_;
    return decimal_access::checked(negative_ != other.negative_, product,
                                   static_cast<long long>(exponent_) + other.exponent_, at_multiply);
}

decimal decimal::operator/(const decimal& other) const {
    if (other.coefficient_ == 0) fail(codes::division_by_zero, at_divide_by_zero);
    if (coefficient_ == 0) return decimal{};
    // The numerator widened to 31 digits (below 10^31) gives a quotient of at
    // least 17 digits, enough for the rounding digit of the 14 kept.
    int n = digit_count(coefficient_);
    int widen = 31 - n;
    wide numerator = static_cast<wide>(coefficient_) * pow10_wide(widen);
    wide quotient = numerator / other.coefficient_;
    long long exponent = static_cast<long long>(exponent_) - widen - other.exponent_;
    return decimal_access::checked(negative_ != other.negative_, quotient, exponent, at_divide);
}

std::strong_ordering decimal::compare_apart(const decimal& other) const {
    bool a_neg = is_negative();
    bool b_neg = other.is_negative();
    if (coefficient_ == 0 && other.coefficient_ == 0) return std::strong_ordering::equal;
    if (coefficient_ == 0) return b_neg ? std::strong_ordering::greater : std::strong_ordering::less;
    if (other.coefficient_ == 0) return a_neg ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a_neg != b_neg) return a_neg ? std::strong_ordering::less : std::strong_ordering::greater;
    std::strong_ordering m = compare_magnitude(coefficient_, exponent_, other.coefficient_, other.exponent_);
    if (!a_neg) return m;
    return 0 <=> m;  // NOLINT(modernize-use-nullptr): the 0 of an ordering, not a pointer
}

decimal decimal::truncated() const {
    if (exponent_ >= 0) return *this;
    int cut = -exponent_;
    if (cut > digits) return decimal{};
    std::uint64_t whole = coefficient_ / pow10_u64(cut);
    return decimal_access::checked(negative_, whole, 0, at_whole);
}

decimal decimal::rounded() const {
    if (exponent_ >= 0) return *this;
    int cut = -exponent_;
    if (cut > digits) return decimal{};  // magnitude below 0.1
    std::uint64_t divisor = pow10_u64(cut);
    std::uint64_t whole = coefficient_ / divisor;
    if ((coefficient_ % divisor) * 2 >= divisor) ++whole;
    return decimal_access::checked(negative_, whole, 0, at_whole);
}

decimal decimal::abs() const {
    decimal r = *this;
    r.negative_ = false;
    return r;
}

long long decimal::to_integer() const {
    decimal whole = truncated();
    if (whole.coefficient_ == 0) return 0;
    // Normalised whole values have exponent >= 0; beyond 18 places the value
    // cannot fit and clamps.
    if (whole.exponent_ > 18) return whole.negative_ ? LLONG_MIN : LLONG_MAX;
    wide magnitude = static_cast<wide>(whole.coefficient_) * pow10_wide(whole.exponent_);
    if (whole.negative_) {
        wide limit = static_cast<wide>(LLONG_MAX) + 1;
        if (magnitude >= limit) return LLONG_MIN;
        return -static_cast<long long>(magnitude);
    }
    if (magnitude > static_cast<wide>(LLONG_MAX)) return LLONG_MAX;
    return static_cast<long long>(magnitude);
}

long long decimal::to_rounded_integer() const { return rounded().to_integer(); }

bool decimal::is_whole() const { return exponent_ >= 0; }

double decimal::to_double() const {
    if (coefficient_ == 0) return 0.0;
    // The coefficient (below 10^14) and every power of ten up to 10^22 are
    // exact doubles, so one multiplication or division rounds once and gives
    // the correctly rounded value, as the conversion of the text would.
    static constexpr std::array<double, 23> exact_tens = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (exponent_ >= -22 && exponent_ <= 22) {
        const auto c = static_cast<double>(coefficient_);
        const double value = exponent_ >= 0 ? c * exact_tens[static_cast<std::size_t>(exponent_)]
                                            : c / exact_tens[static_cast<std::size_t>(-exponent_)];
        return negative_ ? -value : value;
    }
    char buffer[48];
    const int length = std::snprintf(buffer, sizeof buffer, "%s%llue%d", negative_ ? "-" : "",
                                     static_cast<unsigned long long>(coefficient_), exponent_);
    // strtod rounds correctly; the text has no decimal point for the locale
    // to change.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return 0.0;
    return std::strtod(buffer, nullptr);
}

}  // namespace kestran

/*
 * Checks decimal numbers through tables of text: d() makes a value from a string, and the result
 * is compared by its parts, by its printed forms or with another value. Values hold up to fourteen
 * significant digits, while printing rounds to twelve, so a printed form alone cannot prove a
 * result exact. Limits are treated differently by route: text out of range is clamped, but
 * arithmetic that grows too large fails with a code, which code_of hands back for comparison.
 * Results too small for the range become zero on both routes.
 */
#include "core/decimal.h"

#include <climits>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/error.h"
#include "support/values.h"

namespace kestran {
namespace {

// The two forms share their digits and differ in sign places. The screen form puts a blank where a
// minus would stand, both before the number and before a positive exponent: 1.5E13 in the file
// form is " 1.5E 13" on the screen.
struct text_case {
    const char* input;
    const char* file;
    const char* screen;
};

// Number text: 12 digits rounded half up on the 13th, fixed notation from
// 0.01 up to below 10^12, exponent notation outside.
TEST(decimal_text, file_and_screen_forms) {
    // Notation is chosen after rounding, not before. 999999999999.5 is below 10^12 but rounds up
    // to it and so prints as 1E12, and 0.0099999999999995 rounds to 0.01 and so prints in fixed
    // notation. In 1.0000000000049 the 13th digit is 4, so the 9 behind it has no effect.
    const text_case cases[] = {
        {"0", "0", " 0"},
        {"72", "72", " 72"},
        {"100", "100", " 100"},
        {"1000", "1000", " 1000"},
        {"12.50", "12.5", " 12.5"},
        {"-3", "-3", "-3"},
        {"0.5", "0.5", " 0.5"},
        {"0.05", "0.05", " 0.05"},
        {"-0.05", "-0.05", "-0.05"},
        {"0.01", "0.01", " 0.01"},
        {"1234567.891", "1234567.891", " 1234567.891"},
        {"0.005", "5E-03", " 5E-03"},
        {"0.00015", "1.5E-04", " 1.5E-04"},
        {"-0.00015", "-1.5E-04", "-1.5E-04"},
        {"1.5E13", "1.5E13", " 1.5E 13"},
        {"-1.5E13", "-1.5E13", "-1.5E 13"},
        {"999999999999", "999999999999", " 999999999999"},
        {"1E12", "1E12", " 1E 12"},
        // rounding to 12 digits: half up on the 13th, the 14th not looked at
        {"9.9999999999995", "10", " 10"},
        {"1.0000000000049", "1", " 1"},
        {"1.0000000000050", "1.00000000001", " 1.00000000001"},
        {"999999999999.5", "1E12", " 1E 12"},
        {"0.0099999999999995", "0.01", " 0.01"},
        {"12345678901234", "1.23456789012E13", " 1.23456789012E 13"},
        {"123456789012.4", "123456789012", " 123456789012"},
        {"120000000000", "120000000000", " 120000000000"},
        {"1E-99", "1E-99", " 1E-99"},
        {"9.99999999999E99", "9.99999999999E99", " 9.99999999999E 99"},
    };
    for (const text_case& c : cases) {
        decimal v = d(c.input);
        EXPECT_EQ(v.file_form(), c.file) << c.input;
        EXPECT_EQ(v.screen_form(), c.screen) << c.input;
    }
}

// The expected parts stand for coefficient * 10^exponent, with the sign held apart.
struct parse_case {
    const char* input;
    bool negative;
    std::uint64_t coefficient;
    int exponent;
};

// Lenient conversion: the leading number or 0, never a failure.
TEST(decimal_parse, lenient_conversion) {
    // Trailing zeros move out of the coefficient, so 0.000250 is 25 with exponent -5. Zero has one
    // form, not negative and with exponent 0, whatever sign or exponent was written. At most two
    // exponent digits are read: 1E123 is 1E12 followed by an ignored 3. Leading blanks are
    // skipped, but a blank after the sign ends the number and gives 0.
    const parse_case cases[] = {
        {"12abc", false, 12, 0},
        {"", false, 0, 0},
        {"1.5E-04", false, 15, -5},
        {"  5", false, 5, 0},
        {"+7", false, 7, 0},
        {"1e5x", false, 1, 5},
        {"1.2.3", false, 12, -1},
        {"E5", false, 0, 0},
        {".5", false, 5, -1},
        {"-.5", true, 5, -1},
        {"1E123", false, 1, 12},
        {"1E-", false, 1, 0},
        {"1E+02", false, 1, 2},
        {"-0", false, 0, 0},
        {"- 5", false, 0, 0},
        {".", false, 0, 0},
        {"0.000250", false, 25, -5},
        {"00012.3400", false, 1234, -2},
        {"0E50", false, 0, 0},
        // digits beyond the 14th are dropped, not rounded
        {"1.23456789012349", false, 12345678901234, -13},
        {"99999999999999999", false, 99999999999999, 3},
        {"1\xff", false, 1, 0},
    };
    for (const parse_case& c : cases) {
        decimal v = d(c.input);
        EXPECT_EQ(v.sign_negative(), c.negative) << c.input;
        EXPECT_EQ(v.coefficient(), c.coefficient) << c.input;
        EXPECT_EQ(v.exponent(), c.exponent) << c.input;
    }
}

TEST(decimal_parse, long_digit_strings_keep_fourteen_digits_and_magnitude) {
    // With the zero added below this is 60 digits. Fourteen are kept and the other 46 only raise
    // the exponent.
    std::string sixty = "12345678901234567890123456789012345678901234567890123456789";
    sixty += "0";
    decimal v = d(sixty);
    EXPECT_EQ(v.coefficient(), 12345678901234u);
    EXPECT_EQ(v.exponent(), 46);
    EXPECT_EQ(v.file_form(), "1.23456789012E59");

    // Leading zeros do not use up the fourteen digits; they only lower the exponent. The 7 is the
    // 61st decimal, hence E-61.
    std::string tiny = "0." + std::string(60, '0') + "7";
    EXPECT_EQ(d(tiny).file_form(), "7E-61");
}

// Magnitudes beyond the range clamp to the largest value; below it, to 0.
TEST(decimal_parse, out_of_range_text_clamps) {
    // The last two digits are 49 so that printing stays in range: the 13th digit is 4 and rounds
    // down to 9.99999999999E99. With a 5 there, the twelve-digit form would carry to 1E100.
    decimal largest = d("9.9999999999949E99");
    EXPECT_EQ(largest.file_form(), "9.99999999999E99");
    EXPECT_EQ(d("1E99").file_form(), "1E99");
    EXPECT_EQ(d(std::string(200, '9')), largest);
    EXPECT_EQ(d("-" + std::string(200, '9')), -largest);
    EXPECT_EQ(d("99E99"), largest);
    EXPECT_EQ(d("9.99999999999999E99"), largest);
    EXPECT_TRUE(d("0.1E-99").is_zero());
    EXPECT_TRUE(d("0." + std::string(5000, '0') + "1").is_zero());
    // The digit count and the written exponent have to be combined before the range is judged. The
    // 5000 digits alone put the value near 10^4999, and E-99 still leaves it far too large.
    EXPECT_EQ(d(std::string(5000, '1') + "E-99"), largest);
}

TEST(decimal_arithmetic, addition_and_subtraction_are_exact) {
    // Binary doubles leave a small remainder in this sum; here it has to be exactly zero.
    EXPECT_TRUE((d("0.1") + d("0.2") - d("0.3")).is_zero());
    EXPECT_EQ(d("0.1") + d("0.2"), d("0.3"));
    EXPECT_EQ((d("12.5") - d("12.5")).screen_form(), " 0");
    // Equal operands must give a plain zero, because a negative one would print with a minus.
    EXPECT_FALSE((d("12.5") - d("12.5")).sign_negative());
    EXPECT_EQ(d("-3") + decimal(5), decimal(2));
    EXPECT_EQ(d("3") - decimal(5), decimal(-2));
    EXPECT_EQ(d("1234567.891") + d("0.009"), d("1234567.9"));
    EXPECT_EQ(d("99999999999999") + decimal(0), d("99999999999999"));
    EXPECT_EQ(decimal(0) - d("7.5"), d("-7.5"));
}

TEST(decimal_arithmetic, results_beyond_fourteen_digits_round_half_away) {
    struct row {
        const char* a;
        const char* b;
        const char* sum;
    };
    // Rounding applies to the exact sum, not to the operands. 10000000000000 + 0.5 needs 15 digits
    // and rounds away from zero to 10000000000001, while 10000000000000 - 0.5 is 9999999999999.5,
    // which fits in fourteen and stays exact. An operand far below the last kept digit, such as
    // 1E-90 against 1E20, leaves the other unchanged.
    const row rows[] = {
        {"99999999999999", "1", "100000000000000"},
        {"10000000000000", "0.5", "10000000000001"},
        {"10000000000000", "0.4", "10000000000000"},
        {"-10000000000000", "-0.5", "-10000000000001"},
        {"1E20", "1", "1E20"},
        {"1E20", "-1", "1E20"},
        {"1E20", "-1E-90", "1E20"},
        {"10000000000000", "-0.5", "9999999999999.5"},
    };
    for (const row& r : rows) EXPECT_EQ(d(r.a) + d(r.b), d(r.sum)) << r.a << " + " << r.b;
}

TEST(decimal_arithmetic, multiplication_and_division_round_to_fourteen_digits) {
    EXPECT_EQ(d("1.5") * d("-4"), decimal(-6));
    EXPECT_EQ(d("0.1") * d("0.1"), d("0.01"));
    EXPECT_EQ(decimal(1) / decimal(3), d("0.33333333333333"));
    EXPECT_EQ(decimal(2) / decimal(3), d("0.66666666666667"));
    EXPECT_EQ(decimal(-2) / decimal(3), d("-0.66666666666667"));
    EXPECT_EQ(decimal(10) / decimal(4), d("2.5"));
    EXPECT_EQ(d("1234567") / d("0.001"), d("1234567000"));
    // The full product is 9999999999999800000000000001, twice as long as a coefficient may be. The
    // 15th digit is 0, so the first fourteen stay as they are.
    EXPECT_EQ(d("99999999999999") * d("99999999999999"), d("99999999999998E14"));
    EXPECT_EQ(d("12345678901234") * d("5"), d("61728394506170"));
    EXPECT_EQ(d("33333333333333") * d("5"), d("166666666666670"));  // 15th digit 5 rounds up
    EXPECT_TRUE((decimal(0) / decimal(7)).is_zero());
}

TEST(decimal_arithmetic, failures) {
    EXPECT_EQ(code_of([] { return decimal(1) / decimal(0); }), "DZ");
    // Zero divided by zero reports the same code as any other number divided by zero.
    EXPECT_EQ(code_of([] { return decimal(0) / decimal(0); }), "DZ");
    EXPECT_EQ(code_of([] { return d("1E60") * d("1E60"); }), "OV");
    EXPECT_EQ(code_of([] { return d("1E99") / d("0.01"); }), "OV");
    decimal largest = d("9.9999999999949E99");
    // The last digit of the largest value stands for 10^86, so adding 1E86 turns its ending 49
    // into 50 and passes the limit. The 1E84 further down is a hundredth of that digit and is
    // rounded away, so the range is checked after rounding.
    EXPECT_EQ(code_of([&] { return largest + d("1E86"); }), "OV");
    EXPECT_EQ(code_of([&] { return -largest - d("1E86"); }), "OV");
    EXPECT_EQ(largest + d("1E84"), largest);  // rounds back within range
    try {
        (void)(decimal(1) / decimal(0));
        FAIL();
    } catch (const failure& f) {
        // Only the high byte of the location is compared; the low byte may be anything.
        EXPECT_EQ(f.location() & 0xFF00, 0x0100);
    }
    // tiny results become 0 instead of failing
    EXPECT_TRUE((d("1E-60") * d("1E-60")).is_zero());
    EXPECT_TRUE((d("1E-99") / d("1E10")).is_zero());
}

TEST(decimal_compare, exact_ordering) {
    EXPECT_LT(d("-5"), d("-0.5"));
    EXPECT_LT(d("-0.5"), decimal(0));
    EXPECT_LT(decimal(0), d("1E-99"));
    EXPECT_LT(d("0.99999999999999"), decimal(1));
    // These two are neighbours in value, yet their coefficients are 99999999999999 and 1. The
    // order has to come from coefficient and exponent together.
    EXPECT_LT(d("99999999999999"), d("1E14"));
    EXPECT_GT(d("1E14"), d("99999999999999"));
    EXPECT_LT(d("-1E14"), d("-99999999999999"));
    EXPECT_EQ(d("12.50"), d("12.5"));
    EXPECT_EQ(d("-0"), decimal(0));
    EXPECT_EQ(d("9999999") <=> d("9999999.0"), std::strong_ordering::equal);
    EXPECT_GT(d("9999999"), d("-12.5"));
    // Numbers of one scale, longer and shorter, and below zero.
    EXPECT_LT(d("1244.5"), d("1254.5"));
    EXPECT_LT(d("9.5"), d("10.5"));
    EXPECT_LT(d("-12.5"), d("-3.5"));
    EXPECT_GT(d("-0.25"), d("-0.75"));
    EXPECT_EQ(d("700") <=> d("7E2"), std::strong_ordering::equal);
}

// Exponents up to four apart compare as integers of one scale, farther ones
// by their leading digits: both sides of that edge, 14-digit coefficients at
// the widest scaling, signs and zero. Each row is checked both ways round.
TEST(decimal_compare, exponents_near_and_far_apart) {
    struct row {
        const char* a;
        const char* b;
        std::strong_ordering a_to_b;
    };
    const auto less = std::strong_ordering::less;
    const auto greater = std::strong_ordering::greater;
    // Four is the widest gap scaled here: 99999999999999 * 10^4 is just under 10^18 and fits a
    // signed 64-bit integer, while one more factor of ten would not. For 1.5 against 12 the stored
    // coefficients are 15 and 12, and scaling the second to 120 gives the right order. 3E10 and
    // 2.9999999999999E10 have exponents 13 apart but the same magnitude, so their digits decide.
    const row rows[] = {
        {"99999999999999", "9999999999.9999", greater},  // four apart, the largest coefficients
        {"-99999999999999", "-9999999999.9999", less},
        {"9999999999.9999", "99999999999998", less},
        {"1.5", "12", less},  // the smaller coefficient is the larger number
        {"-1E-4", "-1E-5", less},
        {"-0.001", "0", less},
        {"123.45", "123.4", greater},
        {"12345", "0.12345", greater},  // five apart
        {"0", "1E-5", less},
        {"-1E-5", "0", less},
        {"3E10", "2.9999999999999E10", greater},
        {"-3E10", "-2.9999999999999E10", less},
        {"1E-99", "1E99", less},
    };
    for (const row& r : rows) {
        EXPECT_EQ(d(r.a) <=> d(r.b), r.a_to_b) << r.a << " against " << r.b;
        // The reverse is derived by swapping less and greater, so each row needs two unequal
        // numbers. An equal pair would be expected to compare as less here and would fail.
        EXPECT_EQ(d(r.b) <=> d(r.a), r.a_to_b == less ? greater : less) << r.b << " against " << r.a;
    }
}

TEST(decimal_integers, conversions_from_and_to_whole_numbers) {
    EXPECT_EQ(decimal(71).file_form(), "71");
    EXPECT_EQ(decimal(-1540).screen_form(), "-1540");
    // A 15-digit integer does not survive the conversion: the final 5 rounds away from zero and
    // 345 becomes 350.
    EXPECT_EQ(decimal::from_integer(123456789012345LL), d("123456789012350"));  // rounded to 14
    EXPECT_EQ(decimal::from_integer(LLONG_MIN).file_form(), "-9.22337203685E18");
    // The value rounds up to 9223372036854800000, which is more than a long long can hold. The
    // original comes back only because the conversion stops at the limit.
    EXPECT_EQ(decimal::from_integer(LLONG_MAX).to_integer(), LLONG_MAX);  // 9.2233720368548E18 clamps

    struct row {
        const char* value;
        long long truncated;
        long long rounded;
        bool whole;
    };
    // Truncation goes toward zero and rounding goes half away from zero, so -0.5 gives 0 and -1.
    // Being whole does not depend on fitting: 1E30 counts as whole although both conversions stop
    // at LLONG_MAX.
    const row rows[] = {
        {"2.5", 2, 3, false},
        {"-2.5", -2, -3, false},
        {"2.4999", 2, 2, false},
        {"-0.5", 0, -1, false},
        {"0.49", 0, 0, false},
        {"0.000001", 0, 0, false},
        {"1E3", 1000, 1000, true},
        {"0", 0, 0, true},
        {"1E30", LLONG_MAX, LLONG_MAX, true},
        {"-1E30", LLONG_MIN, LLONG_MIN, true},
    };
    for (const row& r : rows) {
        decimal v = d(r.value);
        EXPECT_EQ(v.to_integer(), r.truncated) << r.value;
        EXPECT_EQ(v.to_rounded_integer(), r.rounded) << r.value;
        EXPECT_EQ(v.is_whole(), r.whole) << r.value;
    }
    EXPECT_EQ(d("-7.9").truncated(), decimal(-7));
    EXPECT_EQ(d("-7.5").rounded(), decimal(-8));
    // Rounding -0.4 gives zero, and the minus must be dropped with the fraction.
    EXPECT_FALSE(d("-0.4").rounded().sign_negative());
    EXPECT_EQ(d("-7.5").abs(), d("7.5"));
    EXPECT_DOUBLE_EQ(d("-12.5").to_double(), -12.5);
    EXPECT_DOUBLE_EQ(d("1.5E-04").to_double(), 0.00015);
}

// The double of a decimal is the correctly rounded value of its digits, the
// same as reading the digits as text, on both sides of the exactly
// representable powers of ten.
TEST(decimal_test, to_double_is_the_nearest_double) {
    // 10^22 is the largest power of ten a double holds exactly, and a fourteen-digit coefficient
    // is always exact. Up to that power one multiplication or division gives the nearest double;
    // beyond it the power itself is already rounded, which is why 1E22 and 1E23 are both here.
    const char* texts[] = {"0.1",
                           "0.3",
                           "-1234.5678",
                           "98765.4321",
                           "0.00001",
                           "33.333333333333",
                           "1E22",
                           "1E23",
                           "1.2345E-22",
                           "1.2345E-23",
                           "99999999999999",
                           "1E-99",
                           "9.9999999999949E99",
                           "-7E-30",
                           "123456789.12345"};
    for (const char* text : texts) {
        // EXPECT_EQ demands the identical double, whereas EXPECT_DOUBLE_EQ in the test above
        // allows a difference of a few units in the last place.
        EXPECT_EQ(d(text).to_double(), std::strtod(text, nullptr)) << text;
    }
}

}  // namespace
}  // namespace kestran

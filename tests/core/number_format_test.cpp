#include "core/number_format.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestran {
namespace {

struct format_case {
    const char* format;
    const char* value;
    const char* expected;
};

std::string format_one(std::string_view format, std::string_view value) {
    decimal v = decimal::parse(value);
    return format_using(format, std::span<const decimal>(&v, 1));
}

// Each row worked by hand: right alignment, rounding of the magnitude half
// up, the minus sign before the first digit, the 0 before the point, and "%"
// with the screen form when the field is too narrow.
TEST(format_using, one_value_per_format) {
    const format_case cases[] = {
        // the status report row format: 10 characters then one blank
        {"#######.## ", "-12.5", "    -12.50 "},
        {"#######.## ", "0.5", "      0.50 "},
        {"#######.## ", "250", "    250.00 "},
        {"#######.## ", "99.25", "     99.25 "},
        {"#######.## ", "0", "      0.00 "},
        {"#######.## ", "1.005", "      1.01 "},
        {"#######.## ", "-1.005", "     -1.01 "},
        {"#######.## ", "1.0049999", "      1.00 "},
        {"#######.## ", "9999999.99", "9999999.99 "},
        {"#######.## ", "-999999.99", "-999999.99 "},
        {"#######.## ", "12345678.9", "% 12345678.9 "},
        {"#######.## ", "-9999999", "%-9999999 "},
        {"#######.## ", "9999999.995", "% 9999999.995 "},  // the rounding carry widens it
        {"#######.## ", "1.5E13", "% 1.5E 13 "},
        {"#######.## ", "0.001", "      0.00 "},
        {"#######.## ", "-0.001", "     -0.00 "},
        // totals of the status report: grouped by three, commas count as positions
        {"###,###,###.##", "9999999", "  9,999,999.00"},
        {"###,###,###.##", "0", "          0.00"},
        {"###,###,###.##", "-12.5", "        -12.50"},
        {"###,###,###.##", "1234.567", "      1,234.57"},
        {"###,###,###.##", "999999999.994", "999,999,999.99"},
        {"###,###,###.##", "-99999999", "-99,999,999.00"},
        {"###,###,###.##", "-999999999", "%-999999999"},
        {"###,###,###.##", "1E9", "% 1000000000"},
        {"THE SMALLEST X = ###,###,###.##", "9999999", "THE SMALLEST X =   9,999,999.00"},
        {"THE LARGEST  Y = ###,###,###.##", "0", "THE LARGEST  Y =           0.00"},
        // node listings
        {"<######>", "7", "<     7>"},
        {"<######>", "71", "<    71>"},
        {"<######>", "1234567", "<% 1234567>"},
        {"<######>", "2.5", "<     3>"},
        {"##########.###  ", "1.5", "         1.500  "},
        {"##########.###  ", "-1234567.8915", "  -1234567.892  "},
        {"##########.###  ", "0.0005", "         0.001  "},
        {"##########.###  ", "12345678901", "% 12345678901  "},
        // node editor list and the join list
        {"##", "5", " 5"},
        {"##", "71", "71"},
        {"##", "0", " 0"},
        {"##", "-5", "-5"},
        {"##", "123", "% 123"},
        {"##", "-10", "%-10"},
        {"##.", "3", " 3."},
        {"##.", "0.4", " 0."},
        {"#######.##", "100", "    100.00"},
        {"#####.#", "-0.05", "   -0.1"},
        {"#####.#", "0.04", "    0.0"},
        {"#####.#", "12345", "12345.0"},
        {"#####.#", "-12345", "%-12345"},
        {"#####.#", "99999.96", "% 99999.96"},
        // no room for the 0 before the point
        {"#.##", "-0.5", "-.50"},
        {".##", "0.5", ".50"},
        {".##", "1", "% 1"},
    };
    for (const format_case& c : cases)
        EXPECT_EQ(format_one(c.format, c.value), c.expected) << '"' << c.format << "\" " << c.value;
}

// The format serves each value in turn, its literals around every value.
TEST(format_using, format_starts_again_for_each_value) {
    const std::vector<decimal> xy = {decimal::parse("1.5"), decimal::parse("-20.25")};
    EXPECT_EQ(format_using("##########.###  ", xy), "         1.500         -20.250  ");
    EXPECT_EQ(format_using("<######>", xy), "<     2><   -20>");
    const std::vector<decimal> three = {decimal(1), decimal(22), decimal(333)};
    EXPECT_EQ(format_using("##", three), " 122% 333");
    EXPECT_EQ(format_using("X=## ", three), "X= 1 X=22 X=% 333 ");
    // two fields: the values take the fields in order, the rest of the
    // literals up to the next unused field print after the last value
    EXPECT_EQ(format_using("(## ##)", three), "( 1 22)(% 333 ");
    EXPECT_EQ(format_using("A## B## C", std::span<const decimal>(three.data(), 1)), "A 1 B");
}

TEST(format_using, texts_without_a_field) {
    const std::vector<decimal> two = {decimal(1), decimal(2)};
    EXPECT_EQ(format_using("TOTAL", two), "TOTAL");
    EXPECT_EQ(format_using("", two), "");
    EXPECT_EQ(format_using("1, 2.", two), "1, 2.");
    // no values: the literals before the first field
    EXPECT_EQ(format_using("<######>", {}), "<");
    // a comma or point that no digit position follows prints as it stands
    EXPECT_EQ(format_using("##, ##.", two), " 1,  2.");
}

// A value with more decimals than its format shows them as far as the
// field's width holds with a blank before it, rounding beyond; with as many or fewer it prints as
// format_using gives it, byte for byte.
TEST(format_fitted, decimals_as_the_value_has_them_within_the_field) {
    struct fitted_case {
        std::string_view format;
        const char* value;
        std::string_view expected;
    };
    const fitted_case cases[] = {
        {"#####.#", "100", "  100.0"},
        {"#####.#", "-78.7", "  -78.7"},
        {"#####.#", "0.25", "   0.25"},
        {"#####.#", "36.0012", " 36.001"},
        {"#####.#", "-78.712345", " -78.71"},
        {"#####.#", "-78.71", " -78.71"},
        {"#####.#", "1234.56", " 1234.6"},
        {"#####.#", "12345.67", "12345.7"},
        {"#####.#", "123456.7", "% 123456.7"},
        {"#####.#", "0.005", "  0.005"},
        {"##########.###  ", "-79.018135", "    -79.018135  "},
        {"##########.###  ", "1.5", "         1.500  "},
        {"##########.###  ", "123456.123456789", " 123456.123457  "},
    };
    for (const fitted_case& c : cases) {
        EXPECT_EQ(format_fitted(c.format, decimal::parse(c.value)), c.expected) << c.format << " " << c.value;
    }
    EXPECT_EQ(decimals_of(decimal::parse("72")), 0);
    EXPECT_EQ(decimals_of(decimal::parse("0.005")), 3);
    EXPECT_EQ(decimals_of(decimal::parse("-1.5E13")), 0);
}

}  // namespace
}  // namespace kestran

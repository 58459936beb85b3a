// The drawings' maths without the maths library, against the maths library.
#include "graphics/plain_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace kestran {
namespace {

TEST(plain_maths, whole_parts_are_those_of_floor_ceil_and_round) {
    // Two entries catch rounding done as floor(x + 0.5): 0.49999999999999994 is the largest double
    // below a half, and the sum rounds up to 1 where std::round gives 0; 4503599627370495.5 is the
    // largest double that still has a fraction.
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             1.5,
                             -1.5,
                             2.5,
                             0.49999999999999994,
                             -2.4,
                             7.0,
                             -7.0,
                             1e300,
                             -1e300,
                             4.5e15,
                             4503599627370495.5,
                             123456.789,
                             -1e-300,
                             std::numeric_limits<double>::infinity()};
    for (const double x : values) {
        // Zeros compare equal whatever their sign, so a result of 0.0 for -0.0 passes too.
        EXPECT_EQ(floor_of(x), std::floor(x)) << x;
        EXPECT_EQ(ceil_of(x), std::ceil(x)) << x;
        EXPECT_EQ(round_of(x), std::round(x)) << x;
    }
    // NaN equals nothing, itself included, so it cannot go through the table's comparisons.
    EXPECT_TRUE(std::isnan(round_of(std::numeric_limits<double>::quiet_NaN())));
}

TEST(plain_maths, powers_of_ten_and_their_exponents) {
    // Within four units in the last place, since negative powers of ten have no exact double.
    for (int e = -12; e <= 22; ++e) EXPECT_DOUBLE_EQ(power_of_ten(e), std::pow(10.0, e)) << e;
    const double values[] = {1, 9.99, 10, 10.0001, 0.001, 0.00099, 5000, 123456789, 1e-7, 3e21};
    // The exponent rounds downwards, not towards zero: 0.00099 has a logarithm near -3.004 and
    // must give -4, while 0.001 gives -3.
    for (const double x : values) EXPECT_EQ(decimal_exponent(x), static_cast<int>(std::floor(std::log10(x)))) << x;
}

TEST(plain_maths, cosine_and_sine_come_from_the_system_library) {
    for (const double a : {0.0, std::numbers::pi / 3, -0.7, 1.5}) {
        const auto both = cos_sin(a);
        // Stops here on an empty result, before the lines below dereference it.
        ASSERT_TRUE(both);
        EXPECT_EQ(both->cosine, std::cos(a));
        EXPECT_EQ(both->sine, std::sin(a));
    }
}

}  // namespace
}  // namespace kestran

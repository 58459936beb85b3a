// The few maths functions the drawings use, had without the maths library,
// so that the program loads ncursesw, tinfo and libc only: whole parts and
// powers of ten by exact arithmetic, square roots by the processor's own
// instruction (the layer is built without errno for maths), and the two
// trigonometric functions a scale bar of a geographic CRS needs from the
// system's maths library, loaded only when a drawing first asks for them.
#pragma once

#include <optional>

namespace kestran {

// The nearest whole number not above, not below, and nearest (halves away
// from zero), as floor, ceil and round give them; a value too large to have
// a fraction, infinity and NaN come back as they are.
double floor_of(double x);
double ceil_of(double x);
double round_of(double x);

// 10 to the power `exponent`, as the product of its factors.
double power_of_ten(int exponent);
// The exponent of the largest power of ten not above `x` (x finite, > 0).
int decimal_exponent(double x);

// The cosine and sine of an angle in radians from the system's maths
// library; none when it cannot be loaded.
struct cosine_and_sine {
    double cosine = 0;
    double sine = 0;
};
std::optional<cosine_and_sine> cos_sin(double radians);

}  // namespace kestran

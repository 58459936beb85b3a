#include "graphics/plain_maths.h"

#include <dlfcn.h>

namespace kestran {
namespace {

// Below this every double is a whole number.
constexpr double no_fraction_from = 4503599627370496.0;  // 2^52

bool has_fraction_room(double x) { return x > -no_fraction_from && x < no_fraction_from; }

}  // namespace

double floor_of(double x) {
    if (!has_fraction_room(x)) return x;
    const auto whole = static_cast<double>(static_cast<long long>(x));
    return whole > x ? whole - 1 : whole;
}

double ceil_of(double x) {
    if (!has_fraction_room(x)) return x;
    const auto whole = static_cast<double>(static_cast<long long>(x));
    return whole < x ? whole + 1 : whole;
}

double round_of(double x) {
    if (!has_fraction_room(x)) return x;
    const auto whole = static_cast<double>(static_cast<long long>(x));
    const double fraction = x - whole;  // exact
    if (fraction >= 0.5) return whole + 1;
    if (fraction <= -0.5) return whole - 1;
    return whole;
}

double power_of_ten(int exponent) {
    // Up to 10^22 every power is an exact double; a negative power is one
    // division, rounded once.
    double power = 1;
    for (int i = 0; i < exponent && i < 400; ++i) power *= 10;
    if (exponent >= 0) return power;
    for (int i = 0; i > exponent && i > -400; --i) power *= 10;
    return 1 / power;
}

int decimal_exponent(double x) {
    int exponent = 0;
    if (x >= 1) {
        while (exponent < 400 && power_of_ten(exponent + 1) <= x) ++exponent;
        return exponent;
    }
    // Scaled up by exact powers, so that no rounding of a small power
    // decides it.
    while (exponent > -400 && x * power_of_ten(-exponent) < 1) --exponent;
    return exponent;
}

std::optional<cosine_and_sine> cos_sin(double radians) {
    using function = double (*)(double);
    struct library {
        function cosine = nullptr;
        function sine = nullptr;
    };
    static const library maths = [] {
        library found;
        // The drawing module's cairo has it loaded already when a file
        // drawing asks; otherwise it is loaded now, once.
        void* handle = ::dlopen("libm.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr) return found;
        found.cosine = reinterpret_cast<function>(::dlsym(handle, "cos"));
        found.sine = reinterpret_cast<function>(::dlsym(handle, "sin"));
        return found;
    }();
    if (maths.cosine == nullptr || maths.sine == nullptr) return std::nullopt;
    return cosine_and_sine{maths.cosine(radians), maths.sine(radians)};
}

}  // namespace kestran

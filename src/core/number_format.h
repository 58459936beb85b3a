// Formatted numbers, as the printed listings use them. In a format "#" is a
// digit position, "," (among the digit positions) a thousands separator and
// "." the decimal point; every other character prints as it stands. Numbers
// are right-aligned in their field and rounded half up to the format's
// decimals; a minus sign takes the position just before the first digit; a
// value below 1 shows a 0 before the point. One format serves each value in
// turn (the format starts again for the next value). A value too wide for its
// field prints as "%" followed by its screen form in place of the field.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/decimal.h"

namespace kestran {

std::string format_using(std::string_view format, std::span<const decimal> values);

}  // namespace kestran

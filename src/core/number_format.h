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

// One value in a format of one field ("#####.#", "##########.###  "): as
// format_using gives it when the value has no more decimals than the
// format, otherwise with as many of the value's own decimals as the field's
// width holds with a blank before the value (rounded half up beyond them),
// never fewer than the format's. The field keeps its width, so
// the columns of a listing stay where they are; the characters around the
// field print as they stand.
std::string format_fitted(std::string_view format, const decimal& value);

// The number of decimals a value's number text has: 0 for 72, 2 for 0.05,
// 3 for 5E-03.
int decimals_of(const decimal& value);

}  // namespace kestran

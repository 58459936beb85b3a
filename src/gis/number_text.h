// Number text for coordinates that come from outside as binary doubles: the
// shortest text that gives back the same double, at most 12 significant
// digits, in the file form of the record layer; and the rounding a whole
// layer takes when its node records would not fit their 19 characters.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "topology/node.h"

namespace kestran::gis {

// A node record holds the texts of X and Y in at most this many characters.
inline constexpr std::size_t node_text_room = 19;

// The significant digits number text holds.
inline constexpr int most_digits = 12;

// The shortest decimal (1 to 12 significant digits) that reads back as
// `value`; a value needing more digits is rounded to 12, and `rounded` (when
// given) says so.
decimal shortest_decimal(double value, bool* rounded = nullptr);

// `value` rounded half away from zero to `decimals` places (0 to 12), then to
// 12 significant digits.
decimal rounded_decimal(double value, int decimals);

// Whether number text holds `value`: finite, below 1E99 and, unless zero,
// not below 1E-99 (its exponent has two digits).
bool fits_number_text(double value);

// The exact double of a decimal, for handing a stored value to a GIS format.
double to_double(const decimal& value);

using topology::node_value;

// Outlines of a layer as stored numbers.
using stored_outline = std::vector<std::pair<decimal, decimal>>;

struct layer_text {
    std::vector<stored_outline> outlines;
    std::optional<int> decimals;  // set when the layer had to be rounded
};

// Turns every outline into stored numbers: shortest texts where every node
// record fits; otherwise the whole layer rounded to the most decimals (12
// down to 0) at which every node record fits, with the nodes that rounding
// makes equal to their predecessor (or, at the end, to the first node)
// dropped. Nothing when no rounding fits (the extent is too wide).
std::optional<layer_text> layer_numbers(std::span<const std::vector<node_value>> outlines);

}  // namespace kestran::gis

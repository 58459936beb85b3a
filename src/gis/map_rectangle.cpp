/*
 * Widens the rectangle around a layer's nodes to rounder numbers, starting from a precision that
 * suits its width and dropping decimals until the record of an area added later fits.
 */
#include "gis/map_rectangle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "db/area_record.h"

namespace kestran::gis {

namespace {

// 10 to the power `decimals` (0 to 12), exactly.
decimal power_of_ten(int decimals) {
    return decimal::parse("1" + std::string(static_cast<std::size_t>(decimals), '0'));
}

// `value` rounded down (or, with `up`, up) to `decimals` places.
decimal rounded_outward(const decimal& value, int decimals, bool up) {
    const decimal scale = power_of_ten(decimals);
    const decimal scaled = value * scale;
    decimal whole = scaled.truncated();
    // Truncation moves toward zero, so a step is needed only when that is the inward direction:
    // -1.25 rounded down to one place goes from -12.5 to -12, then to -13, giving -1.3.
    if (whole != scaled) whole += decimal(up == scaled.is_negative() ? 0 : (up ? 1 : -1));
    return whole / scale;
}

}  // namespace

bool holds_added_area(const map_rectangle& r) {
    return area_record_fits({std::string(added_area_name), "0", r.min_x, r.max_x, r.min_y, r.max_y});
}

std::optional<map_rectangle> outward_map_rectangle(const map_rectangle& nodes) {
    const double width = std::max((nodes.max_x - nodes.min_x).to_double(), (nodes.max_y - nodes.min_y).to_double());
    const double most_moved = (width > 0 ? width : 1) / 100;
    // A width of 5 allows a move of 0.05, so the search stops at 2 decimals, where a step is 0.01.
    int decimals = 0;
    while (decimals < 12 && std::pow(10.0, -decimals) > most_moved) ++decimals;
    for (; decimals >= 0; --decimals) {
        const map_rectangle r{
            rounded_outward(nodes.min_x, decimals, false), rounded_outward(nodes.max_x, decimals, true),
            rounded_outward(nodes.min_y, decimals, false), rounded_outward(nodes.max_y, decimals, true)};
        if (holds_added_area(r)) return r;
    }
    return std::nullopt;
}

}  // namespace kestran::gis

// The bytes of database files read as they stand, for the soundness check:
// where the record layer reads leniently (a short record pads with the end
// of the file, number text "12abc" reads as 12), these say what is wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"

namespace kestran::gis {

struct raw_record {
    bool missing = false;            // lies beyond the end of the file or holds only end-of-file bytes
    bool short_record = false;       // its CR LF does not end it at its length
    std::vector<std::string> items;  // as the field scan splits them, quotes removed
};

// Record n (from 1) of a fixed-length file of `length`-byte records.
raw_record fixed_record(std::string_view file, std::size_t length, long long n);

// The items of a sequential file, up to its end-of-file byte.
std::vector<std::string> sequential_items(std::string_view file);

// The value of a number item when its text is a number (an optional sign,
// digits with at most one point, an optional exponent of one or two digits;
// blanks ignored); nothing otherwise.
std::optional<decimal> strict_number(std::string_view text);

}  // namespace kestran::gis

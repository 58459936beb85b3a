// The polygon geometry file, the database name followed by GEO: fixed-length
// records of 22 bytes. Polygon p owns the 73 records from
// (p - 1) x 73 + 1: a header (p and the node count), then one record per
// node slot 1 to 72 (X and Y; slots after the last node hold 0 and 0).
#pragma once

#include <array>
#include <string_view>

#include "core/decimal.h"
#include "core/operator_console.h"
#include "db/record_file.h"
#include "db/settings.h"

namespace kestran {

inline constexpr int polygon_record_length = 22;
inline constexpr int polygon_slot_records = 73;
inline constexpr int most_nodes = 72;

// The answer to a drawing or a read that finds no geometry file, or an empty one.
inline constexpr std::string_view no_polygon_data = "SORRY NO DATA YET TO READ (PRESS CR)";

// The polygon as exchanged with the file: nodes 1 to 72 (index 0 unused).
struct stored_polygon {
    std::array<decimal, 73> stored_x{};
    std::array<decimal, 73> stored_y{};
    decimal node_count;
};

// First record of polygon p's slot (p with its fraction cut off).
long long polygon_record_base(const decimal& p);

// Writes the whole slot of polygon p, header first (p and node_count), then
// the 72 node records in ascending order; nodes after node_count are first
// set to 0 in memory. The file is created when its size is below 1 and opened
// otherwise. A failure closes the file; nodes written before it stay written.
void write_polygon(record_files& files, const settings& names, stored_polygon& polygon, const decimal& p);

// Reads polygon p's slot on file number 1: the header's count into
// node_count and the 72 node records into the arrays. A missing or empty file
// prompts "SORRY NO DATA YET TO READ (PRESS CR)" on the screen and fails with
// "CU" (location 0x0406); a slot beyond the end of the file fails with "EF".
// A header whose node count is not a whole number from 0 to 72 (a damaged
// file) fails with "BD" (location 0x0406), the polygon in memory untouched.
// The file is closed on every failure.
void read_polygon(record_files& files, operator_console& con, const settings& names, stored_polygon& polygon,
                  const decimal& p);

}  // namespace kestran

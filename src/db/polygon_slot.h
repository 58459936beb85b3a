// The slot layout of the polygon geometry file and its writer, apart from
// the reader's screen prompt, so that layers without a console (GIS
// exchange) can use them. Records are 22 bytes; polygon p owns the 73
// records from (p - 1) x 73 + 1: a header (p and the node count), then one
// record per node slot 1 to 72 (X and Y; slots after the last node hold 0
// and 0). A node record's two number texts take at most 19 characters.
#pragma once

#include <array>

#include "core/decimal.h"
#include "db/record_file.h"
#include "db/settings.h"

namespace kestran {

inline constexpr int polygon_record_length = 22;
inline constexpr int polygon_slot_records = 73;
inline constexpr int most_nodes = 72;

// The polygon as exchanged with the file: nodes 1 to 72 (index 0 unused).
struct stored_polygon {
    std::array<decimal, 73> stored_x{};
    std::array<decimal, 73> stored_y{};
    decimal node_count;
};

// Whether a node record can hold this node: the two number texts take at
// most 19 characters.
bool node_record_fits(const decimal& x, const decimal& y);

// First record of polygon p's slot (p with its fraction cut off).
long long polygon_record_base(const decimal& p);

// Writes the whole slot of polygon p, header first (p and node_count), then
// the 72 node records in ascending order; nodes after node_count are first
// set to 0 in memory. The file is created when its size is below 1 and opened
// otherwise. A failure closes the file; nodes written before it stay written.
void write_polygon(record_files& files, const settings& names, stored_polygon& polygon, const decimal& p);

// The bytes write_polygon of polygon p reaches, as they stand (see
// keep_bytes), to be put back should a change fail.
kept_bytes keep_polygon_slot(record_files& files, const settings& names, const decimal& p);

}  // namespace kestran

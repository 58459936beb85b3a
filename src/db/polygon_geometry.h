// The polygon geometry file, the database name followed by GEO: fixed-length
// records of 22 bytes. Polygon p owns the 73 records from
// (p - 1) x 73 + 1: a header (p and the node count), then one record per
// node slot 1 to 72 (X and Y; slots after the last node hold 0 and 0).
#pragma once

#include <string_view>

#include "core/decimal.h"
#include "core/operator_console.h"
#include "db/area_record.h"
#include "db/polygon_slot.h"
#include "db/record_file.h"
#include "db/settings.h"

namespace kestran {

// The answer to a drawing or a read that finds no geometry file, or an empty one.
inline constexpr std::string_view no_polygon_data = "SORRY NO DATA YET TO READ (PRESS CR)";

// Reads polygon p's slot on file number 1: the header's count into
// node_count and the 72 node records into the arrays. A missing or empty file
// prompts "SORRY NO DATA YET TO READ (PRESS CR)" on the screen and fails with
// "CU" (location 0x0406); a slot beyond the end of the file fails with "EF".
// A header whose node count is not a whole number from 0 to 72 (a damaged
// file) fails with "BD" (location 0x0406), the polygon in memory untouched.
// The file is closed on every failure.
void read_polygon(record_files& files, operator_console& con, const settings& names, stored_polygon& polygon,
                  const decimal& p);

// The extents of nodes 1 to node_count (at most 72): from the first node, so
// that a map lying wholly beyond 32000 units still gets its own rectangle, or
// the empty rectangle 32000 / -32000 when there is no node.
void polygon_extents(const stored_polygon& polygon, area_record& extents);

}  // namespace kestran

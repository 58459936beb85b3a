// The database definition file, the database name followed by DBD: one
// sequential record of six numbers, the loaded count, the area count and the
// coordinate window of the map.
#pragma once

#include "core/decimal.h"
#include "db/record_file.h"
#include "db/settings.h"

namespace kestran {

// The most areas a map database may have.
inline constexpr int most_areas = 1000;

struct definition {
    decimal loaded_count;  // areas whose polygon has been stored
    decimal area_count;    // areas of the map
    decimal min_x;
    decimal max_x;
    decimal min_y;
    decimal max_y;
    decimal planned_count;  // area_count as last read from the file
};

// Opens the file (sequential, file number 1), reads the six values, closes
// it and sets planned_count to area_count. "OE" when missing, "EF" when it
// holds fewer than six items (the file is closed first).
void read_definition(record_files& files, const settings& names, definition& values);

// Writes the six values as one record: the file is created when its size is
// 0 and opened otherwise, so a longer file keeps its length and the end-of-
// file byte after the record marks its end. The file is closed on failure.
void write_definition(record_files& files, const settings& names, const definition& values);

// The bytes write_definition reaches, as they stand (see keep_bytes), to be
// put back should a change fail.
kept_bytes keep_definition(record_files& files, const settings& names);

}  // namespace kestran

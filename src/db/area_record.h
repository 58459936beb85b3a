// The area status record and its writer, apart from the reader's screen
// prompts, so that layers without a console (GIS exchange) can use them.
// Record 1 of the area status file is the title record (the polygon base
// name and the title flag, carried in area_name and done_flag); record k + 1
// is the status record of area k. Records are 70 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "core/error.h"
#include "db/record_file.h"
#include "db/settings.h"

namespace kestran {

inline constexpr int area_record_length = 70;
// A status record's name, as the record holds it at most.
inline constexpr std::size_t longest_area_name = 25;
// The name of an area added later (its extents the map rectangle).
inline constexpr std::string_view added_area_name = "LATER ADDED AREA";

// A name a status record can hold: the record keeps it between double
// quotes, so a double quote inside would end it early and garble the done
// flag and extents written after it.
bool storable_area_name(std::string_view name);

struct area_record {
    std::string area_name;
    std::string done_flag;  // "0" or "1"; readers take its numeric value
    decimal area_min_x;
    decimal area_max_x;
    decimal area_min_y;
    decimal area_max_y;
};

// Whether an area's status record (k of 1 or more: all six fields) fits its
// 70 bytes: the name and the four number texts take at most 58 characters
// with a one-character done flag.
bool area_record_fits(const area_record& record);

// Writes record k + 1 (k rounded; 0 is the title record, which receives only
// the name and the flag). A failure closes the file and is thrown, the record
// keeping its previous bytes; nothing is shown (a caller that goes on keeps
// it as the last error trapped).
void write_area_record(record_files& files, const settings& names, const area_record& record, const decimal& k);

// The bytes write_area_record of record k + 1 reaches, as they stand (see
// keep_bytes), to be put back should a change fail.
kept_bytes keep_area_record(record_files& files, const settings& names, const decimal& k);

}  // namespace kestran

// The area variable data file, the database name followed by INF:
// fixed-length records of 27 bytes. Record 1 holds the variable count; the
// block of variable k starts at (planned_count + 1) x (k - 1) + 2 with the
// variable's name, and its value for area j is the record j after that.
// This program reads no variable records; it tests whether the file exists
// and whether variable data has been added, because changing the number of
// areas moves every block after the first.
#pragma once

#include "core/decimal.h"
#include "db/record_file.h"
#include "db/settings.h"

namespace kestran {

inline constexpr int variable_record_length = 27;

// Record of variable k's name.
long long variable_block_start(const decimal& planned_count, long long k);
// Record of variable k's value for area j.
long long variable_value_record(const decimal& planned_count, long long k, long long j);

// The file opens as a sequential file on file number 1 (closed at once).
bool variable_file_exists(record_files& files, const settings& names);
// Its size is 128 kilobytes or more: variable data has been added.
bool variable_data_added(record_files& files, const settings& names);

}  // namespace kestran

// The area status file, the database name followed by REC: fixed-length
// records of 70 bytes on file number 1. Record 1 is the title record (the
// polygon base name and the title flag, carried in area_name and done_flag);
// record k + 1 is the status record of area k.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/error.h"
#include "core/operator_console.h"
#include "db/area_record.h"
#include "db/record_file.h"
#include "db/settings.h"

namespace kestran {

// Reads record k + 1 (k rounded; for k = 0 only the name and the flag). A
// missing or empty file prints "SORRY THE STATUS RECORDS ARE NOT AVAILABLE"
// on the device line output goes to, prompts "PRESS RETURN TO CONTINUE" on
// the screen and fails with "CU" (location 0x0404). A record beyond the last
// fails with "EF" after the file is closed.
void read_area_record(record_files& files, operator_console& con, const settings& names, area_record& record,
                      const decimal& k);

// An area found by its name: its number and its name as stored.
struct named_area {
    decimal number;
    std::string name;
};

// The areas 1 to `area_count` whose stored names start with `text` (blanks
// around it aside), letter case aside (a to z), in number order; none for
// a text of blanks. The status file stays open for the pass.
std::vector<named_area> areas_named(record_files& files, operator_console& con, const settings& names,
                                    const decimal& area_count, std::string_view text);

}  // namespace kestran

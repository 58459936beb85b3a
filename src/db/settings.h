// The settings file QUORIL: one record of six string items, shared by the
// programs of the suite and only read by this one.
#pragma once

#include <string>
#include <string_view>

#include "db/record_file.h"

namespace kestran {

inline constexpr std::string_view settings_file_name = "QUORIL";

struct settings {
    std::string database_name;     // "D:XXXXXXX.": each database file name is it plus a suffix
    std::string reserved_setting;  // not interpreted here
    std::string secondary_device;  // device number texts, as stored ("02")
    std::string primary_device;
    std::string printer_heading;  // heads every printed listing
    std::string editor_device;
};

// Opens QUORIL as sequential file number 1 on the current drive, reads the
// six items in order into the settings and closes it. A missing file fails
// with "OE"; fewer than six items with "EF" after the file is closed (the
// items read before stay set).
void read_settings(record_files& files, settings& values);

// The name of one file of the active database: the database name followed by
// its suffix (DBD, REC, GEO, INF). A database name without a name part (empty,
// or a drive alone, as when no settings could be read) names no database:
// it fails with "IF" (location 0x0401) rather than reach a file named after
// the suffix alone.
std::string database_file_name(const settings& values, std::string_view suffix);

}  // namespace kestran

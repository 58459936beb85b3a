// The settings file QUORIL: one record of six string items, shared by the
// programs of the suite and only read by this one.
#pragma once

#include <string>

#include "db/record_file.h"

namespace kestran {

struct settings {
    std::string database_name;     // "D:XXXXXXX.": each database file name is it plus a suffix
    std::string reserved_setting;  // not interpreted here
    std::string secondary_device;  // device number texts, as stored ("02")
    std::string primary_device;
    std::string printer_heading;   // heads every printed listing
    std::string editor_device;
};

// Opens QUORIL as sequential file number 1 on the current drive, reads the
// six items in order into the settings and closes it. A missing file fails
// with "OE"; fewer than six items with "EF" after the file is closed (the
// items read before stay set).
void read_settings(record_files& files, settings& values);

}  // namespace kestran

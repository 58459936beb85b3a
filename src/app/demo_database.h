// The bundled demonstration workspace: a settings file, a device list and a
// small complete map database of a valley, made with the program's own file
// writers so that its bytes are exactly what the program itself would store.
#pragma once

#include <string_view>

#include "db/record_file.h"
#include "db/settings.h"

namespace kestran {

// Writes QUORIL, ASSIGN.SYS and the VALLEY. database into the current folder.
void write_demo_workspace(record_files& files);

// Settings naming `database_name` with the devices of the bundled list: the
// editor draws in the terminal (01), the output device list offers the SVG
// file (02) first and the PDF page (04) second.
settings bundled_settings(std::string database_name, std::string printer_heading);

// Writes QUORIL anew in the current folder with the six settings.
void write_settings_file(record_files& files, const settings& values);

}  // namespace kestran

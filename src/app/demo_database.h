// The bundled demonstration workspace: a settings file, a device list and a
// small complete map database of a valley, made with the program's own file
// writers so that its bytes are exactly what the program itself would store.
#pragma once

#include <string_view>

#include "db/record_file.h"

namespace kestran {

// Writes QUORIL, ASSIGN.SYS and the VALLEY. database into the current folder.
void write_demo_workspace(record_files& files);

// The device list of the demonstration workspace.
std::string_view demo_device_list();

}  // namespace kestran

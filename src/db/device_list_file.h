// The device list ASSIGN.SYS: the graphics output devices of the
// installation, three lines each (number, driver, description), read by the
// device selection. A new workspace gets the list bundled with the program:
// the terminal (01) and the SVG, PNG and PDF file devices (02, 03, 04).
#pragma once

#include <string>
#include <string_view>

#include "db/disk.h"

namespace kestran {

inline constexpr std::string_view device_list_name = "ASSIGN.SYS";

// The bytes of the bundled device list.
std::string_view bundled_device_list();

// Writes the bundled device list as a new file at `path` on `storage` (in a
// command's own temporary folder, moved into place from there): made, its
// bytes written in one call and closed; false when any of those is refused.
bool write_new_device_list(disk& storage, const std::string& path);

}  // namespace kestran

// The device list ASSIGN.SYS: the graphics output devices of the
// installation, three lines each (number, driver, description), read by the
// device selection. A new workspace gets the list bundled with the program:
// the terminal (01) and the SVG, PNG and PDF file devices (02, 03, 04).
#pragma once

#include <string>
#include <string_view>

namespace kestran {

inline constexpr std::string_view device_list_name = "ASSIGN.SYS";

// The bytes of the bundled device list.
std::string_view bundled_device_list();

// Writes the bundled device list as a new file at `path`; false when a file
// stands there already or its bytes could not all be written.
bool write_new_device_list(const std::string& path);

}  // namespace kestran

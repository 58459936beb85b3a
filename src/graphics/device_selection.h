// Output device selection: the installed device list ASSIGN.SYS, the names
// of the three settings devices found in it, the screen on which the
// operator chooses the active device, and the driver each device number
// draws with.
//
// ASSIGN.SYS is read item by item. A device entry is three consecutive
// items: the number item (its first two characters have a nonzero value; the
// device number is the value of its first three), the driver item (SCREEN,
// SVG, PNG or PDF, a file driver optionally with "=" and a file name
// pattern), and the description item (the name is its characters 9 to 43).
// Any other items may stand between entries.
#pragma once

#include <string_view>

#include "console/console.h"
#include "db/device_list_file.h"
#include "db/record_file.h"
#include "db/settings.h"
#include "graphics/device.h"
#include "graphics/drivers.h"

namespace kestran {

// Fills primary_device_name, secondary_device_name and editor_device_name
// from the entries whose numbers match the settings; a setting not found
// keeps its earlier name. The other entries go to other_devices, for the
// selection screen to list below the three. A missing ASSIGN.SYS fails
// with "OE".
void read_device_list(graphics_state& gs, record_files& files, const settings& s);

// The selection screen: lists the three settings devices and sets
// active_device to the number typed (its first two characters, 1 or more),
// or leaves it unchanged on "Q". An empty or zero primary_device becomes
// "01" once an answer other than "Q" is given.
void select_output_device(graphics_state& gs, console& con, record_files& files, const colour_scheme& scheme,
                          settings& s);

// The driver the last entry of the device number names; SCREEN when no
// entry of that number names a driver installed here or ASSIGN.SYS is
// missing. Reads on a file number of its own, closed again.
driver_choice find_device_driver(record_files& files, int device_number);

}  // namespace kestran

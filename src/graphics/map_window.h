// Opening and closing the map device around a drawing.
#pragma once

#include "console/console.h"
#include "graphics/device.h"

namespace kestran {

class record_files;

// Opens the editor's active device.
void open_map_device(graphics_state& gs, console& con, record_files& files);
// Unit window and viewport, one key (the drawing stays until it is pressed),
// then the device is closed. Fails when no device is open.
void close_map_device(graphics_state& gs, console& con);

}  // namespace kestran

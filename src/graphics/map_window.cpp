#include "graphics/map_window.h"

#include "console/keyboard.h"

namespace kestran {

void open_map_device(graphics_state& gs, console& con, record_files& files) {
    open_device(gs, con, files, gs.active_device);
}

void close_map_device(graphics_state& gs, console& con) {
    set_window(gs, 0, 1, 0, 1);
    set_viewport(gs, 0, 1, 0, 1);
    read_key(con);
    close_device(gs);
}

}  // namespace kestran

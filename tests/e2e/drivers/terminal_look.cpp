// A drawing in a real terminal, for the end-to-end look under tmux
// (tests/e2e/test_graphics_terminal.sh runs it): it draws, waits for a key,
// closes the device and waits for one more key on the text screen.
#include <array>
#include <cstdio>
#include <exception>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "console/terminal.h"
#include "graphics/device.h"
#include "graphics/drivers.h"
#include "support/values.h"

namespace kestran {
namespace {

void draw_and_wait(console& con) {
    clear_screen(con);
    set_cursor(con, 10, 30);
    write_attr(con, "TEXT SCREEN", 0x17);
    home_cursor(con);

    graphics_state gs;
    open_device_with(gs, con, make_screen_driver(con), 1);
    const std::array<decimal, 2> xs{d("0"), d("1")};
    const std::array<decimal, 2> ys{d("0.25"), d("0.25")};
    draw_polyline(gs, xs, ys, 1);  // row 17, the bottom dots of every cell
    plot_point(gs, d("0"), d("0"));
    plot_point(gs, d("1"), d("1"));  // corner to corner
    set_colour(gs, 2);
    draw_text(gs, d("0.05"), d("0.9"), "DRAWING");  // row 2, column 4
    print_line(con, "CONSOLE LINE");
    read_key(con);
    close_device(gs);
    read_key(con);
}

}  // namespace
}  // namespace kestran

int main() {
    using namespace kestran;
    try {
        const auto backend = make_terminal_backend();
        console con;
        con.backend = backend.get();
        draw_and_wait(con);
        backend->restore();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "terminal_look: %s\n", error.what());
        return 1;
    }
    return 0;
}

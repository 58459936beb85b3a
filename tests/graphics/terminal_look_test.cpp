// A drawing in a real terminal, for the end-to-end look under tmux
// (tests/e2e/test_graphics_terminal.sh runs it with KESTRAN_TERMINAL_LOOK set;
// without it the test is skipped). It draws, waits for a key, closes the
// device and waits for one more key on the text screen.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "console/terminal.h"
#include "graphics/device.h"
#include "graphics/drivers.h"

namespace kestran {
namespace {

decimal d(std::string_view text) { return decimal::parse(text); }

TEST(terminal_look, drawing_in_a_real_terminal) {
    if (std::getenv("KESTRAN_TERMINAL_LOOK") == nullptr) GTEST_SKIP() << "needs a terminal under tmux";
    const auto backend = make_terminal_backend();
    console con;
    con.backend = backend.get();
    clear_screen(con);
    set_cursor(con, 10, 30);
    write_attr(con, "TEXT SCREEN", 0x17);
    home_cursor(con);

    graphics_state gs;
    open_device_with(gs, con, make_screen_driver(con), 1);
    const std::array<decimal, 2> xs{d("0"), d("1")};
    const std::array<decimal, 2> ys{d("0.25"), d("0.25")};
    draw_polyline(gs, xs, ys, 1);          // row 17, the bottom dots of every cell
    plot_point(gs, d("0"), d("0"));
    plot_point(gs, d("1"), d("1"));        // corner to corner
    set_colour(gs, 2);
    draw_text(gs, d("0.05"), d("0.9"), "DRAWING");  // row 2, column 4
    print_line(con, "CONSOLE LINE");
    read_key(con);
    close_device(gs);
    read_key(con);
    backend->restore();
}

}  // namespace
}  // namespace kestran

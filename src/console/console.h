// Room console (src/console): the screen, keys, printed output and the
// terminal; it uses core only.
//
// The console: the emulated screen with its cursor, the backend that shows it
// and reads keys, the printer, and the state of printed output (which device
// line output goes to, the column counters). Every screen procedure takes the
// console by reference; there are no globals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/overlay.h"
#include "console/printer.h"
#include "console/video.h"
#include "core/operator_console.h"

namespace kestran {

// The colour scheme, set at every program start and changed only by the F1
// toggle of the menu selector. Only the low eight bits reach the screen.
struct colour_scheme {
    static constexpr int plain_attr = 263;  // 0x07 grey on black
    int normal_attr = 279;                  // 0x17 grey on blue
    int highlight_attr = 369;               // 0x71 blue on grey
    int colour_toggle_count = 1;
};

struct console final : operator_console {
    void show_line(std::string_view text) override;
    std::string prompt_on_screen(std::string_view prompt) override;

    video_screen screen;
    console_backend* backend = nullptr;
    printer_port* printer = nullptr;
    // Line output goes to the printer while this is set.
    bool printer_selected = false;
    // 1-based column counters of sequential output, one per device.
    int screen_column = 1;
    int printer_column = 1;
    // The printer line being built: it goes out in one write when it ends.
    std::string printer_line;
    // The horizontal rule built by the last draw_frame.
    std::string frame_rule;
    // Set while a graphics device draws over the text screen.
    std::optional<overlay> graphics;
};

// Thrown when the operator breaks a line prompt with Ctrl-C: the program
// closes its files, restores the terminal and ends with status 130.
struct break_request {};
// Thrown when the backend can never deliver another key (scripted keys used
// up in tests, or the terminal hung up): the program ends.
struct input_ended {};

}  // namespace kestran

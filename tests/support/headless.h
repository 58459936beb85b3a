// The headless console for tests: keys come from a script, the screen, the
// graphics overlay and the bell are there to be read. Everything else is the
// code the real terminal runs.
#pragma once

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/printer.h"

namespace kestran {

// The printer for tests: keeps every byte and counts the writes; with
// `failing_write` set, that write (1 for the first) and every later one fail
// with "PF" as a broken printer would.
class captured_printer : public printer_port {
public:
    void write(std::string_view bytes) override;
    void close() override { ++jobs_ended; }
    const std::string& bytes() const { return bytes_; }
    void clear() {
        bytes_.clear();
        writes = 0;
        jobs_ended = 0;
    }
    int writes = 0;
    int failing_write = 0;
    int jobs_ended = 0;  // print jobs ended by close()
private:
    std::string bytes_;
};

class headless_backend : public console_backend {
public:
    // Queue typed characters (code page 437 bytes) and extended keys.
    void type(std::string_view characters);
    void press(int scan_code);  // an extended key
    void press_break();         // Ctrl-C
    key_event wait_key(const video_screen& screen, const overlay* graphics) override;
    void flush(const video_screen& screen, const overlay* graphics) override;
    // A scripted Ctrl-C next in line breaks the wait at once; otherwise the
    // descriptor is really waited for.
    wait_outcome wait_ready(const video_screen& screen, const overlay* graphics, int fd, short events,
                            int timeout_ms) override;
    void bell() override { ++bells; }
    void restore() override { restored = true; }
    bool keys_left() const { return !keys_.empty(); }

    int bells = 0;
    int waits = 0;
    // With keep_screens set, the screen as the operator saw it at each key
    // wait and each showing without a wait, in order.
    bool keep_screens = false;
    std::vector<video_screen> screens;
    bool restored = false;
    // The overlay as last shown, for tests that read a drawing.
    std::optional<overlay> last_overlay;
    // The screen as shown by the last wait_ready, and how many there were.
    std::optional<video_screen> screen_at_wait;
    int ready_waits = 0;

private:
    std::deque<key_event> keys_;
};

// Text of one row of a screen (code page 437 bytes, 80 characters).
std::string screen_row(const video_screen& screen, int row);

// A console wired to a headless backend and a captured printer.
struct headless_console {
    headless_backend keys;
    captured_printer printed;
    console con;
    headless_console() {
        con.backend = &keys;
        con.printer = &printed;
    }
    headless_console(const headless_console&) = delete;
    headless_console& operator=(const headless_console&) = delete;

    // Text of one row (code page 437 bytes, 80 characters).
    std::string row_text(int row) const { return screen_row(con.screen, row); }
    // Attribute of one cell.
    int attribute(int row, int column) const { return con.screen.at(row, column).attribute; }
};

}  // namespace kestran

/*
 * Plays a scripted queue of keys to the console and records what would have been shown.
 * Characters, extended keys and breaks share one queue, so they arrive in the order they were
 * scripted. wait_key takes from its front, while wait_ready takes nothing but a break that is next
 * in line and leaves other keys for wait_key.
 */
#include "support/headless.h"

#include "core/error.h"

namespace kestran {

void headless_backend::type(std::string_view characters) {
    for (const char c : characters) {
        keys_.push_back({key_event::kind::character, static_cast<std::uint8_t>(c)});
    }
}

void headless_backend::press(int scan_code) {
    keys_.push_back({key_event::kind::extended, static_cast<std::uint8_t>(scan_code)});
}

void headless_backend::press_break() { keys_.push_back({key_event::kind::interrupt, 3}); }

key_event headless_backend::wait_key(const video_screen& screen, const overlay* graphics) {
    if (graphics != nullptr) last_overlay = *graphics;
    if (keep_screens) screens.push_back(screen);
    ++waits;
    // A script that runs out gives end of input rather than blocking, so a test cannot hang here.
    if (keys_.empty()) return {key_event::kind::end_of_input, 0};
    const key_event event = keys_.front();
    keys_.pop_front();
    return event;
}

wait_outcome headless_backend::wait_ready(const video_screen& screen, const overlay* graphics, int fd, short events,
                                          int timeout_ms) {
    ++ready_waits;
    // Kept before the break is looked for, so an interrupted wait leaves its screen too.
    screen_at_wait = screen;
    if (!keys_.empty() && keys_.front().type == key_event::kind::interrupt) {
        keys_.pop_front();
        return wait_outcome::interrupted;
    }
    return console_backend::wait_ready(screen, graphics, fd, events, timeout_ms);
}

void captured_printer::write(std::string_view bytes) {
    ++writes;
    // The count has already gone up, so the first write is number 1, and a failing_write of 0
    // leaves the fault off.
    if (failing_write > 0 && writes >= failing_write) fail(codes::printer_fault, 0x02FF);
    bytes_.append(bytes);
}

void headless_backend::flush(const video_screen& screen, const overlay* graphics) {
    if (graphics != nullptr) last_overlay = *graphics;
    if (keep_screens) screens.push_back(screen);
}

std::string screen_row(const video_screen& screen, int row) {
    std::string text;
    for (const video_cell& cell : screen.cells[static_cast<std::size_t>(row)]) {
        text.push_back(static_cast<char>(cell.character));
    }
    return text;
}

}  // namespace kestran

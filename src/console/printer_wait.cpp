/*
 * Carries a printer wait over to the console backend, lending the bottom text row to the note
 * meanwhile, and falls back to plain polling, with no note and no cancelling, when the console has
 * no backend.
 */
#include "console/printer_wait.h"

#include <algorithm>

namespace kestran {

namespace {

constexpr int note_row = screen_rows - 1;
constexpr std::uint8_t note_attribute = 0x70;

}  // namespace

printer_waiter::outcome console_printer_waiter::wait(int fd, short events, int timeout_ms, std::string_view note) {
    if (con_.backend == nullptr) return plain_printer_waiter().wait(fd, events, timeout_ms, note);
    video_screen& screen = con_.screen;
    // The whole row is copied, since a note may cover up to all its columns.
    const auto saved = screen.cells[note_row];
    if (!note.empty()) {
        const std::size_t shown = std::min<std::size_t>(note.size(), screen_columns);
        for (std::size_t i = 0; i < shown; ++i) {
            screen.cells[note_row][i] = {static_cast<std::uint8_t>(note[i]), note_attribute};
        }
        screen.changed = true;
    }
    const overlay* graphics = con_.graphics ? &*con_.graphics : nullptr;
    const wait_outcome got = con_.backend->wait_ready(screen, graphics, fd, events, timeout_ms);
    if (!note.empty()) {
        screen.cells[note_row] = saved;
        screen.changed = true;
    }
    switch (got) {
    case wait_outcome::ready: return outcome::ready;
    case wait_outcome::timed_out: return outcome::timed_out;
    // Both count as cancelled: the printer gives the job up either way.
    case wait_outcome::interrupted:
    case wait_outcome::ending: break;
    }
    return outcome::cancelled;
}

}  // namespace kestran

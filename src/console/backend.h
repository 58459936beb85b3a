// The console backend seam: what the terminal (or the headless test console)
// does for the emulated screen. It shows the screen, delivers keys as the DOS
// console would (ordinary characters, or extended keys as their scan codes),
// rings the bell, and hands the terminal back when the program ends or chains.
#pragma once

#include <cstdint>

#include "console/overlay.h"
#include "console/video.h"

namespace kestran {

struct key_event {
    enum class kind : std::uint8_t {
        character,     // code is the code page 437 character (Enter 13, Esc 27, Backspace 8)
        extended,      // code is the scan code (F1 59, up 72, down 80, ...)
        interrupt,     // Ctrl-C: a break
        end_of_input,  // no more keys will ever come (scripted keys used up, terminal gone)
    };
    kind type = kind::character;
    std::uint8_t code = 0;
};

// How a wait for something other than a key ended.
enum class wait_outcome : std::uint8_t {
    ready,        // the descriptor is ready
    timed_out,    // the time ran out first
    interrupted,  // the operator typed Ctrl-C
    ending,       // a signal asks the program to end (it ends at its next key wait)
};

class console_backend {
public:
    virtual ~console_backend() = default;
    // Shows the screen (or the graphics overlay when one is set) and waits for
    // one key. Only what changed since the last showing is sent.
    virtual key_event wait_key(const video_screen& screen, const overlay* graphics) = 0;
    // Shows the screen now without waiting (before the program ends or chains).
    virtual void flush(const video_screen& screen, const overlay* graphics) = 0;
    // Shows the screen and waits until `fd` is ready for the poll(2) `events`
    // (a negative fd: only for the time) or `timeout_ms` have passed
    // (negative: no limit), with the operator's break still live. Keys other
    // than Ctrl-C typed meanwhile are delivered by the next wait_key.
    virtual wait_outcome wait_ready(const video_screen& screen, const overlay* graphics, int fd, short events,
                                    int timeout_ms);
    virtual void bell() = 0;
    // Acts on a signal that asked the program to end since the last wait, as
    // the next wait would: the terminal is given back and the program ends.
    // Long work that shows nothing calls it between two of its steps.
    virtual void act_on_ending_signal() {}
    // Gives the terminal back exactly as it was found; safe to call twice.
    virtual void restore() = 0;
    // Size of the drawing grid for a graphics overlay, in character cells.
    virtual int overlay_rows() const { return screen_rows; }
    virtual int overlay_columns() const { return screen_columns; }
};

}  // namespace kestran

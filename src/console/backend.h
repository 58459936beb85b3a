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

class console_backend {
public:
    virtual ~console_backend() = default;
    // Shows the screen (or the graphics overlay when one is set) and waits for
    // one key. Only what changed since the last showing is sent.
    virtual key_event wait_key(const video_screen& screen, const overlay* graphics) = 0;
    // Shows the screen now without waiting (before the program ends or chains).
    virtual void flush(const video_screen& screen, const overlay* graphics) = 0;
    virtual void bell() = 0;
    // Gives the terminal back exactly as it was found; safe to call twice.
    virtual void restore() = 0;
    // Size of the drawing grid for a graphics overlay, in character cells.
    virtual int overlay_rows() const { return screen_rows; }
    virtual int overlay_columns() const { return screen_columns; }
};

}  // namespace kestran

// The real console backend: the emulated 80 x 25 PC screen shown in a Linux
// terminal through ncursesw, keys read from the terminal and turned into the
// codes the DOS keyboard gave (characters, or scan codes for extended keys).
// Every byte reaches the terminal as a code page 437 glyph, never as a control
// sequence. The terminal is handed back as it was found on every way out:
// restore(), destruction, exit(), SIGINT, SIGTERM, SIGHUP, crashes and every
// other signal that would end the program.
#pragma once

#include <memory>

#include "console/backend.h"
#include "console/colours.h"
#include "console/key_decoder.h"

namespace kestran {

// Where the terminal is reached. The defaults are the controlling terminal
// of the program; tests may pass a pseudo-terminal and leave signals alone.
struct terminal_options {
    int input_fd = 0;
    int output_fd = 1;
    bool handle_signals = true;
};

class terminal_backend final : public console_backend {
public:
    ~terminal_backend() override;  // restores the terminal
    terminal_backend(const terminal_backend&) = delete;
    terminal_backend& operator=(const terminal_backend&) = delete;

    key_event wait_key(const video_screen& screen, const overlay* graphics) override;
    void flush(const video_screen& screen, const overlay* graphics) override;
    wait_outcome wait_ready(const video_screen& screen, const overlay* graphics, int fd, short events,
                            int timeout_ms) override;
    void bell() override;
    void act_on_ending_signal() override;
    void restore() override;
    // A drawing takes the whole window: on a terminal of 24 rows one row
    // less, so that its console line stays in sight.
    int overlay_rows() const override;
    int overlay_columns() const override;

    colour_mode colours() const;
    bool utf8() const;

    struct state;

private:
    friend std::unique_ptr<terminal_backend> make_terminal_backend(const terminal_options& options);
    explicit terminal_backend(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;
};

// Takes over the terminal: raw mode (Ctrl-C arrives as a key), the alternate
// screen, colours. Throws std::runtime_error with a message for the operator
// when the program is not connected to a terminal, the terminal type is not
// known, the terminal cannot move its cursor to any cell (TERM=dumb, a
// printing terminal), or a terminal backend is already active; the terminal
// is then left as it was. Only one may exist at a time.
std::unique_ptr<terminal_backend> make_terminal_backend(const terminal_options& options = {});

}  // namespace kestran

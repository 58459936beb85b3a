// An 80 x 25 pseudo-terminal for the real terminal backend: the backend runs
// on its terminal side, the test reads what was sent and types keys on the
// other side. While it lives, TERM and LC_ALL are those of a UTF-8 xterm.
#pragma once

#include <string>
#include <string_view>

namespace kestran {

class pseudo_terminal {
public:
    pseudo_terminal();  // std::runtime_error when no pseudo-terminal opens
    ~pseudo_terminal();
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    // The terminal side, for the backend's input and output.
    int terminal() const { return slave_; }
    // Everything sent to the terminal so far and not read yet.
    std::string drain();
    // Types the bytes; false when the terminal did not take them all.
    bool type(std::string_view bytes);
    // The other side closes, as a terminal hanging up.
    void hang_up();

private:
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace kestran

// The signals that ask a command to end (Ctrl-C, a hang-up, kill's SIGTERM,
// Ctrl-\) held back while files are written under temporary names and moved
// into place: a signal arriving then takes effect once the command has
// finished or removed what it wrote, so it never leaves a database of mixed
// old and new files or a temporary folder behind. SIGKILL cannot be held.
#pragma once

#include <csignal>

namespace kestran::gis {

class held_signals {
public:
    held_signals();
    // Restores the signal mask; a signal that came meanwhile acts now.
    ~held_signals();
    held_signals(const held_signals&) = delete;
    held_signals& operator=(const held_signals&) = delete;

private:
    sigset_t previous_{};
    bool held_ = false;
};

}  // namespace kestran::gis

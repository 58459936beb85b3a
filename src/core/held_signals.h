// Signals held back for as long as a held_signals lives: one that arrives
// meanwhile waits, and acts once the hold ends, so that work which must not
// be cut in the middle (giving the terminal back, moving a database's new
// files into place) is done whole first. SIGKILL and SIGSTOP cannot be held.
#pragma once

#include <array>
#include <csignal>
#include <span>

namespace kestran {

// The signals that ask a command to end: Ctrl-C, kill's SIGTERM, a hang-up
// and Ctrl-\.
inline constexpr std::array<int, 4> ending_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class held_signals {
public:
    explicit held_signals(std::span<const int> signals);
    // Restores the signal mask; a signal that came meanwhile acts now.
    ~held_signals();
    // Whether one of the held signals has come and waits: work that holds
    // them for long stops at the next point where it can, and ends.
    bool pending() const;
    held_signals(const held_signals&) = delete;
    held_signals& operator=(const held_signals&) = delete;

private:
    sigset_t held_set_{};
    sigset_t previous_{};
    bool held_ = false;
};

}  // namespace kestran

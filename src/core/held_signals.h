// Signals held back for as long as a held_signals lives: one that arrives
// meanwhile waits, and acts once the hold ends, so that work which must not
// be cut in the middle (giving the terminal back, moving a database's new
// files into place, the writes of one area) is done whole first. SIGKILL and
// SIGSTOP cannot be held.
//
// A signal whose handler cooperates (it first asks signal_held_now, and the
// code that installed it said so with set_cooperating_handler) is held
// without a system call: its handler notes it and returns, and the end of
// the hold raises it again, for the handler to act on. Any other signal is
// held by the signal mask.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <span>

namespace kestran {

// The signals that ask a command to end: Ctrl-C, kill's SIGTERM, a hang-up
// and Ctrl-\.
inline constexpr std::array<int, 4> ending_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// For a signal handler, first thing: true when `sig` is held now, in which
// case it has been noted for the end of the hold and the handler returns.
// Async-signal-safe.
bool signal_held_now(int sig);

// Whether the handler installed for `sig` asks signal_held_now first; said
// by the code that installs it (and again, false, when it goes).
void set_cooperating_handler(int sig, bool cooperating);

class held_signals {
public:
    explicit held_signals(std::span<const int> signals);
    // Ends the hold: a signal that came meanwhile acts now.
    ~held_signals();
    // Whether one of the held signals has come and waits: work that holds
    // them for long stops at the next point where it can, and ends.
    bool pending() const;
    held_signals(const held_signals&) = delete;
    held_signals& operator=(const held_signals&) = delete;

private:
    std::uint32_t noted_here_ = 0;  // held by noting, one bit per signal
    sigset_t held_set_{};           // held by the mask
    sigset_t previous_{};
    bool masked_ = false;
};

}  // namespace kestran

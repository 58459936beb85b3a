// Signals while the terminal is ours. A signal that ends the program (SIGINT,
// SIGTERM, SIGHUP) is noted and acted on at the next safe point, where the
// terminal is given back and the program ends with 128 + the signal; asked
// twice before that point, the handler gives the terminal back and leaves at
// once. A crash, and every other signal that would end the program unless
// someone already catches it, gives the terminal back and then takes its own
// action. A window size change is noted for the screen to take. The handlers
// write only bytes prepared in advance and put the terminal modes back with
// async-signal-safe calls. They cooperate with held_signals: a signal held
// is noted and acts when the hold ends, with no system call for the hold.
#pragma once

#include <termios.h>

#include <array>
#include <csignal>
#include <string_view>

namespace kestran {

// What the handlers need to give the terminal back, prepared when the
// terminal is taken over.
struct emergency_reset {
    int tty_fd = -1;                 // where the modes are put back
    int output_fd = -1;              // where the reset bytes go
    int wake_fd = -1;                // written to after a signal, to end a wait
    const termios* modes = nullptr;  // the modes found, when they could be read
    std::string_view bytes;          // attributes off, cursor shown, normal screen
};

// Claims the terminal for this process; false when it is already claimed.
bool claim_terminal();
void release_terminal();

// Arms the emergency restore; from here on the handlers give the terminal
// back. Bytes beyond the first 512 are left out.
void arm_emergency_restore(const emergency_reset& reset);
// The terminal has been given back in the ordinary way: the handlers leave it.
void disarm_emergency_restore();

// A terminating signal noted and not yet acted on, or 0.
int pending_signal();
// True once the window size changed since the last call to take_resize.
bool resize_noted();
void take_resize();

// Our SIGWINCH handler for as long as this lives; the one found before comes
// back afterwards. It goes in before ncurses starts, so that ncurses leaves
// the signal to us.
class window_change_handling {
public:
    window_change_handling();
    ~window_change_handling() { reset(); }
    window_change_handling(const window_change_handling&) = delete;
    window_change_handling& operator=(const window_change_handling&) = delete;
    void reset();

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

// The terminating, crash and other fatal signal handlers for as long as this
// lives, and once per process an exit hook that gives the terminal back.
class fatal_signal_handling {
public:
    fatal_signal_handling();
    ~fatal_signal_handling() { reset(); }
    fatal_signal_handling(const fatal_signal_handling&) = delete;
    fatal_signal_handling& operator=(const fatal_signal_handling&) = delete;
    void reset();

    static constexpr std::array<int, 3> terminating = {SIGINT, SIGTERM, SIGHUP};
    static constexpr std::array<int, 5> crashes = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
    // The other signals that end the program when nobody catches them. One
    // that is ignored or already caught (a profiler's) is left as it is.
    static constexpr std::array<int, 10> other_fatal = {SIGQUIT, SIGPIPE, SIGALRM,   SIGUSR1, SIGUSR2,
                                                        SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};

private:
    std::array<struct sigaction, terminating.size()> old_terminating_{};
    std::array<struct sigaction, crashes.size()> old_crashes_{};
    std::array<struct sigaction, other_fatal.size()> old_other_fatal_{};
    bool installed_ = false;
};

}  // namespace kestran

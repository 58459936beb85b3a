/*
 * Holds one process-wide record of how to give the terminal back, and the signal handlers that use
 * it. Arming fills the record; from then on a terminating signal is noted in it and a waiter woken
 * through a descriptor, while a crash restores the terminal on the spot and raises the signal
 * again. Ordinary code polls the notes for a pending signal or a resize. The active flag ties the
 * ways out together: whichever restores first clears it, and the others then do nothing.
 */
#include "console/terminal_signals.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/held_signals.h"

namespace kestran {
namespace {

// A handler receives no arguments, so this one record is reachable from the
// handlers; it holds only what was prepared when the terminal was taken over.
struct emergency_record {
    volatile std::sig_atomic_t active = 0;   // the terminal is ours
    volatile std::sig_atomic_t pending = 0;  // a terminating signal to act on
    volatile std::sig_atomic_t resized = 0;  // SIGWINCH seen
    bool in_use = false;
    bool exit_hook = false;
    int tty_fd = -1;
    int output_fd = -1;
    int wake_fd = -1;
    bool have_modes = false;
    termios modes{};
    std::array<char, 512> reset{};
    std::size_t reset_length = 0;
};

emergency_record& emergency() {
    // Nothing in the record needs destroying, so the exit hook can still use it.
    static emergency_record record;
    return record;
}

void wake_up() {
    const int fd = emergency().wake_fd;
    if (fd >= 0) {
        const char byte = 1;
        // A failed write loses just the wake-up: callers set their flag before coming here.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
}

// Writes the prepared reset bytes and puts the terminal modes back; only
// async-signal-safe calls.
void emergency_restore() {
    emergency_record& e = emergency();
    if (e.active == 0) return;
    // Cleared before the writing starts, so a crash halfway through does not start the reset
    // again.
    e.active = 0;
    std::size_t done = 0;
    // A short write resumes where it stopped: with 12 of 20 bytes out, the next call sends 8 from
    // offset 12. Any failure but EINTR gives up on the bytes, yet the modes below are still put
    // back.
    while (done < e.reset_length) {
        const ssize_t n = ::write(e.output_fd, e.reset.data() + done, e.reset_length - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    if (e.have_modes) ::tcsetattr(e.tty_fd, TCSANOW, &e.modes);
}

extern "C" void on_terminating_signal(int sig) {
    if (signal_held_now(sig)) return;
    emergency_record& e = emergency();
    const int saved_errno = errno;
    // Any second terminating signal counts: SIGTERM after SIGINT leaves with 128 + 15 = 143. _exit
    // skips the exit hook, so the restore has to come first.
    if (e.pending != 0) {
        // Asked again before the program reached a safe point: leave now.
        emergency_restore();
        ::_exit(128 + sig);
    }
    e.pending = sig;
    wake_up();
    errno = saved_errno;
}

struct sigaction action_of(void (*handler)(int), int flags);

extern "C" void on_crash_signal(int sig) {
    if (signal_held_now(sig)) {
        // A held signal (Ctrl-\ among them) waits for the end of the hold;
        // this handler, which went with the signal, stays for it.
        const int saved_errno = errno;
        // SA_RESETHAND put the default action back on entry; without this the next delivery would
        // end the program with the terminal still taken over.
        const struct sigaction again = action_of(on_crash_signal, SA_RESETHAND | SA_NODEFER);
        sigaction(sig, &again, nullptr);
        errno = saved_errno;
        return;
    }
    emergency_restore();
    // The handler was installed to reset itself: the signal now takes its
    // default action (core dump, abort status).
    ::raise(sig);
}

extern "C" void on_window_change(int) {
    const int saved_errno = errno;
    emergency().resized = 1;
    wake_up();
    errno = saved_errno;
}

extern "C" void restore_at_exit() { emergency_restore(); }

struct sigaction action_of(void (*handler)(int), int flags) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    action.sa_flags = flags;
    return action;
}

}  // namespace

bool claim_terminal() {
    emergency_record& e = emergency();
    if (e.in_use) return false;
    e.in_use = true;
    return true;
}

void release_terminal() { emergency().in_use = false; }

void arm_emergency_restore(const emergency_reset& reset) {
    emergency_record& e = emergency();
    // Off while the fields change, so a handler does not work from a half-filled record; switched
    // on again as the last step.
    e.active = 0;
    e.tty_fd = reset.tty_fd;
    e.output_fd = reset.output_fd;
    e.have_modes = reset.modes != nullptr;
    // Modes and bytes are copied, so the caller's need not outlive this call.
    if (reset.modes != nullptr) e.modes = *reset.modes;
    e.reset_length = std::min(reset.bytes.size(), e.reset.size());
    std::copy_n(reset.bytes.begin(), e.reset_length, e.reset.begin());
    e.pending = 0;
    e.resized = 0;
    e.wake_fd = reset.wake_fd;
    e.active = 1;
}

void disarm_emergency_restore() {
    emergency_record& e = emergency();
    e.active = 0;
    // From here a late signal no longer writes to a descriptor the caller may close.
    e.wake_fd = -1;
    e.pending = 0;
    e.resized = 0;
}

int pending_signal() { return emergency().pending; }
bool resize_noted() { return emergency().resized != 0; }
void take_resize() { emergency().resized = 0; }

window_change_handling::window_change_handling() {
    const struct sigaction action = action_of(on_window_change, SA_RESTART);
    // Unless this succeeded, previous_ holds nothing to put back and reset() does nothing.
    installed_ = sigaction(SIGWINCH, &action, &previous_) == 0;
}

void window_change_handling::reset() {
    if (!installed_) return;
    installed_ = false;
    sigaction(SIGWINCH, &previous_, nullptr);
}

fatal_signal_handling::fatal_signal_handling() {
    for (std::size_t i = 0; i < terminating.size(); ++i) {
        const struct sigaction action = action_of(on_terminating_signal, SA_RESTART);
        if (sigaction(terminating[i], &action, &old_terminating_[i]) == 0)
            set_cooperating_handler(terminating[i], true);
    }
    for (std::size_t i = 0; i < crashes.size(); ++i) {
        // SA_NODEFER keeps the signal unblocked inside its handler, so the raise there takes
        // effect at once.
        const struct sigaction action = action_of(on_crash_signal, SA_RESETHAND | SA_NODEFER);
        sigaction(crashes[i], &action, &old_crashes_[i]);
    }
    for (std::size_t i = 0; i < other_fatal.size(); ++i) {
        // With no new action given, this just reads the present one.
        sigaction(other_fatal[i], nullptr, &old_other_fatal_[i]);
        const bool by_default =
            (old_other_fatal_[i].sa_flags & SA_SIGINFO) == 0 && old_other_fatal_[i].sa_handler == SIG_DFL;
        if (!by_default) continue;
        const struct sigaction action = action_of(on_crash_signal, SA_RESETHAND | SA_NODEFER);
        if (sigaction(other_fatal[i], &action, nullptr) == 0) set_cooperating_handler(other_fatal[i], true);
    }
    emergency_record& e = emergency();
    // Remembered in the record, not the object, so a later object does not register the hook
    // twice; a failed attempt is retried.
    if (!e.exit_hook) e.exit_hook = std::atexit(restore_at_exit) == 0;
    installed_ = true;
}

void fatal_signal_handling::reset() {
    if (!installed_) return;
    installed_ = false;
    for (std::size_t i = 0; i < terminating.size(); ++i) {
        // Withdrawn before the old action returns, so the mark does not cover a handler that is
        // not ours.
        set_cooperating_handler(terminating[i], false);
        sigaction(terminating[i], &old_terminating_[i], nullptr);
    }
    for (std::size_t i = 0; i < crashes.size(); ++i) sigaction(crashes[i], &old_crashes_[i], nullptr);
    for (std::size_t i = 0; i < other_fatal.size(); ++i) {
        set_cooperating_handler(other_fatal[i], false);
        sigaction(other_fatal[i], &old_other_fatal_[i], nullptr);
    }
}

}  // namespace kestran

/*
 * Blocks a set of signals on construction and puts the earlier mask back on destruction, so nested
 * holds must end in reverse order.
 */
#include "core/held_signals.h"

namespace kestran {

held_signals::held_signals(std::span<const int> signals) {
    sigemptyset(&held_set_);
    for (const int s : signals) sigaddset(&held_set_, s);
    held_ = ::sigprocmask(SIG_BLOCK, &held_set_, &previous_) == 0;
}

bool held_signals::pending() const {
    sigset_t waiting;
    if (!held_ || ::sigpending(&waiting) != 0) return false;
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&held_set_, s) == 1 && sigismember(&waiting, s) == 1) return true;
    return false;
}

held_signals::~held_signals() {
    // After a failed block, previous_ holds no saved mask to restore.
    if (held_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kestran

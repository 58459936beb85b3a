#include "core/held_signals.h"

namespace kestran {

held_signals::held_signals(std::span<const int> signals) {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : signals) sigaddset(&held, s);
    held_ = ::sigprocmask(SIG_BLOCK, &held, &previous_) == 0;
}

held_signals::~held_signals() {
    if (held_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kestran

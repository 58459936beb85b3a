#include "core/held_signals.h"

#include <atomic>

namespace kestran {
namespace {

// Signals 1 to 31, one bit each: those whose handler cooperates, those
// noted while held, and how many holds hold each.
std::atomic<std::uint32_t> cooperating{0};
std::atomic<std::uint32_t> noted{0};
std::array<std::atomic<int>, 32> holds{};

static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler reads these");

constexpr std::uint32_t bit_of(int sig) { return sig > 0 && sig < 32 ? std::uint32_t{1} << sig : 0; }

}  // namespace

bool signal_held_now(int sig) {
    if (bit_of(sig) == 0 || holds[static_cast<std::size_t>(sig)].load() == 0) return false;
    noted.fetch_or(bit_of(sig));
    return true;
}

void set_cooperating_handler(int sig, bool on) {
    if (on) cooperating.fetch_or(bit_of(sig));
    else cooperating.fetch_and(~bit_of(sig));
}

held_signals::held_signals(std::span<const int> signals) {
    sigemptyset(&held_set_);
    bool any_masked = false;
    const std::uint32_t by_handler = cooperating.load();
    for (const int s : signals) {
        const std::uint32_t bit = bit_of(s);
        if ((by_handler & bit) != 0 && (noted_here_ & bit) == 0) {
            noted_here_ |= bit;
            holds[static_cast<std::size_t>(s)].fetch_add(1);
        } else if ((by_handler & bit) == 0) {
            sigaddset(&held_set_, s);
            any_masked = true;
        }
    }
    if (any_masked) masked_ = ::sigprocmask(SIG_BLOCK, &held_set_, &previous_) == 0;
}

bool held_signals::pending() const {
    if ((noted.load() & noted_here_) != 0) return true;
    sigset_t waiting;
    if (!masked_ || ::sigpending(&waiting) != 0) return false;
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&held_set_, s) == 1 && sigismember(&waiting, s) == 1) return true;
    return false;
}

held_signals::~held_signals() {
    for (int s = 1; s < 32; ++s) {
        if ((noted_here_ & bit_of(s)) == 0) continue;
        // A signal that comes from here on finds the hold ended and acts
        // at once; one noted before is raised again for its handler.
        if (holds[static_cast<std::size_t>(s)].fetch_sub(1) == 1 && (noted.fetch_and(~bit_of(s)) & bit_of(s)) != 0) {
            ::raise(s);
        }
    }
    if (masked_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kestran

// Held signals: one that comes meanwhile waits and is seen as pending, and
// acts the moment the hold ends (in a child, which it ends).
#include "core/held_signals.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestran {
namespace {

TEST(held_signals, a_signal_that_comes_waits_is_pending_and_acts_when_the_hold_ends) {
    int report[2] = {-1, -1};
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        {
            const held_signals hold(ending_signals);
            const bool none_yet = !hold.pending();
            ::raise(SIGTERM);
            const char seen = none_yet && hold.pending() ? 'y' : 'n';
            (void)::write(report[1], &seen, 1);
        }
        ::_exit(0);  // not reached: the signal acts when the hold ends
    }
    ::close(report[1]);
    char seen = 0;
    EXPECT_EQ(::read(report[0], &seen, 1), 1);
    ::close(report[0]);
    EXPECT_EQ(seen, 'y');
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// A handler that cooperates: held, it is noted without touching the signal
// mask and acts when the last hold ends.
volatile std::sig_atomic_t acted = 0;
extern "C" void cooperating_handler(int sig) {
    if (signal_held_now(sig)) return;
    acted = acted + 1;
}

bool masked(int sig) {
    sigset_t now;
    sigemptyset(&now);
    ::sigprocmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, sig) == 1;
}

TEST(held_signals, a_cooperating_handler_is_held_without_the_mask_and_acts_when_the_last_hold_ends) {
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = cooperating_handler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGTERM, &action, &before), 0);
    set_cooperating_handler(SIGTERM, true);
    acted = 0;
    {
        const held_signals outer(ending_signals);
        EXPECT_FALSE(masked(SIGTERM));
        EXPECT_TRUE(masked(SIGINT)) << "a signal without a cooperating handler is masked";
        {
            const held_signals inner(ending_signals);
            EXPECT_FALSE(inner.pending());
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            EXPECT_EQ(acted, 0);
            EXPECT_TRUE(inner.pending());
        }
        EXPECT_EQ(acted, 0) << "an outer hold still holds it";
        EXPECT_TRUE(outer.pending());
    }
    EXPECT_EQ(acted, 1) << "two signals held act once, as the mask would have them";
    ::raise(SIGTERM);
    EXPECT_EQ(acted, 2) << "not held: it acts at once";
    set_cooperating_handler(SIGTERM, false);
    ::sigaction(SIGTERM, &before, nullptr);
}

}  // namespace
}  // namespace kestran

// Held signals: one that comes meanwhile waits and is seen as pending, and
// acts the moment the hold ends (in a child, which it ends).
#include "core/held_signals.h"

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

}  // namespace
}  // namespace kestran

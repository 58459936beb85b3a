/*
 * Default descriptor wait for backends without their own: it shows the screen, then polls,
 * reporting only ready or timed_out.
 */
#include "console/backend.h"

#include <poll.h>

#include <cerrno>

namespace kestran {

wait_outcome console_backend::wait_ready(const video_screen& screen, const overlay* graphics, int fd, short events,
                                         int timeout_ms) {
    flush(screen, graphics);
    pollfd watched{fd, events, 0};
    int ready = -1;
    // A signal restarts the wait with the full timeout.
    do {
        ready = ::poll(&watched, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? wait_outcome::ready : wait_outcome::timed_out;
}

}  // namespace kestran

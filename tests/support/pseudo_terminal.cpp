/*
 * Opens a terminal pair and holds both descriptors: type writes to the master end and drain reads
 * from it, while the slave end stays open until destruction. hang_up closes the master alone and
 * sets it to -1, so the destructor can call it again without a second close.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kestran {

pseudo_terminal::pseudo_terminal() {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("no pseudo-terminal");
    // Makes the read in drain return -1 once pending output runs out, which ends its loop; a
    // blocking read would wait there.
    fcntl(master_, F_SETFL, O_NONBLOCK);
}

pseudo_terminal::~pseudo_terminal() {
    hang_up();
    ::close(slave_);
    unsetenv("LC_ALL");
}

std::string pseudo_terminal::drain() {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

bool pseudo_terminal::type(std::string_view bytes) {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void pseudo_terminal::hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

}  // namespace kestran

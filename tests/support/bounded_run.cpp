/*
 * Runs the function in a forked child that sends its text back through a pipe, while the parent
 * collects it until end of file and keeps it only if the child exited with status 0.
 */
#include "support/bounded_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>

namespace kestran {

std::optional<std::string> within_seconds(unsigned seconds, const std::function<std::string()>& run) {
    std::array<int, 2> channel{};
    if (::pipe(channel.data()) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(seconds);
        const std::string text = run();
        // A write may take only part of the text, so each round goes on from what was put.
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t put = ::write(channel[1], text.data() + done, text.size() - done);
            if (put <= 0) ::_exit(2);
            done += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    std::array<char, 4096> buffer{};
    // Reading comes before waitpid, since a child with more text than the pipe holds could not
    // finish otherwise.
    for (ssize_t got = 0; (got = ::read(channel[0], buffer.data(), buffer.size())) > 0;)
        text.append(buffer.data(), static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace kestran

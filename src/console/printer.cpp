// The list device of the system: a file, appended to, or a print command fed
// through a pipe. The device is opened with the first byte of a job and
// closed when the job ends, so that each listing is one print job.
//
// The descriptor is non-blocking: a FIFO without a reader is found at once
// instead of hanging the open, and a destination that stops taking bytes is
// waited on through the waiter, where the operator can cancel.
#include "console/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "core/error.h"

extern char** environ;

namespace kestran {
namespace {

constexpr std::uint16_t at_open = 0x0290;
constexpr std::uint16_t at_write = 0x0291;
constexpr std::uint16_t at_close = 0x0292;
constexpr std::uint16_t at_cancelled = 0x0293;

constexpr const char* default_printer_file = "KESTRAN.PRN";

// How long a FIFO is given to find a reader, in steps of retry_ms.
constexpr int open_retries = 5;
constexpr int retry_ms = 100;
// A wait shorter than this passes without a word on the screen.
constexpr int quiet_wait_ms = 250;
// How long an ended command is given to go after SIGTERM before SIGKILL.
constexpr int terminate_grace_ms = 500;

constexpr std::string_view waiting_note = "WAITING FOR THE PRINTER - CTRL-C CANCELS THE LISTING";

// The command line after "|", split at blanks into its words. It is run
// directly, never through a shell, so no character in it has any meaning
// beyond separating words.
std::vector<std::string> command_words(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : line) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// A descriptor that becomes readable when a child process ends; -1 where the
// kernel has none to give (the end is then polled for).
int process_descriptor(pid_t child) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, child, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)child;
    return -1;
}

class system_printer final : public printer_port {
public:
    system_printer(std::string destination, printer_waiter* waiter)
        : destination_(std::move(destination)), waiter_(waiter != nullptr ? waiter : &plain_) {}
    ~system_printer() override { abandon_job(); }
    system_printer(const system_printer&) = delete;
    system_printer& operator=(const system_printer&) = delete;

    void write(std::string_view bytes) override {
        if (fd_ < 0) open_device();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait_until_ready(fd_, POLLOUT)) {
                    abandon_job();
                    fail(codes::printer_fault, at_cancelled);
                }
            } else {
                // EPIPE among them: the reader has gone.
                abandon_job();
                fail(codes::printer_fault, at_write);
            }
        }
    }

    void close() override {
        if (!end_job()) fail(codes::printer_fault, at_close);
    }

    [[nodiscard]] std::string destination() const override {
        return destination_.empty() ? std::string(default_printer_file) : destination_;
    }

private:
    void open_device() {
        ignore_broken_pipes();
        if (!destination_.empty() && destination_.front() == '|') {
            start_command(std::string_view(destination_).substr(1));
            return;
        }
        const char* path = destination_.empty() ? default_printer_file : destination_.c_str();
        for (int attempt = 0;; ++attempt) {
            fd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
            if (fd_ >= 0) return;
            // ENXIO: a FIFO with nobody reading it. A reader that is just
            // opening it again gets a moment; then the job fails.
            const bool no_reader = errno == ENXIO;
            if (errno == EINTR) continue;
            if (!no_reader || attempt >= open_retries ||
                waiter_->wait(-1, 0, retry_ms, {}) == printer_waiter::outcome::cancelled) {
                restore_broken_pipes();
                fail(codes::printer_fault, at_open);
            }
        }
    }

    void start_command(std::string_view line) {
        std::vector<std::string> words = command_words(line);
        if (words.empty()) open_failed();
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        std::array<int, 2> ends{};
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) open_failed();
        // The command reads the listing on its standard input; what it says
        // itself goes nowhere, so that it cannot write over the screen. It
        // starts with the signal dispositions of a fresh program, whatever
        // this one ignores.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGXFSZ);
        sigset_t no_mask;
        sigemptyset(&no_mask);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &no_mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t child = -1;
        const int started = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        if (started != 0) {
            ::close(ends[1]);
            open_failed();
        }
        ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
        fd_ = ends[1];
        child_ = child;
        child_fd_ = process_descriptor(child);
    }

    [[noreturn]] void open_failed() {
        restore_broken_pipes();
        fail(codes::printer_fault, at_open);
    }

    // A reader that goes away must give EPIPE, never end the program with
    // SIGPIPE: the signal is ignored while a job is open.
    void ignore_broken_pipes() {
        if (pipes_ignored_) return;
        struct sigaction ignore = {};
        sigemptyset(&ignore.sa_mask);
        ignore.sa_handler = SIG_IGN;
        pipes_ignored_ = sigaction(SIGPIPE, &ignore, &previous_pipe_) == 0;
    }
    void restore_broken_pipes() {
        if (!pipes_ignored_) return;
        sigaction(SIGPIPE, &previous_pipe_, nullptr);
        pipes_ignored_ = false;
    }

    // Waits for `fd`: a moment without a word, then with the note on the
    // screen for as long as it takes. False when the operator cancelled.
    bool wait_until_ready(int fd, short events) {
        printer_waiter::outcome got = waiter_->wait(fd, events, quiet_wait_ms, {});
        if (got == printer_waiter::outcome::timed_out) got = waiter_->wait(fd, events, -1, waiting_note);
        return got != printer_waiter::outcome::cancelled;
    }

    // Whether the command has ended; its status goes into `status`.
    bool reaped(int& status) {
        pid_t got = -1;
        do {
            got = ::waitpid(child_, &status, WNOHANG);
        } while (got < 0 && errno == EINTR);
        return got != 0;  // the child, or an error: nothing left to wait for
    }

    // Waits for the command to end; false when the operator cancelled.
    bool wait_for_command(int& status) {
        for (int waited = 0;;) {
            if (reaped(status)) return true;
            const bool quiet = waited < quiet_wait_ms;
            const int step = child_fd_ >= 0 ? (quiet ? quiet_wait_ms : -1) : retry_ms;
            const printer_waiter::outcome got =
                waiter_->wait(child_fd_, POLLIN, step, quiet ? std::string_view{} : waiting_note);
            if (got == printer_waiter::outcome::cancelled) return false;
            waited += step < 0 ? quiet_wait_ms : step;
        }
    }

    // Ends the command at once: SIGTERM, a short grace, then SIGKILL.
    void terminate_command() {
        ::kill(child_, SIGTERM);
        int status = 0;
        for (int waited = 0; waited < terminate_grace_ms; waited += 10) {
            if (reaped(status)) return;
            ::usleep(10 * 1000);
        }
        ::kill(child_, SIGKILL);
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }

    void forget_command() {
        if (child_fd_ >= 0) ::close(child_fd_);
        child_fd_ = -1;
        child_ = -1;
    }

    // Ends the current job: closes the file, or closes the command's input and
    // waits for it. True when the job went out well.
    bool end_job() {
        bool good = true;
        if (fd_ >= 0) {
            if (::close(fd_) != 0 && errno != EINTR) good = false;
            fd_ = -1;
        }
        if (child_ > 0) {
            int status = 0;
            if (wait_for_command(status)) {
                good = good && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            } else {
                terminate_command();
                good = false;
            }
            forget_command();
        }
        restore_broken_pipes();
        return good;
    }

    // Gives the job up after a failure: its command is ended, not awaited.
    void abandon_job() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (child_ > 0) {
            int status = 0;
            if (!reaped(status)) terminate_command();
            forget_command();
        }
        restore_broken_pipes();
    }

    std::string destination_;
    plain_printer_waiter plain_;
    printer_waiter* waiter_;
    int fd_ = -1;
    pid_t child_ = -1;
    int child_fd_ = -1;
    bool pipes_ignored_ = false;
    struct sigaction previous_pipe_ = {};
};

}  // namespace

printer_waiter::outcome plain_printer_waiter::wait(int fd, short events, int timeout_ms, std::string_view) {
    pollfd watched{fd, events, 0};
    int ready = -1;
    do {
        ready = ::poll(&watched, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? outcome::ready : outcome::timed_out;
}

std::unique_ptr<printer_port> make_system_printer(printer_waiter* waiter) {
    const char* named = std::getenv("KESTRAN_PRINTER");
    return std::make_unique<system_printer>(named == nullptr ? std::string() : std::string(named), waiter);
}

}  // namespace kestran

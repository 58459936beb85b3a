// The list device of the system: a file, appended to, or a print command fed
// through a pipe. The device is opened with the first byte of a job and
// closed when the job ends, so that each listing is one print job.
#include "console/printer.h"

#include <fcntl.h>
#include <spawn.h>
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

constexpr std::uint16_t location_open = 0x0290;
constexpr std::uint16_t location_write = 0x0291;
constexpr std::uint16_t location_close = 0x0292;

constexpr const char* default_printer_file = "KESTRAN.PRN";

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

class system_printer final : public printer_port {
public:
    explicit system_printer(std::string destination) : destination_(std::move(destination)) {}
    ~system_printer() override { end_job(); }
    system_printer(const system_printer&) = delete;
    system_printer& operator=(const system_printer&) = delete;

    void write(std::string_view bytes) override {
        if (fd_ < 0) open_device();
        // A print command that stops reading must not end the program with
        // SIGPIPE: the write fails with EPIPE and is reported as "PF".
        struct sigaction ignore{};
        struct sigaction previous{};
        sigemptyset(&ignore.sa_mask);
        ignore.sa_handler = SIG_IGN;
        const bool piped = child_ > 0;
        if (piped) sigaction(SIGPIPE, &ignore, &previous);
        bool failed = false;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                failed = true;
                break;
            }
        }
        if (piped) sigaction(SIGPIPE, &previous, nullptr);
        if (failed) {
            end_job();
            fail(codes::printer_fault, location_write);
        }
    }

    void close() override {
        if (!end_job()) fail(codes::printer_fault, location_close);
    }

private:
    void open_device() {
        if (!destination_.empty() && destination_.front() == '|') {
            start_command(std::string_view(destination_).substr(1));
            return;
        }
        const char* path = destination_.empty() ? default_printer_file : destination_.c_str();
        fd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd_ < 0) fail(codes::printer_fault, location_open);
    }

    void start_command(std::string_view line) {
        std::vector<std::string> words = command_words(line);
        if (words.empty()) fail(codes::printer_fault, location_open);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        std::array<int, 2> ends{};
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) fail(codes::printer_fault, location_open);
        // The command reads the listing on its standard input; what it says
        // itself goes nowhere, so that it cannot write over the screen.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = -1;
        const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        if (started != 0) {
            ::close(ends[1]);
            fail(codes::printer_fault, location_open);
        }
        fd_ = ends[1];
        child_ = child;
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
            pid_t waited = -1;
            do {
                waited = ::waitpid(child_, &status, 0);
            } while (waited < 0 && errno == EINTR);
            good = good && waited == child_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            child_ = -1;
        }
        return good;
    }

    std::string destination_;
    int fd_ = -1;
    pid_t child_ = -1;
};

}  // namespace

std::unique_ptr<printer_port> make_system_printer() {
    const char* named = std::getenv("KESTRAN_PRINTER");
    return std::make_unique<system_printer>(named == nullptr ? std::string() : std::string(named));
}

}  // namespace kestran

#include "gis/fifo_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

namespace kestran::gis {

namespace {

// The signal that interrupts a wait: one of the real-time signals, which
// nothing else of the program uses.
int interrupting_signal() { return SIGRTMIN + 4; }

extern "C" void interrupted_wait(int /*signal*/) {}

// What a thread waits in, read from /proc/self/task/TID/syscall: the call's
// number and its first arguments; no number while it runs.
struct system_call {
    long number = -1;
    std::array<unsigned long, 3> arguments{};
};

system_call call_of(const std::string& task) {
    system_call call;
    std::ifstream in("/proc/self/task/" + task + "/syscall");
    std::string first;
    if (!(in >> first) || first == "running") return call;
    call.number = std::strtol(first.c_str(), nullptr, 10);
    for (unsigned long& argument : call.arguments) {
        std::string word;
        if (!(in >> word)) break;
        argument = std::strtoul(word.c_str(), nullptr, 16);
    }
    return call;
}

bool waits_for_good(const struct stat& info) { return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode); }

// The path a thread's open names, read from the process's own memory
// without trusting the pointer.
std::string path_at(unsigned long address) {
    std::array<char, 4096> text{};
    const iovec local{text.data(), text.size() - 1};
    const iovec remote{reinterpret_cast<void*>(address), text.size() - 1};  // NOLINT(performance-no-int-to-ptr)
    if (::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) <= 0) return "";
    return text.data();
}

// The FIFO or device the thread waits on in an open or a read, "" when it
// waits on nothing of the kind.
std::string waited_on(const system_call& call) {
    const auto fd_of = [](unsigned long value) { return static_cast<int>(static_cast<unsigned int>(value)); };
    struct stat info {};
    switch (call.number) {
    case SYS_read:
    case SYS_pread64:
    case SYS_readv: {
        const std::string link = "/proc/self/fd/" + std::to_string(fd_of(call.arguments[0]));
        if (::stat(link.c_str(), &info) != 0 || !waits_for_good(info)) return "";
        std::array<char, 4096> target{};
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
        return length > 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : link;
    }
    case SYS_openat: {
        std::string path = path_at(call.arguments[1]);
        if (path.empty() || ::fstatat(fd_of(call.arguments[0]), path.c_str(), &info, 0) != 0 || !waits_for_good(info))
            return "";
        return path;
    }
#ifdef SYS_open
    case SYS_open: {
        std::string path = path_at(call.arguments[0]);
        if (path.empty() || ::stat(path.c_str(), &info) != 0 || !waits_for_good(info)) return "";
        return path;
    }
#endif
    default: return "";
    }
}

std::vector<std::string> tasks() {
    std::vector<std::string> found;
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) return found;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') found.emplace_back(entry->d_name);
    ::closedir(dir);
    return found;
}

struct sigaction previous_action {};

}  // namespace

fifo_watch::fifo_watch(std::chrono::milliseconds bound) : bound_(bound) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = interrupted_wait;
    action.sa_flags = 0;  // no SA_RESTART: the call waiting fails with EINTR
    ::sigaction(interrupting_signal(), &action, &previous_action);
    // The watcher takes no signal: one that ends the command, held by the
    // command's own thread while it must not be cut, is never acted on here.
    sigset_t all{};
    sigset_t before{};
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    watcher_ = std::thread([this] { watch(); });
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

fifo_watch::~fifo_watch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    watcher_.join();
    ::sigaction(interrupting_signal(), &previous_action, nullptr);
}

std::string fifo_watch::interrupted() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return interrupted_;
}

void fifo_watch::watch() {
    constexpr auto step = std::chrono::milliseconds(100);
    const std::string own = std::to_string(::gettid());
    // Since when each thread waits in the same call on a FIFO or a device.
    std::map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>> waiting;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_.wait_for(lock, step, [this] { return stopping_; })) {
        lock.unlock();
        const auto now = std::chrono::steady_clock::now();
        std::map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>> still;
        for (const std::string& task : tasks()) {
            if (task == own) continue;
            const std::string file = waited_on(call_of(task));
            if (file.empty()) continue;
            const auto before = waiting.find(task);
            const auto since = before != waiting.end() && before->second.first == file ? before->second.second : now;
            still[task] = {file, since};
            // Once one wait was cut short, the data set is given up on: the
            // next is cut at once.
            if (now - since < bound_ && interrupted().empty()) continue;
            {
                const std::lock_guard<std::mutex> noted(mutex_);
                if (interrupted_.empty()) interrupted_ = file;
            }
            ::syscall(SYS_tgkill, ::getpid(), std::atoi(task.c_str()), interrupting_signal());
        }
        waiting = std::move(still);
        lock.lock();
    }
}

std::string bound_words(const fifo_watch& watch) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(watch.bound()).count();
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace kestran::gis

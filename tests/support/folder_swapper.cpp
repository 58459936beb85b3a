#include "support/folder_swapper.h"

#include <grp.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>

namespace kestran {

namespace {

constexpr uid_t nobody = 65534;
constexpr const char* swapped_prefix = "swapped-aside-";

[[noreturn]] void swap_forever(const std::string& folder, const std::string& prefix, const std::string& target,
                               int ready) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        ::_exit(3);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) ::_exit(4);
    const char yes = 1;
    if (::write(ready, &yes, 1) != 1) ::_exit(5);
    ::close(ready);
    int count = 0;
    alignas(inotify_event) std::array<char, 4096> events{};
    while (true) {
        const ssize_t got = ::read(watch, events.data(), events.size());
        if (got <= 0) continue;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0) continue;
            const std::string name = event->name;
            if (!name.starts_with(prefix)) continue;
            const std::string place = folder + "/" + name;
            struct stat info {};
            if (::lstat(place.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;  // its own link
            const std::string aside = folder + "/" + swapped_prefix + std::to_string(++count);
            if (::rename(place.c_str(), aside.c_str()) == 0) (void)::symlink(target.c_str(), place.c_str());
        }
    }
}

}  // namespace

folder_swapper::folder_swapper(const std::string& folder, const std::string& prefix, const std::string& target)
    : folder_(folder) {
    if (::geteuid() == 0 && ::chown(folder.c_str(), nobody, static_cast<gid_t>(-1)) != 0) return;
    std::array<int, 2> ready{};
    if (::pipe(ready.data()) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
        ::close(ready[0]);
        swap_forever(folder, prefix, target, ready[1]);
    }
    ::close(ready[1]);
    char answer = 0;
    watching_ = child_ > 0 && ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
}

folder_swapper::~folder_swapper() {
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    int status = 0;
    ::waitpid(child_, &status, 0);
}

int folder_swapper::swaps() const {
    int count = 0;
    std::error_code problem;
    for (std::filesystem::directory_iterator it(folder_, problem), end; !problem && it != end; it.increment(problem))
        if (it->path().filename().string().starts_with(swapped_prefix)) ++count;
    return count;
}

}  // namespace kestran

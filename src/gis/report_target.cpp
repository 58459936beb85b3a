/*
 * Carries a report text to its name by one of two routes, picked at construction from what stands
 * there. The calls run prepare, write, put_in_place. For a regular file or a free name these make
 * a private folder, fill a temporary file in it and move that onto the name. For a character
 * device or FIFO the first does nothing, the second only keeps the text, and the third opens the
 * path and writes the text there.
 */
#include "gis/report_target.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/file_kinds.h"

namespace kestran::gis {

namespace {

// A FIFO is given as long as the printer gives one to find a reader.
constexpr int reader_retries = 5;
constexpr int retry_ms = 100;
// A reader that takes nothing for this long ends the write.
constexpr int stalled_ms = 5000;

// SIGPIPE ignored while it lives: a reader that goes makes a write fail
// instead of ending the program.
class broken_pipes_ignored {
public:
    broken_pipes_ignored() {
        struct sigaction ignore {};
        sigemptyset(&ignore.sa_mask);
        ignore.sa_handler = SIG_IGN;
        // The former action is kept in before_, and taken_ records that the call worked, so that
        // the destructor puts back only an action that was really saved.
        taken_ = ::sigaction(SIGPIPE, &ignore, &before_) == 0;
    }
    ~broken_pipes_ignored() {
        if (taken_) ::sigaction(SIGPIPE, &before_, nullptr);
    }
    broken_pipes_ignored(const broken_pipes_ignored&) = delete;
    broken_pipes_ignored& operator=(const broken_pipes_ignored&) = delete;

private:
    struct sigaction before_ {};
    bool taken_ = false;
};

// Closes what was opened on each way out of a function; -1 stands for nothing opened.
struct descriptor {
    int fd = -1;
    ~descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

report_target::report_target(std::string path) : path_(std::move(path)) {
    struct stat info {};
    // lstat and not stat, so that a link shows as itself and reaches the refusal below.
    if (::lstat(path_.c_str(), &info) != 0) return;  // a new file
    existed_ = S_ISREG(info.st_mode);
    in_place_ = S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
    if (existed_ || in_place_) return;
    if (S_ISLNK(info.st_mode))
        refusal_ =
            "it is a symbolic link, which the report never replaces or follows (--report - writes it to the "
            "standard output)";
    else refusal_ = "it is " + special_kind(info) + ", not a file, a character device or a FIFO";
}

bool report_target::prepare() {
    if (in_place_) return true;
    folder_.emplace(folder_of(path_), ".kestran-report-");
    if (folder_->path().empty()) {
        why_not_ = folder_->why_not();
        return false;
    }
    temporary_ = folder_->path() + "/report";
    return true;
}

bool report_target::write(disk& storage, const std::string& text) {
    if (in_place_) {
        text_ = text;
        return true;
    }
    int handle = -1;
    disk_status status = storage.create(temporary_, handle);
    if (status == disk_status::ok) {
        status = storage.write_bytes(
            handle, 0, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        // Closed even after a failed write, so that the handle is not left open. The first failure
        // is the one told: a close error counts only when the write went well.
        const disk_status closed = storage.close(handle);
        if (status == disk_status::ok) status = closed;
    }
    if (status != disk_status::ok) why_not_ = words_of(status);
    return status == disk_status::ok;
}

bool report_target::put_in_place(disk& storage, const std::function<bool()>& stopped) {
    if (in_place_) return written_in_place(stopped);
    // The choice rests on what the constructor saw, not on the name as it stands now.
    const disk_status moved =
        move_into_place(storage, temporary_, path_, existed_ ? replacing::allowed : replacing::never);
    if (moved != disk_status::ok) why_not_ = words_of(moved);
    return moved == disk_status::ok;
}

bool report_target::written_in_place(const std::function<bool()>& stopped) {
    const broken_pipes_ignored pipes;
    descriptor out;
    // Attempts 0 to 4 each wait 100 ms on ENXIO and attempt 5 gives up, so a reader has about half
    // a second to come.
    for (int attempt = 0;; ++attempt) {
        // Without O_NONBLOCK the open of a FIFO would hang until a reader came. O_NOCTTY keeps a
        // terminal from becoming the controlling one, and O_NOFOLLOW fails on a link put at the
        // name since the constructor looked.
        out.fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        if (out.fd >= 0) break;
        if (errno == EINTR) continue;
        // ENXIO: a FIFO with nobody reading it yet.
        if (errno != ENXIO || attempt >= reader_retries || stopped()) {
            why_not_ = errno == ENXIO ? "no one reads the FIFO" : std::strerror(errno);
            return false;
        }
        ::poll(nullptr, 0, retry_ms);
    }
    struct stat info {};
    // Asked of the open descriptor, not of the path, so that what is checked is what gets written.
    if (::fstat(out.fd, &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
        why_not_ = "it is no longer a character device or a FIFO";
        return false;
    }
    int waited = 0;
    for (std::size_t done = 0; done < text_.size();) {
        const ssize_t count = ::write(out.fd, text_.data() + done, text_.size() - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
            waited = 0;
            continue;
        }
        // EAGAIN (the pipe is full) and EINTR are no failures: they fall through to the wait
        // below, and the write is tried again from `done`.
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            why_not_ = errno == EPIPE ? "the reader of the FIFO went before the end" : std::strerror(errno);
            return false;
        }
        // `waited` starts again at 0 whenever bytes go out, so only 50 rounds in a row without
        // progress (5000 / 100) end the write, not a slow reader.
        if (waited >= stalled_ms || stopped()) {
            why_not_ = stopped() ? "stopped by a signal" : "the reader took nothing for 5 seconds";
            return false;
        }
        pollfd ready{out.fd, POLLOUT, 0};
        ::poll(&ready, 1, retry_ms);
        waited += retry_ms;
    }
    return true;
}

}  // namespace kestran::gis

#include "db/disk.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>

namespace kestran {

namespace {

disk_status status_of_errno(int error) {
    // A path that runs through something other than a folder counts as a missing file, and a quota
    // or file-size limit counts as a full disk.
    switch (error) {
    case ENOENT:
    case ENOTDIR: return disk_status::not_found;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return disk_status::disk_full;
    default: return disk_status::io_error;
    }
}

// The status of a refused create, write or flush: "not found" is left to
// the opens and look-ups, so these report an I/O error instead.
disk_status status_of_refusal(int error) {
    const disk_status status = status_of_errno(error);
    return status == disk_status::not_found ? disk_status::io_error : status;
}

}  // namespace

const char* words_of(disk_status status) {
    switch (status) {
    case disk_status::ok: break;
    case disk_status::not_found: return "no such file or folder";
    case disk_status::no_room: return "the folder can take no more files";
    case disk_status::disk_full: return "the disk is full";
    case disk_status::io_error: return "refused by the disk (access rights or a device error)";
    case disk_status::not_a_file: return "not a regular file (a device, a FIFO or a socket)";
    case disk_status::name_taken: return "something else took the name meanwhile, and it is left as it is";
    case disk_status::locked: return "in use by another program";
    case disk_status::no_locks: return "the file system keeps no locks";
    }
    return "done";
}

namespace {
// Holds the earlier disposition only while file_size_signal_taken is true.
struct sigaction file_size_signal_before {};
bool file_size_signal_taken = false;
}  // namespace

void take_file_size_limit_as_disk_full() {
    // A second sigaction would save the ignoring disposition over the earlier one, which could
    // then not be put back.
    if (file_size_signal_taken) return;
    struct sigaction ignore {};
    sigemptyset(&ignore.sa_mask);
    // With the signal ignored, a write past the limit fails with EFBIG instead, which
    // status_of_errno turns into disk_full.
    ignore.sa_handler = SIG_IGN;
    file_size_signal_taken = ::sigaction(SIGXFSZ, &ignore, &file_size_signal_before) == 0;
}

void give_back_file_size_limit_signal() {
    // Without a successful take there is nothing saved to restore. The restoring matters before an
    // exec, because an ignored signal stays ignored in the program that replaces this one.
    if (!file_size_signal_taken) return;
    ::sigaction(SIGXFSZ, &file_size_signal_before, nullptr);
    file_size_signal_taken = false;
}

namespace {

// Keeps `fd` as the handle when it is a regular file; anything else (a
// device such as /dev/zero, which never ends, a FIFO, which waits for a
// writer, a socket) is closed again before a byte is read or written.
disk_status take_regular(int fd, int& handle) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return disk_status::not_a_file;
    }
    handle = fd;
    return disk_status::ok;
}

}  // namespace

disk_status posix_disk::open(const std::string& path, int& handle) {
    // A directory is no file of ours (it cannot be opened for writing); a
    // pipe must not make the open wait.
    constexpr int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), O_RDWR | flags);
    if (fd < 0 && errno == EISDIR) return disk_status::not_found;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY)) fd = ::open(path.c_str(), O_RDONLY | flags);
    if (fd < 0 && errno == ENXIO) return disk_status::not_a_file;  // a socket, a FIFO no one writes
    if (fd < 0) return status_of_errno(errno);
    return take_regular(fd, handle);
}

namespace {

// Opens a regular file for reading and writing, making it when there is
// none; `more` adds O_TRUNC to empty one that is there. A file made may be
// read and written by all that the operator's umask leaves, as other
// programs make theirs: operators of one group share a database under
// umask 002.
disk_status make_file(const std::string& path, int more, int& handle) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | more, 0666);
    if (fd < 0) {
        // No room for a new directory entry (or inode) is the directory's fault.
        if (errno == ENOSPC || errno == EDQUOT || errno == EMFILE || errno == ENFILE) return disk_status::no_room;
        if (errno == ENXIO) return disk_status::not_a_file;
        return status_of_refusal(errno);
    }
    return take_regular(fd, handle);
}

}  // namespace

disk_status posix_disk::create(const std::string& path, int& handle) { return make_file(path, O_TRUNC, handle); }

namespace {

// The file offset of a block when the run from it of `bytes` bytes lies
// within the offsets a file can have.
bool run_offset(std::uint64_t block, std::size_t bytes, off_t& offset) {
    constexpr auto farthest = static_cast<std::uint64_t>(INT64_MAX);
    // The division is tested first so that the product after it cannot overflow. For a run of 128
    // bytes, block 2^56 - 1 passes the first test, but its offset 2^63 - 128 is above the limit of
    // 2^63 - 129, so it is refused; block 2^56 - 2 is the last accepted.
    if (block > farthest / block_size || block * block_size > farthest - bytes) return false;
    offset = static_cast<off_t>(block * block_size);
    return true;
}

disk_status read_run(int handle, std::uint64_t first, std::uint8_t* bytes, std::size_t length, std::size_t& count) {
    count = 0;
    off_t offset = 0;
    // No file can hold bytes that far out, so the read ends like one beyond the end of the file:
    // ok with a count of 0. write_run reports disk_full for the same position.
    if (!run_offset(first, length, offset)) return disk_status::ok;
    while (count < length) {
        const ssize_t got = ::pread(handle, bytes + count, length - count, offset + static_cast<off_t>(count));
        if (got < 0) {
            // A signal arrived before any byte was moved; the same request is made again.
            if (errno == EINTR) continue;
            return disk_status::io_error;
        }
        // End of file. A short count with ok is how the caller learns this: three blocks asked
        // from the start of a 300-byte file give 300, and the last 84 bytes of the buffer keep
        // what they held.
        if (got == 0) break;
        count += static_cast<std::size_t>(got);
    }
    return disk_status::ok;
}

// The bytes at a file offset, in one pwrite unless the system takes fewer.
disk_status write_at(int handle, off_t offset, const std::uint8_t* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t put = ::pwrite(handle, bytes + done, length - done, offset + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return status_of_refusal(errno);
        }
        // A write that takes nothing is treated as a full disk; without this return the loop would
        // never end.
        if (put == 0) return disk_status::disk_full;
        done += static_cast<std::size_t>(put);
    }
    return disk_status::ok;
}

disk_status write_run(int handle, std::uint64_t first, const std::uint8_t* bytes, std::size_t length) {
    off_t offset = 0;
    if (!run_offset(first, length, offset)) return disk_status::disk_full;
    return write_at(handle, offset, bytes, length);
}

}  // namespace

disk_status disk::read_blocks(int handle, std::uint64_t first, std::span<std::uint8_t> bytes, std::size_t& count) {
    count = 0;
    block_bytes block{};
    // The span must be a whole number of blocks, as the step and the copies below work in units of
    // 128 bytes.
    for (std::size_t at = 0; at < bytes.size(); at += block_size) {
        std::size_t got = 0;
        const disk_status status = read_block(handle, first + at / block_size, block, got);
        if (status != disk_status::ok) return status;
        std::copy_n(block.begin(), got, bytes.begin() + static_cast<std::ptrdiff_t>(at));
        count += got;
        // A short block is the file's last. A 300-byte file read into 384 bytes gives 128, 128 and
        // 44, the same count of 300 that read_run returns.
        if (got < block_size) break;
    }
    return disk_status::ok;
}

disk_status disk::write_blocks(int handle, std::uint64_t first, std::span<const std::uint8_t> bytes) {
    block_bytes block{};
    for (std::size_t at = 0; at < bytes.size(); at += block_size) {
        // Copies a full 128 bytes at every step, so a length that is not a multiple of 128 would
        // be read past its end.
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), block_size, block.begin());
        const disk_status status = write_block(handle, first + at / block_size, block);
        if (status != disk_status::ok) return status;
    }
    return disk_status::ok;
}

disk_status disk::open_or_make(const std::string& path, int& handle) {
    const disk_status opened = open(path, handle);
    return opened == disk_status::not_found ? create(path, handle) : opened;
}

disk_status disk::second_name(const std::string& from, const std::string& to) {
    std::uint64_t size = 0;
    if (size_of(to, size) == disk_status::ok) return disk_status::name_taken;
    int in = -1;
    if (const disk_status opened = open(from, in); opened != disk_status::ok) return opened;
    int out = -1;
    disk_status status = create(to, out);
    if (status == disk_status::ok) {
        std::vector<std::uint8_t> run(64 * block_size);
        for (std::uint64_t block = 0; status == disk_status::ok;) {
            std::size_t count = 0;
            status = read_blocks(in, block, run, count);
            if (status != disk_status::ok || count == 0) break;
            status = write_bytes(out, block * block_size, std::span<const std::uint8_t>(run).first(count));
            if (count < run.size()) break;
            block += run.size() / block_size;
        }
        const disk_status closed = close(out);
        if (status == disk_status::ok) status = closed;
        if (status != disk_status::ok) (void)remove(to);
    }
    (void)close(in);
    return status;
}

disk_status disk::lock(int /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*length*/, lock_mode /*mode*/) {
    return disk_status::ok;
}

disk_status disk::lock_held(int /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*length*/, lock_mode /*mode*/,
                            bool& held, std::uint64_t& at) {
    held = false;
    at = 0;
    return disk_status::ok;
}

disk_status disk::same_file(int /*handle*/, const std::string& /*path*/, bool& same) {
    same = true;
    return disk_status::ok;
}

disk_status disk::still_named(int /*handle*/, bool& named) {
    named = true;
    return disk_status::ok;
}

disk_status posix_disk::read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) {
    return read_run(handle, block, bytes.data(), block_size, count);
}

disk_status posix_disk::write_block(int handle, std::uint64_t block, const block_bytes& bytes) {
    return write_run(handle, block, bytes.data(), block_size);
}

disk_status posix_disk::read_blocks(int handle, std::uint64_t first, std::span<std::uint8_t> bytes,
                                    std::size_t& count) {
    return read_run(handle, first, bytes.data(), bytes.size(), count);
}

disk_status posix_disk::write_blocks(int handle, std::uint64_t first, std::span<const std::uint8_t> bytes) {
    return write_run(handle, first, bytes.data(), bytes.size());
}

disk_status posix_disk::write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    constexpr auto farthest = static_cast<std::uint64_t>(INT64_MAX);
    // Subtracting the length from the limit, rather than adding it to the offset, keeps the test
    // itself from overflowing.
    if (offset > farthest - bytes.size()) return disk_status::disk_full;
    return write_at(handle, static_cast<off_t>(offset), bytes.data(), bytes.size());
}

disk_status posix_disk::truncate(int handle, std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(INT64_MAX)) return disk_status::disk_full;
    while (::ftruncate(handle, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) return status_of_refusal(errno);
    }
    return disk_status::ok;
}

// A failed close is not repeated: Linux releases the descriptor even then, and its number may
// already belong to another file.
disk_status posix_disk::close(int handle) { return ::close(handle) == 0 ? disk_status::ok : disk_status::io_error; }

disk_status posix_disk::remove(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return disk_status::ok;
    return status_of_errno(errno);
}

disk_status posix_disk::size_of(const std::string& path, std::uint64_t& size) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return status_of_errno(errno);
    // stat follows symbolic links, so a link to a regular file counts as one; a folder or a device
    // is reported as missing.
    if (!S_ISREG(info.st_mode)) return disk_status::not_found;
    size = static_cast<std::uint64_t>(info.st_size);
    return disk_status::ok;
}

disk_status posix_disk::size_of_open(int handle, std::uint64_t& size) {
    // The end's offset: a fraction of the cost of fstat, and the same answer
    // for the regular files the disk opens.
    const off_t end = ::lseek(handle, 0, SEEK_END);
    if (end < 0) return disk_status::io_error;
    size = static_cast<std::uint64_t>(end);
    return disk_status::ok;
}

disk_status posix_disk::list(const std::string& directory, std::vector<directory_entry>& entries) {
    entries.clear();
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return status_of_errno(errno);
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info {};
        // An entry that vanished since readdir returned it, or that is not a regular file, is
        // passed over instead of failing the whole listing. The look-up is relative to the open
        // folder, so no path has to be built.
        if (::fstatat(dir_fd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
        entries.push_back({entry->d_name, static_cast<std::uint64_t>(info.st_size)});
    }
    ::closedir(dir);
    return disk_status::ok;
}

namespace {
// A flush that this kind of file or file system does not do (a pipe, some
// network folders) has nothing to wait for.
disk_status status_of_sync(int result) {
    if (result == 0 || errno == EINVAL || errno == EROFS) return disk_status::ok;
    return status_of_refusal(errno);
}
}  // namespace

disk_status posix_disk::sync(int handle) { return status_of_sync(::fsync(handle)); }

void posix_disk::start_sync(int handle) { (void)::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE); }

disk_status posix_disk::rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return disk_status::ok;
    // A move to another file system is refused by the system and comes back as io_error; nothing
    // is copied instead.
    return status_of_errno(errno);
}

disk_status posix_disk::rename_new(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return disk_status::ok;
    if (errno == EEXIST) return disk_status::name_taken;
    if (errno != EINVAL && errno != ENOSYS) return status_of_errno(errno);
    // No such rename here: a file is linked, which fails where the name is
    // taken, then unlinked under its old name. A folder cannot be linked.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? disk_status::name_taken : status_of_errno(errno);
    if (::unlink(from.c_str()) != 0) return status_of_refusal(errno);
    return disk_status::ok;
}

disk_status posix_disk::sync_folder(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return status_of_errno(errno);
    // The status is worked out before the close, which could overwrite errno.
    const disk_status status = status_of_sync(::fsync(fd));
    ::close(fd);
    return status;
}

disk_status posix_disk::second_name(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return disk_status::ok;
    if (errno == EEXIST) return disk_status::name_taken;
    if (errno == ENOENT) return disk_status::not_found;
    std::error_code problem;
    if (std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, problem)) return disk_status::ok;
    return problem == std::errc::file_exists ? disk_status::name_taken : disk_status::io_error;
}

disk_status posix_disk::open_or_make(const std::string& path, int& handle) { return make_file(path, 0, handle); }

namespace {

// The fcntl description of a lock on a run of bytes.
bool lock_range(std::uint64_t offset, std::uint64_t length, lock_mode mode, struct flock& range) {
    constexpr auto farthest = static_cast<std::uint64_t>(INT64_MAX);
    if (offset > farthest || length > farthest - offset) return false;
    range = {};
    const int type = mode == lock_mode::shared ? F_RDLCK : mode == lock_mode::exclusive ? F_WRLCK : F_UNLCK;
    range.l_type = static_cast<short>(type);
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    range.l_pid = 0;  // open file description locks ask for 0
    return true;
}

// A refused lock: held by another, or none kept by this file system.
disk_status status_of_lock(int error) {
    switch (error) {
    case EAGAIN:
    case EACCES: return disk_status::locked;
    case ENOLCK:
    case EINVAL:
    case EOPNOTSUPP: return disk_status::no_locks;
    default: return disk_status::io_error;
    }
}

}  // namespace

disk_status posix_disk::lock(int handle, std::uint64_t offset, std::uint64_t length, lock_mode mode) {
    struct flock range {};
    if (!lock_range(offset, length, mode, range)) return disk_status::io_error;
    while (::fcntl(handle, F_OFD_SETLK, &range) != 0) {
        if (errno != EINTR) return status_of_lock(errno);
    }
    return disk_status::ok;
}

disk_status posix_disk::same_file(int handle, const std::string& path, bool& same) {
    struct stat open_one {};
    struct stat named {};
    same = false;
    if (::fstat(handle, &open_one) != 0) return disk_status::io_error;
    if (::stat(path.c_str(), &named) != 0) return status_of_errno(errno);
    same = open_one.st_dev == named.st_dev && open_one.st_ino == named.st_ino;
    return disk_status::ok;
}

disk_status posix_disk::still_named(int handle, bool& named) {
    struct stat info {};
    named = false;
    if (::fstat(handle, &info) != 0) return disk_status::io_error;
    named = info.st_nlink > 0;
    return disk_status::ok;
}

disk_status posix_disk::lock_held(int handle, std::uint64_t offset, std::uint64_t length, lock_mode mode, bool& held,
                                  std::uint64_t& at) {
    held = false;
    at = 0;
    struct flock range {};
    if (mode == lock_mode::unlocked || !lock_range(offset, length, mode, range)) return disk_status::io_error;
    while (::fcntl(handle, F_OFD_GETLK, &range) != 0) {
        if (errno != EINTR) return status_of_lock(errno);
    }
    held = range.l_type != F_UNLCK;
    if (held) at = static_cast<std::uint64_t>(range.l_start);
    return disk_status::ok;
}

}  // namespace kestran

#include "db/durable_move.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestran {

namespace {

// The path that leads to the open folder `fd` itself, when /proc gives one
// that does: the same device and inode as the descriptor.
std::string path_of_open_folder(int fd) {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    struct stat by_path {};
    struct stat by_fd {};
    if (::stat(path.c_str(), &by_path) != 0 || ::fstat(fd, &by_fd) != 0) return "";
    if (by_path.st_dev != by_fd.st_dev || by_path.st_ino != by_fd.st_ino) return "";
    return path;
}

// Removes what the open folder `fd` holds, folders within it too, each
// entry through the folder's descriptor and no link ever followed.
void empty_folder(int fd) {
    const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        if (::unlinkat(fd, name.c_str(), 0) == 0 || errno != EISDIR) continue;
        const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        empty_folder(inner);
        ::close(inner);
        (void)::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
}

// Whether the open folder `fd` holds nothing.
bool is_empty(int fd) {
    const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return false;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
    ::closedir(dir);
    return empty;
}

}  // namespace

folder_handle::folder_handle(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        why_not_ = std::strerror(errno);
        return;
    }
    path_ = path_of_open_folder(fd_);
    held_ = !path_.empty();
    if (!held_) path_ = path;
}

folder_handle::~folder_handle() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Whether the group `gid` is this user's own (a group of the user's name
// with no other member, as Debian makes one for each user).
bool own_group(gid_t gid) {
    const passwd* user = ::getpwuid(::geteuid());
    if (user == nullptr || user->pw_gid != gid) return false;
    const std::string name = user->pw_name;
    const group* found = ::getgrgid(gid);
    if (found == nullptr || name != found->gr_name) return false;
    for (char** member = found->gr_mem; *member != nullptr; ++member)
        if (name != *member) return false;
    return true;
}

}  // namespace

std::string renamable_by_others(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return "";  // the command tells what it cannot reach
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return "'" + folder + "' belongs to another user";
    if ((info.st_mode & S_ISVTX) != 0) return "";
    if ((info.st_mode & S_IWOTH) != 0) return "'" + folder + "' may be written by any user (and has no sticky bit)";
    if ((info.st_mode & S_IWGRP) != 0 && !own_group(info.st_gid))
        return "'" + folder + "' may be written by its group (and has no sticky bit)";
    return "";
}

temporary_folder::temporary_folder(const std::string& parent, const std::string& prefix) {
    parent_fd_ = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd_ < 0) {
        why_not_ = std::strerror(errno);
        return;
    }
    // The folder just made, by a handle: what another user may have put at
    // its name meanwhile (a link, a folder of theirs or one not empty) is not
    // taken for it, and another is made, a few times.
    constexpr int tries = 8;
    std::string pattern;
    struct stat info {};
    for (int attempt = 0; attempt < tries && fd_ < 0; ++attempt) {
        pattern = parent + "/" + prefix + "XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            why_not_ = std::strerror(errno);
            return;
        }
        name_ = pattern.substr(pattern.find_last_of('/') + 1);
        fd_ = ::openat(parent_fd_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || info.st_uid != ::geteuid() || !is_empty(fd_))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    if (fd_ < 0) {
        why_not_ = "each folder it made there (" + name_ + " the last) was replaced at once by another";
        return;
    }
    device_ = info.st_dev;
    inode_ = info.st_ino;
    // Owner only, whatever the umask took away: a umask without the owner's
    // write permission would leave the command unable to write in it.
    (void)::fchmod(fd_, S_IRWXU);
    path_ = path_of_open_folder(fd_);
    if (path_.empty()) {
        // No /proc: the folder's name is safe to work by only where no one
        // else can rename it.
        why_not_ = renamable_by_others(parent);
        if (!why_not_.empty()) {
            why_not_ +=
                ", so another user could swap a folder of the command's there, and without /proc it cannot "
                "hold one open";
            return;
        }
        path_ = pattern;
    }
}

temporary_folder::~temporary_folder() {
    if (fd_ >= 0) {
        empty_folder(fd_);
        // Its entry goes only while it is still this folder.
        struct stat now {};
        if (::fstatat(parent_fd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == device_ &&
            now.st_ino == inode_)
            (void)::unlinkat(parent_fd_, name_.c_str(), AT_REMOVEDIR);
        ::close(fd_);
    }
    if (parent_fd_ >= 0) ::close(parent_fd_);
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // "/MAP" gives "/" and "DATA/MAP" gives "DATA".
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

disk_status sync_file(disk& storage, const std::string& path) {
    int handle = -1;
    if (const disk_status opened = storage.open(path, handle); opened != disk_status::ok) return opened;
    const disk_status synced = storage.sync(handle);
    const disk_status closed = storage.close(handle);
    // The file is closed even when the flush failed, and the flush's error is the one returned.
    return synced != disk_status::ok ? synced : closed;
}

}  // namespace

disk_status put_out_whole(disk& storage, const std::string& path, std::string_view bytes) {
    std::size_t refused_at = 0;
    const whole_file file{path, bytes};
    return put_out_whole(storage, std::span(&file, 1), refused_at);
}

disk_status put_out_whole(disk& storage, std::span<const whole_file> files, std::size_t& refused_at) {
    std::vector<int> handles;
    handles.reserve(files.size());
    disk_status status = disk_status::ok;
    const auto refuse = [&](disk_status s, std::size_t at) {
        if (status != disk_status::ok || s == disk_status::ok) return;
        status = s;
        refused_at = at;
    };
    for (std::size_t i = 0; i < files.size() && status == disk_status::ok; ++i) {
        int handle = -1;
        if (const disk_status made = storage.create(files[i].path, handle); made != disk_status::ok) {
            refuse(made, i);
            break;
        }
        handles.push_back(handle);
        const std::string_view bytes = files[i].bytes;
        refuse(storage.write_bytes(handle, 0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}), i);
    }
    if (status == disk_status::ok)
        for (const int handle : handles) storage.start_sync(handle);
    for (std::size_t i = 0; i < handles.size() && status == disk_status::ok; ++i) refuse(storage.sync(handles[i]), i);
    for (std::size_t i = 0; i < handles.size(); ++i) refuse(storage.close(handles[i]), i);
    if (status != disk_status::ok)
        for (std::size_t i = 0; i < handles.size(); ++i) (void)storage.remove(files[i].path);
    return status;
}

disk_status move_into_place(disk& storage, const std::string& from, const std::string& to, replacing how) {
    struct stat info {};
    const bool folder = ::lstat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (folder) {
        // A data set written as a folder: each of its files, then its entries.
        std::vector<directory_entry> entries;
        if (const disk_status listed = storage.list(from, entries); listed != disk_status::ok) return listed;
        for (const directory_entry& entry : entries)
            if (const disk_status synced = sync_file(storage, from + "/" + entry.name); synced != disk_status::ok)
                return synced;
        if (const disk_status synced = storage.sync_folder(from); synced != disk_status::ok) return synced;
    } else if (const disk_status synced = sync_file(storage, from); synced != disk_status::ok) {
        return synced;
    }
    const disk_status renamed = how == replacing::never ? storage.rename_new(from, to) : storage.rename(from, to);
    if (renamed != disk_status::ok) return renamed;
    if (const disk_status synced = storage.sync_folder(folder_of(to)); synced != disk_status::ok) return synced;
    if (folder_of(from) != folder_of(to)) return storage.sync_folder(folder_of(from));
    return disk_status::ok;
}

}  // namespace kestran

/*
 * Gives finished files their final names in an order that survives a crash, and provides a private
 * folder to prepare them in. move_into_place flushes the source before the rename and the folders
 * after it, making every call but the initial look-up through the disk interface.
 */
#include "db/durable_move.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kestran {

temporary_folder::temporary_folder(const std::string& parent, const std::string& prefix) {
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X in the string's own buffer, so pattern holds the real name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        why_not_ = std::strerror(errno);
        return;
    }
    path_ = pattern;
    // Owner only, whatever the umask took away: a umask without the owner's
    // write permission would leave the command unable to write in it.
    (void)::chmod(path_.c_str(), S_IRWXU);
}

temporary_folder::~temporary_folder() {
    if (path_.empty()) return;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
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

disk_status move_into_place(disk& storage, const std::string& from, const std::string& to) {
    struct stat info {};
    // lstat does not follow links, so a link to a folder is not taken for a folder. When the
    // look-up fails, the file branch reports the reason.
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
    if (const disk_status renamed = storage.rename(from, to); renamed != disk_status::ok) return renamed;
    if (const disk_status synced = storage.sync_folder(folder_of(to)); synced != disk_status::ok) return synced;
    // The old name's removal is an entry of the other folder, which needs its own flush.
    if (folder_of(from) != folder_of(to)) return storage.sync_folder(folder_of(from));
    return disk_status::ok;
}

}  // namespace kestran

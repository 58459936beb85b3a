// New files take their final name only when whole. A file is written under a
// temporary name (or into a temporary folder beside its final place) and then
// moved into place: its data flushed to the device, renamed, and the folder
// flushed after the rename, so that after a crash or a power cut the final
// name holds the old file or the whole new one, never an empty or half-written
// file.
//
// A folder is worked in through a handle that cannot be swapped: it is opened
// once, and its path from then on is that of the open folder
// (/proc/self/fd/N), which leads to the very folder opened however its
// entry is renamed or replaced meanwhile. Without /proc a command works by
// the folder's name only where no other user can rename what the folder
// holds.
#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>

#include "db/disk.h"

namespace kestran {

// A folder held open: work in it by path() reaches the folder opened, even
// once another user has renamed its entry or put a link in its place.
class folder_handle {
public:
    // Opens the folder `path` names (a link to a folder is followed: it is
    // the folder named).
    explicit folder_handle(const std::string& path);
    ~folder_handle();
    folder_handle(const folder_handle&) = delete;
    folder_handle& operator=(const folder_handle&) = delete;

    // The folder's path for every later call ("" when it could not be
    // opened, with why_not()).
    const std::string& path() const { return path_; }
    const std::string& why_not() const { return why_not_; }
    // Whether path() leads to the folder opened whatever happens to its name.
    bool held() const { return held_; }
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string why_not_;
    bool held_ = false;
};

// A private folder made inside `parent` for the files of one command,
// removed with whatever it still holds when it goes. It is worked in and
// emptied through its own handle, and its entry in `parent` removed only
// while it is still this folder, so that nothing outside it is touched when
// another user swaps it.
class temporary_folder {
public:
    // `prefix` begins the folder's name (".kestran-import-").
    temporary_folder(const std::string& parent, const std::string& prefix);
    ~temporary_folder();
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;

    // Where its files are written and read.
    const std::string& path() const { return path_; }
    // Why it could not be made, when path() is empty.
    const std::string& why_not() const { return why_not_; }

private:
    std::string path_;
    std::string why_not_;
    std::string name_;  // its entry in the parent
    int parent_fd_ = -1;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Why a folder may not be worked in by its name alone ("" when it may), as
// "'FOLDER' belongs to another user": a user other than this one and the
// superuser owns it, or it may be written by any user, or by a group other
// than the user's own, without the sticky bit, so that another user can
// rename its entries (the rule log rotators follow for insecure parent
// folders).
std::string renamable_by_others(const std::string& folder);

// Whether a move may replace what stands at the final name.
enum class replacing : bool { allowed, never };

// Moves the finished file `from` (or a folder and the files directly in it) to
// the name `to`, replacing a file there unless `how` is never (then
// name_taken, and nothing moved, when something stands there): the data
// flushed, the rename, then the folder of `to` flushed (and the folder `from`
// left, when another). The first call refused is returned, and nothing after
// it is done.
disk_status move_into_place(disk& storage, const std::string& from, const std::string& to,
                            replacing how = replacing::allowed);

// Writes `bytes`, a file made whole in memory, as the new file `path` (in a
// folder of the command's beside the file's final place): one create, the
// bytes in one write, their flush to the device and one close. The file then
// takes its final name by a rename alone, and a crash after that rename
// finds it whole. The first call refused is returned, and the file made is
// removed again.
disk_status put_out_whole(disk& storage, const std::string& path, std::string_view bytes);

// A file made whole in memory and where it goes.
struct whole_file {
    std::string path;
    std::string_view bytes;
};

// The same for several files at once: each made and written, the writing
// of all of them to the device started, then each flushed and closed, so
// that the flushes wait for the device together rather than one after
// another. The first call refused is returned with the index of its file in
// `refused_at`, and every file made is removed again.
disk_status put_out_whole(disk& storage, std::span<const whole_file> files, std::size_t& refused_at);

// The folder a path names its entry in ("." for a bare name).
std::string folder_of(const std::string& path);

}  // namespace kestran

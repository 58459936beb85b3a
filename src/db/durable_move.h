// New files take their final name only when whole. A file is written under a
// temporary name (or into a temporary folder beside its final place) and then
// moved into place: its data flushed to the device, renamed, and the folder
// flushed after the rename, so that after a crash or a power cut the final
// name holds the old file or the whole new one, never an empty or half-written
// file.
#pragma once

#include <string>

#include "db/disk.h"

namespace kestran {

// A private folder made inside `parent` for the files of one command,
// removed with whatever it still holds when it goes.
class temporary_folder {
public:
    // `prefix` begins the folder's name (".kestran-import-").
    temporary_folder(const std::string& parent, const std::string& prefix);
    ~temporary_folder();
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;

    const std::string& path() const { return path_; }
    // Why it could not be made, when path() is empty.
    const std::string& why_not() const { return why_not_; }

private:
    std::string path_;
    std::string why_not_;
};

// Moves the finished file `from` (or a folder and the files directly in it) to
// the name `to`, replacing a file there: the data flushed, the rename, then
// the folder of `to` flushed (and the folder `from` left, when another). The
// first call refused is returned, and nothing after it is done.
disk_status move_into_place(disk& storage, const std::string& from, const std::string& to);

// The folder a path names its entry in ("." for a bare name).
std::string folder_of(const std::string& path);

}  // namespace kestran

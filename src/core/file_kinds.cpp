/*
 * Sorts the mode bits of a stat result into words; a link shows up only if the caller used lstat,
 * since stat follows links.
 */
#include "core/file_kinds.h"

namespace kestran {

std::string special_kind(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return "";
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    return "not a regular file";
}

}  // namespace kestran

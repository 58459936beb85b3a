// What stands at a name, looked at without following a link: the commands
// that write beside other users' files refuse what is not a regular file.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kestran {

// The kind of a file that is not a regular file, in words ("a FIFO", "a
// device", "a socket", "a folder", "a symbolic link"), "" for a regular file.
std::string special_kind(const struct stat& info);

}  // namespace kestran

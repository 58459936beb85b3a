// Another user beside the one a command runs as: a real process that
// watches a folder (inotify) and, the moment an entry whose name begins with
// a prefix appears there, renames it aside and puts a link to a folder of
// its choosing in its place. Run as the superuser, the process becomes the
// unprivileged user nobody first, and the watched folder is given to it, as
// a shared folder of another user's would be.
#pragma once

#include <sys/types.h>

#include <string>

namespace kestran {

class folder_swapper {
public:
    // Watches `folder` for new entries beginning with `prefix`; each is
    // swapped for a symbolic link to `target`.
    folder_swapper(const std::string& folder, const std::string& prefix, const std::string& target);
    // Ends the process and waits for it.
    ~folder_swapper();
    folder_swapper(const folder_swapper&) = delete;
    folder_swapper& operator=(const folder_swapper&) = delete;

    // Whether the process started and watches the folder.
    bool watching() const { return watching_; }
    // How many entries it has swapped so far.
    int swaps() const;

private:
    pid_t child_ = -1;
    std::string folder_;
    bool watching_ = false;
};

}  // namespace kestran

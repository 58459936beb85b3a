// Where an import's --report FILE goes. A regular file, or a name where
// none is yet, is written whole into a private folder beside it and moved
// to the name once the database is in place (an earlier report there is
// replaced; a name that was free is taken only while it is still free). A
// character device (/dev/null, a terminal) or a FIFO is written in place,
// never replaced: a FIFO is given the printer's short wait for a reader, and
// a reader that takes nothing for a while ends the write. A symbolic link,
// a socket, a block device or a folder is refused before any work.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "db/disk.h"
#include "db/durable_move.h"

namespace kestran::gis {

class report_target {
public:
    // Looks at what `path` names, without following a link.
    explicit report_target(std::string path);

    // Why the report cannot go to the path ("" when it can): said before
    // any work.
    const std::string& refusal() const { return refusal_; }
    // Makes the private folder of a file report; false with why_not() when
    // it cannot be made. Done while the signals that end a command are
    // held, so that the folder goes whatever happens.
    bool prepare();
    // Writes the text whole (into the private folder on `storage`: made,
    // written in one call and closed; or keeps it for a device or FIFO);
    // false with why_not().
    bool write(disk& storage, const std::string& text);
    // The report at its name; `stopped` tells whether a signal came that
    // asks the command to end (a wait on a FIFO stops for it).
    bool put_in_place(disk& storage, const std::function<bool()>& stopped);
    const std::string& why_not() const { return why_not_; }

private:
    bool written_in_place(const std::function<bool()>& stopped);

    std::string path_;
    std::string refusal_;
    bool in_place_ = false;  // a character device or a FIFO
    bool existed_ = false;   // a regular file stood at the name
    std::optional<temporary_folder> folder_;
    std::string temporary_;
    std::string text_;
    std::string why_not_;
};

}  // namespace kestran::gis

// Checks on a faulty_disk journal that a file reached its final name
// durably: its data flushed after its last write and before the rename that
// (or the rename that replaces nothing) gave it the name, and the folder of that name flushed after the rename.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/durable_move.h"

namespace kestran::testing {

inline ::testing::AssertionResult moved_durably(const std::vector<std::string>& journal, const std::string& to) {
    std::size_t rename = journal.size();
    std::string from;
    for (std::size_t i = 0; i < journal.size(); ++i)
        for (const std::string kind : {"rename ", "rename_new "})
            if (journal[i].starts_with(kind) && journal[i].ends_with(" " + to)) {
                rename = i;
                from = journal[i].substr(kind.size(), journal[i].size() - kind.size() - to.size() - 1);
            }
    if (rename == journal.size()) return ::testing::AssertionFailure() << "nothing was renamed to " << to;
    std::size_t last_write = 0;
    std::size_t synced = journal.size();
    for (std::size_t i = 0; i < rename; ++i) {
        if (journal[i] == "write " + from || journal[i] == "create " + from) last_write = i;
        if (journal[i] == "sync " + from || journal[i] == "sync_folder " + from) synced = i;
    }
    if (synced == journal.size() || synced < last_write)
        return ::testing::AssertionFailure()
               << from << " was not flushed after its last write and before it became " << to;
    for (std::size_t i = rename + 1; i < journal.size(); ++i)
        if (journal[i] == "sync_folder " + folder_of(to)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the folder of " << to << " was not flushed after the rename";
}

}  // namespace kestran::testing

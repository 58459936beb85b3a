/*
 * Checks on real files in a scratch folder that a move into place flushes the contents, then
 * renames, then flushes the folders that hold the names. A fault double in front of the real disk
 * refuses chosen calls and writes flushes and renames to a journal. The journal is compared whole,
 * so a flush added, dropped or moved fails a test.
 */
#include "db/durable_move.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/durable_journal.h"
#include "support/faulty_disk.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

using testing::moved_durably;

struct durable_move_test : ::testing::Test {
    scratch_folder folder;
    // Members are built in declaration order: root needs folder and disk needs real, so neither
    // pair may be swapped.
    std::string root = folder.path.string();
    posix_disk real;
    faulty_disk disk{real};
    std::vector<std::string> journal;
    durable_move_test() { disk.journal = &journal; }
};

TEST_F(durable_move_test, a_file_is_flushed_before_it_takes_its_name_and_its_folder_after) {
    folder.write("OLD", "old bytes");
    folder.write(".new", "new bytes");
    ASSERT_EQ(move_into_place(disk, root + "/.new", root + "/OLD"), disk_status::ok);
    EXPECT_EQ(folder.read("OLD"), "new bytes");
    EXPECT_FALSE(folder.has(".new"));
    EXPECT_EQ(journal, (std::vector<std::string>{"sync " + root + "/.new", "rename " + root + "/.new " + root + "/OLD",
                                                 "sync_folder " + root}));
    EXPECT_TRUE(moved_durably(journal, root + "/OLD"));
}

TEST_F(durable_move_test, a_folder_moves_with_each_of_its_files_flushed_and_both_folders_after) {
    std::filesystem::create_directory(folder.path / "work");
    std::filesystem::create_directory(folder.path / "work" / ".set");
    folder.write("work/.set/a.shp", "a");
    ASSERT_EQ(move_into_place(disk, root + "/work/.set", root + "/set"), disk_status::ok);
    EXPECT_EQ(folder.read("set/a.shp"), "a");
    // The rename changes two folders, so both are flushed, the receiving one first; within a
    // single folder one flush is enough.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"sync " + root + "/work/.set/a.shp", "sync_folder " + root + "/work/.set",
                                        "rename " + root + "/work/.set " + root + "/set", "sync_folder " + root,
                                        "sync_folder " + root + "/work"}));
}

TEST_F(durable_move_test, a_refused_flush_stops_before_the_rename) {
    folder.write("OLD", "old bytes");
    folder.write(".new", "new bytes");
    // Each pass refuses the first call of one kind. Both files must come through untouched, which
    // also gives the next pass its starting state.
    for (const faulty_disk::call kind : {faulty_disk::call::open, faulty_disk::call::sync, faulty_disk::call::rename}) {
        disk.fail_at(kind, 1, faulty_disk::fault::io_error);
        EXPECT_EQ(move_into_place(disk, root + "/.new", root + "/OLD"), disk_status::io_error);
        EXPECT_EQ(folder.read("OLD"), "old bytes");
        EXPECT_EQ(folder.read(".new"), "new bytes");
    }
    disk.heal();
    EXPECT_EQ(move_into_place(disk, root + "/missing", root + "/OLD"), disk_status::not_found);
    EXPECT_EQ(folder.read("OLD"), "old bytes");
}

}  // namespace
}  // namespace kestran

/*
 * Checks how files reach their final names durably: move_into_place renames a finished file or
 * folder, and put_out_whole writes bytes held in memory. The calls run on a real scratch folder
 * through a fault-injecting disk that notes them in a journal. Tests set files up through the
 * folder, run the call through the disk, then compare what is left with the journal's order or the
 * disk's counts. Refusals are armed with fail_at before the call under test.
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

// Members are built in the order they stand: root needs the folder's path and disk needs real. The
// journal is attached in the constructor body, once the vector exists.
struct durable_move_test : ::testing::Test {
    scratch_folder folder;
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
    // The match is exact, so an extra call fails it too. Setup through the folder leaves no entry.
    // Source and target share one parent, so one sync_folder is enough.
    EXPECT_EQ(journal, (std::vector<std::string>{"sync " + root + "/.new", "rename " + root + "/.new " + root + "/OLD",
                                                 "sync_folder " + root}));
    EXPECT_TRUE(moved_durably(journal, root + "/OLD"));
}

// Here the rename changes two parents: root gains an entry and root/work loses one, so both are
// flushed afterwards. The file inside and the moved folder itself are flushed first, so that the
// new name does not appear ahead of its contents.
TEST_F(durable_move_test, a_folder_moves_with_each_of_its_files_flushed_and_both_folders_after) {
    std::filesystem::create_directory(folder.path / "work");
    std::filesystem::create_directory(folder.path / "work" / ".set");
    folder.write("work/.set/a.shp", "a");
    ASSERT_EQ(move_into_place(disk, root + "/work/.set", root + "/set"), disk_status::ok);
    EXPECT_EQ(folder.read("set/a.shp"), "a");
    EXPECT_EQ(journal,
              (std::vector<std::string>{"sync " + root + "/work/.set/a.shp", "sync_folder " + root + "/work/.set",
                                        "rename " + root + "/work/.set " + root + "/set", "sync_folder " + root,
                                        "sync_folder " + root + "/work"}));
}

TEST_F(durable_move_test, a_refused_flush_stops_before_the_rename) {
    folder.write("OLD", "old bytes");
    folder.write(".new", "new bytes");
    // The refusals follow the order of the steps, and each pass relies on the one before having
    // left both files untouched. A refused folder flush is not among them, since by then the
    // rename has replaced OLD.
    for (const faulty_disk::call kind : {faulty_disk::call::open, faulty_disk::call::sync, faulty_disk::call::rename}) {
        disk.fail_at(kind, 1, faulty_disk::fault::io_error);
        EXPECT_EQ(move_into_place(disk, root + "/.new", root + "/OLD"), disk_status::io_error);
        EXPECT_EQ(folder.read("OLD"), "old bytes");
        EXPECT_EQ(folder.read(".new"), "new bytes");
    }
    // Clears the armed fault, so that not_found comes from the absent source.
    disk.heal();
    EXPECT_EQ(move_into_place(disk, root + "/missing", root + "/OLD"), disk_status::not_found);
    EXPECT_EQ(folder.read("OLD"), "old bytes");
}

// Bytes made in memory reach their file in one create, one write and one
// flush, so that a rename alone then gives them their final name.
TEST_F(durable_move_test, a_file_made_in_memory_goes_out_in_one_write_and_one_flush) {
    // 389 letters and a closing 0x1A byte make 390 bytes, no multiple of 128, yet one transfer is
    // expected.
    const std::string bytes = std::string(3 * 128 + 5, 'g') + "\x1A";
    ASSERT_EQ(put_out_whole(disk, root + "/.new", bytes), disk_status::ok);
    EXPECT_EQ(folder.read(".new"), bytes);
    EXPECT_EQ(disk.calls(faulty_disk::call::create), 1);
    EXPECT_EQ(disk.transfers(faulty_disk::call::write_block), 1);
    EXPECT_EQ(disk.calls(faulty_disk::call::sync), 1);
    EXPECT_EQ(disk.calls(faulty_disk::call::close), 1);
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(journal.front(), "create " + root + "/.new");
    EXPECT_EQ(journal.back(), "sync " + root + "/.new");
    EXPECT_EQ(disk.calls(faulty_disk::call::open) + disk.calls(faulty_disk::call::read_block) +
                  disk.calls(faulty_disk::call::size_of) + disk.calls(faulty_disk::call::list),
              0);

    // An empty file is made and flushed all the same.
    ASSERT_EQ(put_out_whole(disk, root + "/.empty", ""), disk_status::ok);
    EXPECT_TRUE(folder.has(".empty"));
    EXPECT_EQ(folder.read(".empty"), "");
}

// Each call refused in turn is returned, and leaves no file behind where
// the file was made; a file that could not be made is no file at all.
TEST_F(durable_move_test, a_refused_put_out_leaves_no_file) {
    // The status told can differ from the fault: a short_write reaches the caller as disk_full.
    struct refusal {
        faulty_disk::call kind;
        faulty_disk::fault how;
        disk_status told;
    };
    for (const refusal& r :
         {refusal{faulty_disk::call::create, faulty_disk::fault::no_room, disk_status::no_room},
          refusal{faulty_disk::call::write_block, faulty_disk::fault::disk_full, disk_status::disk_full},
          refusal{faulty_disk::call::write_block, faulty_disk::fault::short_write, disk_status::disk_full},
          refusal{faulty_disk::call::sync, faulty_disk::fault::io_error, disk_status::io_error},
          refusal{faulty_disk::call::close, faulty_disk::fault::io_error, disk_status::io_error}}) {
        SCOPED_TRACE(faulty_disk::name_of(r.kind) + " " + faulty_disk::name_of(r.how));
        disk.fail_at(r.kind, 1, r.how);
        EXPECT_EQ(put_out_whole(disk, root + "/.new", std::string(1000, 'x')), r.told);
        // Shows that the armed call was reached, so the status stems from this row's fault.
        EXPECT_TRUE(disk.tripped());
        EXPECT_FALSE(folder.has(".new"));
    }
}

// Several files put out at once: all written before any is flushed, and a
// call refused for any one of them (the second file's here) is told with
// that file, leaving none of them behind.
TEST_F(durable_move_test, files_put_out_together_are_flushed_after_every_write_or_all_removed) {
    // Each within one block, so that a file's write is one block's.
    const std::string one(100, '1'), two(80, '2'), three(60, '3');
    const std::vector<whole_file> files = {{root + "/.one", one}, {root + "/.two", two}, {root + "/.three", three}};
    // 99 is no index into three files, so the 1 expected after the first refusal must have been
    // stored by the call.
    std::size_t refused_at = 99;
    ASSERT_EQ(put_out_whole(disk, files, refused_at), disk_status::ok);
    EXPECT_EQ(folder.read(".one"), one);
    EXPECT_EQ(folder.read(".three"), three);
    std::vector<std::string> kinds;
    for (const std::string& entry : journal) kinds.push_back(entry.substr(0, entry.find(' ')));
    EXPECT_EQ(kinds, (std::vector<std::string>{"create", "write", "create", "write", "create", "write", "sync", "sync",
                                               "sync"}));
    for (const auto& [kind, how] : {std::pair{faulty_disk::call::create, faulty_disk::fault::no_room},
                                    {faulty_disk::call::write_block, faulty_disk::fault::disk_full},
                                    {faulty_disk::call::sync, faulty_disk::fault::io_error},
                                    {faulty_disk::call::close, faulty_disk::fault::io_error}}) {
        SCOPED_TRACE(faulty_disk::name_of(kind));
        // Clears the files of the successful run, which would otherwise make the absence check
        // below fail for a file the refused call had not reached.
        for (const char* name : {".one", ".two", ".three"}) std::filesystem::remove(root + "/" + name);
        // The count starts at arming, not at the first put-out. Each file takes one call of each
        // kind, so the second belongs to .two, which is index 1 in files.
        disk.fail_at(kind, 2, how);
        EXPECT_NE(put_out_whole(disk, files, refused_at), disk_status::ok);
        EXPECT_TRUE(disk.tripped());
        EXPECT_EQ(refused_at, 1u);
        for (const char* name : {".one", ".two", ".three"}) EXPECT_FALSE(folder.has(name)) << name;
    }
}

}  // namespace
}  // namespace kestran

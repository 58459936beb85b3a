// A database on a file system that refuses locks: the program says so once,
// at start, and goes on as a single-operator program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/app_fixture.h"

namespace kestran::testing {
namespace {

// The real disk on a mount that keeps no locks (fcntl answers ENOLCK).
class lockless_disk : public posix_disk {
public:
    disk_status lock(int /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*length*/, lock_mode /*mode*/) override {
        return disk_status::no_locks;
    }
    disk_status lock_held(int /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*length*/, lock_mode /*mode*/,
                          bool& held, std::uint64_t& at) override {
        held = false;
        at = 0;
        return disk_status::no_locks;
    }
};

class no_locks_test : public app_fixture {};

constexpr const char* said = "NO LOCKS ON THIS DISK: ONE OPERATOR AT A TIME - PRESS A KEY";

TEST_F(no_locks_test, a_disk_that_refuses_locks_is_told_once_at_start_and_the_editor_saves_alone) {
    define_database();
    lockless_disk lockless;
    record_files lockless_files(lockless);
    headless_console console;
    recording_chainer chained;
    program_state program(console.con, lockless_files, chained);
    console.keys.keep_screens = true;
    console.keys.type(" ");          // the notice
    choose_option(console.keys, 2);  // CREATE OR EDIT POLYGON DATA
    console.keys.type("\r");         // the new geometry file notice
    choose_option(console.keys, 1);  // CREATE A NEW POLYGON
    console.keys.type("2\r\r3\r100\t100\r200\t100\r150\t200\r");
    console.keys.type("R\r ");  // regular drawing, any key ends it
    console.keys.type("S\r");
    choose_option(console.keys, 1);  // CREATE A NEW POLYGON, again
    console.keys.type("2\r\r\r");    // no node count: back to the menu
    choose_last_option(console.keys);
    ASSERT_EQ(run_program(program), 0);

    const std::vector<video_screen>& seen = console.keys.screens;
    const auto says_it = [](const video_screen& screen) { return screen_row(screen, 23).starts_with(said); };
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(says_it(seen.front())) << screen_row(seen.front(), 23);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), says_it), 1);
    // The polygon was saved, alone, and the folder keeps no holder file.
    EXPECT_EQ(file_bytes("TOWNS.DBD").substr(0, 2), "1,");
    EXPECT_FALSE(std::filesystem::exists("TOWNS.LCK"));
}

}  // namespace
}  // namespace kestran::testing

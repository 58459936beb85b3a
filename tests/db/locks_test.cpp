// The operators' locks on the real disk: each program is a record layer of
// its own, and the disk's locks belong to open files, so two of them in one
// process refuse each other as two processes do; a child process shows that
// a lock ends with its holder, however it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "db/disk.h"
#include "db/locks.h"
#include "db/polygon_slot.h"
#include "db/record_file.h"
#include "db/settings.h"
#include "support/scratch_folder.h"

namespace kestran::testing {
namespace {

constexpr std::size_t slot_bytes = polygon_slot_records * polygon_record_length;

class locks_test : public ::testing::Test {
protected:
    locks_test() {
        names.database_name = "TOWNS.";
        dir.write("TOWNS.DBD", "0,4,0,100,0,100\r\n");
        dir.write("TOWNS.GEO", std::string(4 * slot_bytes, '0'));
        dir.write("TOWNS.REC", std::string(5 * 70, '1'));
    }

    // Another operator's program on the same folder.
    std::unique_ptr<record_files> program(const std::string& user) {
        drive_map drives;
        drives.current = dir.path.string();
        auto files = std::make_unique<record_files>(real, drives);
        files->locks.me = {user, "maps", "04:12"};
        files->locks.gate_patience = std::chrono::milliseconds(0);
        return files;
    }

    scratch_folder dir;
    posix_disk real;
    settings names;
};

TEST_F(locks_test, an_area_in_one_editor_is_refused_to_another_naming_its_holder_until_given_back) {
    auto anna = program("anna");
    auto bert = program("bert");
    lock_holder holder;
    ASSERT_EQ(take_area(*anna, names, 2, holder), lock_answer::granted);
    EXPECT_EQ(take_area(*anna, names, 2, holder), lock_answer::granted);  // held already
    ASSERT_EQ(take_area(*bert, names, 2, holder), lock_answer::refused);
    EXPECT_EQ(holder.user, "anna");
    EXPECT_EQ(holder.host, "maps");
    EXPECT_EQ(holder.since, "04:12");
    EXPECT_EQ(holder.doing, "POLYGON 2");
    EXPECT_EQ(holder_words(holder), "ANNA@MAPS SINCE 04:12");
    EXPECT_EQ(holder_text(holder), "anna@maps since 04:12 (POLYGON 2)");

    // Two areas of one database, one operator each.
    EXPECT_EQ(take_area(*bert, names, 3, holder), lock_answer::granted);
    // Asking for an area held elsewhere keeps the one held.
    EXPECT_EQ(take_area(*anna, names, 3, holder), lock_answer::refused);
    EXPECT_EQ(holder.user, "bert");
    EXPECT_EQ(take_area(*bert, names, 2, holder), lock_answer::refused);

    give_back_area(*anna);
    EXPECT_EQ(take_area(*bert, names, 2, holder), lock_answer::granted);
    EXPECT_EQ(take_area(*anna, names, 3, holder), lock_answer::granted);  // bert moved on from 3
}

TEST_F(locks_test, whole_database_work_waits_for_no_area_and_locks_every_area_while_it_runs) {
    auto anna = program("anna");
    auto bert = program("bert");
    lock_holder holder;
    ASSERT_EQ(take_area(*anna, names, 4, holder), lock_answer::granted);
    {
        const whole_database_hold every_area(*bert, names, "GLOBAL REPLACE");
        EXPECT_EQ(every_area.answer(), lock_answer::refused);
        EXPECT_EQ(every_area.holder().user, "anna");
        EXPECT_EQ(every_area.holder().doing, "POLYGON 4");
    }
    give_back_area(*anna);
    {
        const whole_database_hold every_area(*bert, names, "GLOBAL REPLACE");
        ASSERT_EQ(every_area.answer(), lock_answer::granted);
        EXPECT_EQ(take_area(*anna, names, 1, holder), lock_answer::refused);
        EXPECT_EQ(holder.user, "bert");
        EXPECT_EQ(holder.doing, "GLOBAL REPLACE");
        const whole_database_hold second(*anna, names, "ADDING AREAS");
        EXPECT_EQ(second.answer(), lock_answer::refused);
    }
    EXPECT_EQ(take_area(*anna, names, 1, holder), lock_answer::granted);
}

TEST_F(locks_test, writes_are_held_from_readers_and_readers_from_writes_never_waited_for_beyond_the_patience) {
    auto anna = program("anna");
    auto bert = program("bert");
    auto carl = program("carl");
    lock_holder holder;
    ASSERT_EQ(take_area(*anna, names, 1, holder), lock_answer::granted);
    {
        const database_gate saving(*anna, names, lock_mode::exclusive);
        ASSERT_EQ(saving.answer(), lock_answer::granted);
        const database_gate reading(*bert, names, lock_mode::shared);
        EXPECT_EQ(reading.answer(), lock_answer::refused);
        EXPECT_EQ(reading.holder().user, "anna");
    }
    {
        const database_gate reading(*bert, names, lock_mode::shared);
        const database_gate reading_too(*carl, names, lock_mode::shared);
        EXPECT_EQ(reading.answer(), lock_answer::granted);
        EXPECT_EQ(reading_too.answer(), lock_answer::granted);
        const database_gate saving(*anna, names, lock_mode::exclusive);
        EXPECT_EQ(saving.answer(), lock_answer::refused);
    }
    const database_gate saving(*anna, names, lock_mode::exclusive);
    EXPECT_EQ(saving.answer(), lock_answer::granted);
}

TEST_F(locks_test, a_replacement_is_refused_while_an_operator_has_the_database_open_and_keeps_operators_out) {
    auto anna = program("anna");
    auto importer = program("ivan");
    lock_holder holder;
    ASSERT_EQ(join_database(*anna, names, "", holder), lock_answer::granted);
    {
        const replacement_hold replacing(*importer, names, "IMPORT");
        EXPECT_EQ(replacing.answer(), lock_answer::refused);
        EXPECT_EQ(replacing.holder().user, "anna");
    }
    give_back_all_locks(*anna);
    {
        const replacement_hold replacing(*importer, names, "IMPORT");
        ASSERT_EQ(replacing.answer(), lock_answer::granted);
        EXPECT_EQ(join_database(*anna, names, "", holder), lock_answer::refused);
        EXPECT_EQ(holder.user, "ivan");
        EXPECT_EQ(holder.doing, "IMPORT");
        EXPECT_EQ(take_area(*anna, names, 1, holder), lock_answer::refused);
    }
    EXPECT_EQ(take_area(*anna, names, 1, holder), lock_answer::granted);
}

TEST_F(locks_test, a_replacement_leaves_no_holder_file_where_there_was_none) {
    dir.write("TOWNS.LCK", "");
    std::filesystem::remove(dir.path / "TOWNS.LCK");
    auto importer = program("ivan");
    {
        const replacement_hold replacing(*importer, names, "IMPORT");
        ASSERT_EQ(replacing.answer(), lock_answer::granted);
        EXPECT_TRUE(dir.has("TOWNS.LCK"));
    }
    EXPECT_FALSE(dir.has("TOWNS.LCK"));
    // A reader that must leave the folder as it was reads unlocked.
    const database_gate reading(*importer, names, lock_mode::shared, false);
    EXPECT_EQ(reading.answer(), lock_answer::granted);
    EXPECT_TRUE(reading.unlocked());
    EXPECT_FALSE(dir.has("TOWNS.LCK"));
}

TEST_F(locks_test, the_holder_file_goes_with_the_last_program_to_leave) {
    auto anna = program("anna");
    auto bert = program("bert");
    lock_holder holder;
    ASSERT_EQ(join_database(*anna, names, "", holder), lock_answer::granted);
    ASSERT_EQ(take_area(*bert, names, 1, holder), lock_answer::granted);
    EXPECT_TRUE(dir.has("TOWNS.LCK"));
    anna.reset();
    EXPECT_TRUE(dir.has("TOWNS.LCK"));
    {
        // A reader still at work keeps it too.
        auto carl = program("carl");
        const database_gate reading(*carl, names, lock_mode::shared);
        ASSERT_EQ(reading.answer(), lock_answer::granted);
        give_back_all_locks(*bert);
        EXPECT_TRUE(dir.has("TOWNS.LCK"));
    }
    ASSERT_EQ(join_database(*bert, names, "", holder), lock_answer::granted);
    bert.reset();
    EXPECT_FALSE(dir.has("TOWNS.LCK"));
    // The next program makes it anew, and the operators see each other again.
    auto dora = program("dora");
    auto emil = program("emil");
    ASSERT_EQ(take_area(*dora, names, 2, holder), lock_answer::granted);
    ASSERT_EQ(take_area(*emil, names, 2, holder), lock_answer::refused);
    EXPECT_EQ(holder.user, "dora");
}

TEST_F(locks_test, the_stored_bytes_of_the_held_area_show_a_change_by_another_program) {
    auto anna = program("anna");
    lock_holder holder;
    EXPECT_EQ(stored_area_bytes(*anna), "");
    ASSERT_EQ(take_area(*anna, names, 2, holder), lock_answer::granted);
    const std::string loaded = stored_area_bytes(*anna);
    EXPECT_EQ(loaded, std::string(slot_bytes, '0') + "\n" + std::string(70, '1'));
    std::string geo = dir.read("TOWNS.GEO");
    geo[slot_bytes + 30] = '9';  // area 2's slot
    dir.write("TOWNS.GEO", geo);
    EXPECT_NE(stored_area_bytes(*anna), loaded);
    std::string other = dir.read("TOWNS.GEO");
    other[slot_bytes + 30] = '0';
    other[30] = '9';  // area 1's slot: no business of area 2
    dir.write("TOWNS.GEO", other);
    EXPECT_EQ(stored_area_bytes(*anna), loaded);
}

// A geometry or status file made anew under an operator (as the first polygon saved
// into an empty one makes it) neither frees the area for another nor hides
// the new file's bytes from the save's comparison.
TEST_F(locks_test, an_area_stays_held_and_followed_when_its_geometry_file_is_made_anew) {
    auto anna = program("anna");
    auto bert = program("bert");
    lock_holder holder;
    ASSERT_EQ(take_area(*anna, names, 1, holder), lock_answer::granted);
    for (const char* name : {"TOWNS.GEO", "TOWNS.REC"}) std::filesystem::remove(dir.path / name);
    dir.write("TOWNS.GEO", std::string(slot_bytes, '7'));
    dir.write("TOWNS.REC", std::string(5 * 70, '1'));
    EXPECT_EQ(take_area(*bert, names, 1, holder), lock_answer::refused);
    EXPECT_EQ(holder.user, "anna");
    EXPECT_EQ(stored_area_bytes(*anna), std::string(slot_bytes, '7') + "\n" + std::string(70, '1'));
    // The whole database is held from others as well.
    const whole_database_hold every_area(*bert, names, "GLOBAL REPLACE");
    EXPECT_EQ(every_area.answer(), lock_answer::refused);
    EXPECT_EQ(every_area.holder().user, "anna");
}

// A record in the holder file is the holder's own text: what it says is shown
// as printable characters only, however it was garbled.
TEST_F(locks_test, a_garbled_holder_record_is_shown_as_its_printable_characters) {
    auto anna = program("an\x1b[2Jna");
    anna->locks.me.host = std::string(300, 'h');
    auto bert = program("bert");
    lock_holder holder;
    ASSERT_EQ(take_area(*anna, names, 2, holder), lock_answer::granted);
    ASSERT_EQ(take_area(*bert, names, 2, holder), lock_answer::refused);
    EXPECT_EQ(holder.user, "an[2Jna");
    EXPECT_EQ(holder.host, std::string(24, 'h'));
}

TEST_F(locks_test, a_lock_ends_with_its_holder_killed) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto anna = program("anna");
        lock_holder held;
        const bool taken = take_area(*anna, names, 2, held) == lock_answer::granted;
        (void)!::write(ready[1], taken ? "y" : "n", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');
    auto bert = program("bert");
    lock_holder holder;
    EXPECT_EQ(take_area(*bert, names, 2, holder), lock_answer::refused);
    EXPECT_EQ(holder.user, "anna");
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(take_area(*bert, names, 2, holder), lock_answer::granted);
}

// A disk that keeps no locks (the doubles) grants every lock and makes no
// holder file.
TEST(locks_without_a_disk_that_keeps_them, every_lock_is_granted_and_no_file_is_made) {
    scratch_folder dir;
    struct plain_disk : posix_disk {
        bool keeps_locks() const override { return false; }
    } plain;
    drive_map drives;
    drives.current = dir.path.string();
    record_files a(plain, drives);
    record_files b(plain, drives);
    settings names;
    names.database_name = "TOWNS.";
    lock_holder holder;
    EXPECT_EQ(take_area(a, names, 2, holder), lock_answer::granted);
    EXPECT_EQ(take_area(b, names, 2, holder), lock_answer::granted);
    const whole_database_hold every_area(b, names, "GLOBAL REPLACE");
    EXPECT_EQ(every_area.answer(), lock_answer::granted);
    EXPECT_FALSE(dir.has("TOWNS.LCK"));
}

}  // namespace
}  // namespace kestran::testing

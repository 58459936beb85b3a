// kestran journal and kestran replay: the journal of two operators' saves
// listed, that listing replayed onto the database as it was before them,
// and replays refused by a bad line, a full disk or a signal, every file of
// the database left as it was.
#include "app/edit_commands.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/locks.h"
#include "support/app_fixture.h"
#include "support/signalling_disk.h"

using namespace kestran;

namespace {

// Three outcomes are told apart: an edit with no refusal, a refusal with no edit, and neither,
// which is what an empty line and a line holding only a comment give.
TEST(replay_lines, edits_and_refusals) {
    struct line_case {
        const char* line;
        bool edit;            // an edit comes back
        const char* refusal;  // the start of the refusal, empty when none
    };
    // The refusals tell a missing argument from a malformed one: "set 3" lacks its nodes, while
    // "set 3 1;2" has a word that is not X,Y. Signs and forms are judged by place: -5,5 is a good
    // shift but -1 is no node number, and 1.5 is a good value to replace but no polygon number.
    const line_case cases[] = {
        {"", false, ""},
        {"   # only a comment", false, ""},
        {"set 3 \"RIVER # BEND\" 1,2 3.5,-4 5E2,6  # 2027-01-04T03:50:12Z ann", true, ""},
        {"set 3 1,2", true, ""},
        {"change 3 0 10,20", true, ""},
        {"insert 3 2 10,20", true, ""},
        {"delete 3 1", true, ""},
        {"shift 3 -5,5", true, ""},
        {"mirror 3", true, ""},
        {"rename 3 \"MILL END\"", true, ""},
        {"replace x 310 315", true, ""},
        {"replace Y 1.5 2", true, ""},
        {"move 3 1,2", false, "unknown edit 'move'"},
        {"set", false, "set takes a polygon number"},
        {"set x 1,2", false, "'x' is not a polygon number"},
        {"set 1.5 1,2", false, "'1.5' is not a polygon number"},
        {"set 3", false, "set takes the polygon's nodes"},
        {"set 3 1;2", false, "'1;2' is not a node X,Y"},
        {"set 3 \"OPEN 1,2", false, "a quote is not closed"},
        {"change 3 -1 1,2", false, "'-1' is not a node number"},
        {"change 3 1", false, "change takes a polygon, a node number and X,Y"},
        {"delete 3", false, "delete takes a polygon and a node number"},
        {"shift 3 5", false, "shift takes a polygon and DX,DY"},
        {"mirror 3 4", false, "mirror takes a polygon only"},
        {"rename 3 MILL", false, "rename takes a polygon and a \"NAME\""},
        {"replace z 1 2", false, "replace takes x or y"},
    };
    for (const line_case& c : cases) {
        const parsed_line parsed = parse_replay_line(c.line);
        EXPECT_EQ(parsed.edit.has_value(), c.edit) << c.line;
        // Only the start is compared, and an empty expectation matches any text, so this line
        // alone would let a good line come back with a refusal. The next check closes that gap by
        // requiring both to be empty or neither.
        EXPECT_TRUE(parsed.refusal.starts_with(c.refusal)) << c.line << ": " << parsed.refusal;
        EXPECT_EQ(parsed.refusal.empty(), std::string_view(c.refusal).empty()) << c.line;
    }
    // The # inside the quotes belongs to the name; the one after the nodes starts the comment. The
    // nodes must therefore number two, and the second's Y is -4, with nothing taken from "2027
    // ann".
    const parsed_line set = parse_replay_line("set 3 \"RIVER # BEND\" 1,2 3.5,-4  # 2027 ann");
    ASSERT_TRUE(set.edit);
    EXPECT_EQ(*set.edit->name, "RIVER # BEND");
    ASSERT_EQ(set.edit->nodes.size(), 2U);
    EXPECT_EQ(set.edit->nodes[1].second, decimal(-4));
}

// A date may stand alone, but a time needs at least hours and minutes, so "T09" is refused. Fields
// keep their leading zeros, and a T, not a space, parts date from time.
TEST(journal_times, the_forms_since_takes) {
    for (const char* good : {"2027-01-04", "2027-01-04T09:30", "2027-01-04T09:30:15", "2027-01-04T09:30:15Z"}) {
        EXPECT_TRUE(journal_time_valid(good)) << good;
    }
    for (const char* bad : {"", "yesterday", "2027-1-4", "2027-01-04 09:30", "2027-01-04T9:30", "2027-01-04T09"}) {
        EXPECT_FALSE(journal_time_valid(bad)) << bad;
    }
}

// Runs the real editor to fill the journal, then compares whole files. The database is handled as
// one string of bytes that can be taken, put back and compared. The journal, TOWNS.JNL, is not
// part of that string, so it survives put_database(), and a test that needs it reset must do so
// itself.
class edit_commands_test : public kestran::testing::app_fixture {
protected:
    // One start of the program by `user`: `keys` from the geographic data menu.
    void session(const char* user, const std::string& keys) {
        ::setenv("LOGNAME", user, 1);
        // The state is rebuilt in its own storage, so that the fixture's name for it stays good
        // while nothing remembered from the last operator carries over. The destructor must run
        // first, since placement new does not end the old object. Console, files and chainer are
        // the same ones, so the second session finds what the first stored.
        state.~program_state();
        new (&state) program_state(h.con, files, chainer);
        choose_option(h.keys, 2);
        h.keys.type(keys);
        // The script never leaves the program, so the run ends when it waits for a key beyond the
        // last one typed. The check after it makes sure that the script was used up, and that the
        // run did not stop early on some other screen.
        EXPECT_THROW(run(), input_ended);
        EXPECT_FALSE(h.keys.keys_left());
        reset_console();
    }
    std::string database() const {
        return file_bytes("TOWNS.DBD") + "|" + file_bytes("TOWNS.GEO") + "|" + file_bytes("TOWNS.REC");
    }
    void put_database(const std::string& bytes) const {
        // Undoes database(): for "D|G|R" the bars are at 1 and 3, and the middle part is 3 - 1 - 1
        // = 1 byte long. The first two bars decide, so neither the .DBD nor the .GEO bytes may
        // hold one; the .REC part is all that follows and may.
        const std::size_t a = bytes.find('|');
        const std::size_t b = bytes.find('|', a + 1);
        std::ofstream("TOWNS.DBD", std::ios::binary) << bytes.substr(0, a);
        std::ofstream("TOWNS.GEO", std::ios::binary) << bytes.substr(a + 1, b - a - 1);
        std::ofstream("TOWNS.REC", std::ios::binary) << bytes.substr(b + 1);
    }
    static void write_edits(const std::string& text) { std::ofstream("EDITS.TXT", std::ios::binary) << text; }
    // Goes through the fixture's own files, and so through the disk whose calls `faults` can make
    // fail.
    command_outcome replay(std::vector<std::string> args) { return replay_command(files, args); }

    // Two saves of area 1 by two users: ann creates it, bob moves node 1.
    void two_saves() {
        define_database();
        before = database();
        // The new data file notice, CREATE (the first option) of area 1 with
        // three nodes; then EDIT (P moves the bar down to it) and node 1
        // typed again.
        session("ann", "\r\r1\r\r3\r100\t100\r200\t100\r150\t200\rR\r S\r");
        // Nodes count from 0, so node 1 is the second: 200,100 becomes 250,120 and the other two
        // stay.
        session("bob", "P\r1\r\rR\r 1\r250\t120\rR\r S\r");
        after = database();
    }
    // The defined database with no polygon saved yet. Both strings are empty until two_saves() has
    // run, so a test calls that first.
    std::string before;
    // The same files once both saves are in; the state that refused replays must leave untouched.
    std::string after;
};

TEST_F(edit_commands_test, two_saves_by_two_users_are_listed_and_replay_to_the_same_bytes) {
    two_saves();
    const command_outcome listed = journal_command(files, {});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The expected text stops at the # because the time of the save follows it, which differs from
    // run to run; the user and the earlier outline are checked from the other end. Bob moved one
    // node, yet his line sets the whole outline, so each line can be replayed without knowing how
    // the edit was made.
    const std::string ann_line = "set 1 \"COUNTY\" 100,100 200,100 150,200  # ";
    const std::string bob_line = "set 1 \"COUNTY\" 100,100 250,120 150,200  # ";
    const std::size_t first_end = listed.out.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    const std::string first = listed.out.substr(0, first_end);
    // The 2 takes off both newlines, the one after the first line and the one at the end: in
    // "ab\ncd\n" the size is 6 and first_end is 2, which leaves the two characters "cd".
    const std::string second = listed.out.substr(first_end + 1, listed.out.size() - first_end - 2);
    EXPECT_TRUE(first.starts_with(ann_line)) << first;
    EXPECT_TRUE(first.ends_with(" ann, before: none")) << first;
    EXPECT_TRUE(second.starts_with(bob_line)) << second;
    EXPECT_TRUE(second.ends_with(" bob, before: 100,100 200,100 150,200")) << second;

    // Filters: by area, and by a time after every save.
    EXPECT_EQ(journal_command(files, {"--area", "1"}).out, listed.out);
    EXPECT_EQ(journal_command(files, {"--area", "2"}).out, "");
    EXPECT_EQ(journal_command(files, {"--since", "2999-01-01"}).out, "");
    EXPECT_EQ(journal_command(files, {"--since", "2000-01-01T00:00"}).out, listed.out);
    // Arguments that cannot be understood give status 2; a replay that is refused gives 1.
    EXPECT_EQ(journal_command(files, {"--since", "soon"}).status, 2);
    EXPECT_EQ(journal_command(files, {"--area"}).status, 2);

    // The listing replayed onto the database as it was before both saves.
    const std::string database_after = after;
    put_database(before);
    write_edits(listed.out);
    const command_outcome dry = replay({"EDITS.TXT", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    // Two lines set polygon 1, but the report has one line for each polygon, with its final state.
    // It counts as newly stored because the database put back has no outline for it.
    EXPECT_EQ(dry.out, "polygon 1 \"COUNTY\": 3 nodes, newly stored\n");
    EXPECT_EQ(database(), before);
    const command_outcome applied = replay({"EDITS.TXT"});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(database(), database_after);
}

TEST_F(edit_commands_test, one_refused_line_refuses_the_file_and_changes_nothing) {
    two_saves();
    struct bad_case {
        std::string edits;
        std::string said;
    };
    const bad_case cases[] = {
        {"change 1 0 120,110\nchange 1 9 1,1\n", "EDITS.TXT:2: no node 9 in polygon 1"},
        {"shift 1 5,5\n\nset 2 1,1 2000,1\n",
         "EDITS.TXT:3: node 2000,1 lies outside the map (X 0 to 1000, Y 0 to 500)"},
        {"set 4 1,1\n", "EDITS.TXT:1: no polygon 4 in this database (1 to 3)"},
        {"change 2 0 1,1\n", "EDITS.TXT:1: polygon 2 has no nodes to change"},
        {"delete 1 0\ndelete 1 0\ndelete 1 0\n", "EDITS.TXT:3: the last node of a polygon cannot be deleted"},
        {"rename 1 \"A NAME FAR TOO LONG TO KEEP\"\n", "EDITS.TXT:1: a name has up to 20 characters"},
        {"mirror 1\nbogus\n", "EDITS.TXT:2: unknown edit 'bogus'"},
    };
    for (const bad_case& c : cases) {
        write_edits(c.edits);
        const command_outcome outcome = replay({"EDITS.TXT"});
        EXPECT_EQ(outcome.status, 1) << c.edits;
        EXPECT_TRUE(outcome.err.starts_with("kestran replay: " + c.said)) << outcome.err;
        EXPECT_TRUE(outcome.err.ends_with("; nothing was changed\n")) << outcome.err;
        // Several cases begin with good edits, so equal bytes show that nothing is written before
        // the whole file is accepted. It also lets the cases follow one another without putting
        // the database back.
        EXPECT_EQ(database(), after) << c.edits;
    }
    // Each kind of edit taken, as the editor would: 72 nodes at most.
    write_edits(
        "insert 1 0 120,110\nchange 1 1 130,120\ndelete 1 3\nshift 1 10,-10\nmirror 1\nrename 1 \"MILL\"\n"
        "replace x 110 111\n");
    // The order matters: the insert makes four nodes, and only then is there a node 3 for the
    // delete, which brings the count back to the three reported.
    const command_outcome taken = replay({"EDITS.TXT"});
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.out, "polygon 1 \"MILL\": 3 nodes\n");
    EXPECT_NE(database(), after);
}

TEST_F(edit_commands_test, a_replay_journals_each_area_it_changed_and_a_refused_or_dry_one_nothing) {
    two_saves();
    // Taken as text so that later listings can be compared with it: unchanged after a replay that
    // stores nothing, and a prefix of the listing after one that does.
    const std::string saves = journal_command(files, {}).out;
    // A dry run and a refused replay leave the journal as it was.
    write_edits("set 2 \"NEW\" 10,10 20,10 15,20\nshift 1 1,1\n");
    EXPECT_EQ(replay({"EDITS.TXT", "--dry-run"}).status, 0);
    write_edits("set 2 \"NEW\" 10,10 20,10 15,20\nshift 1 1,1\nbogus\n");
    EXPECT_EQ(replay({"EDITS.TXT"}).status, 1);
    EXPECT_EQ(journal_command(files, {}).out, saves);

    ::setenv("LOGNAME", "dee", 1);
    write_edits("set 2 \"NEW\" 10,10 20,10 15,20\nshift 1 1,1\n");
    const command_outcome applied = replay({"EDITS.TXT"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    const command_outcome listed = journal_command(files, {});
    ASSERT_TRUE(listed.out.starts_with(saves)) << listed.out;
    const std::string added = listed.out.substr(saves.size());
    const std::size_t first_end = added.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    const std::string first = added.substr(0, first_end);
    const std::string second = added.substr(first_end + 1);
    // The shift of 1,1 is journalled as the outline it led to: 250,120 is listed as 251,121.
    // Polygon 1 comes first although the file edits polygon 2 before it, so the entries do not
    // follow the order of the edits.
    EXPECT_TRUE(first.starts_with("set 1 \"COUNTY\" 101,101 251,121 151,201  # ")) << first;
    EXPECT_TRUE(first.ends_with(" dee, before: 100,100 250,120 150,200")) << first;
    EXPECT_TRUE(second.starts_with("set 2 \"NEW\" 10,10 20,10 15,20  # ")) << second;
    EXPECT_TRUE(second.ends_with(" dee, before: none\n")) << second;
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 2);
    EXPECT_EQ(journal_command(files, {"--area", "2"}).out, second);
}

TEST_F(edit_commands_test, an_area_in_an_operators_editor_stops_the_replay_before_it_starts) {
    two_saves();
    // A second set of files on the same disk plays the other operator, with a name of its own for
    // the refusal to give.
    record_files other(disk);
    other.locks.me = {"carl", "maps", "04:12"};
    lock_holder holder;
    ASSERT_EQ(join_database(other, state.setup, "POLYGON 2", holder), lock_answer::granted);
    ASSERT_EQ(take_area(other, state.setup, 2, holder), lock_answer::granted);
    // The replay on the real disk, which keeps locks (the fault double keeps none).
    record_files mine(disk);
    mine.locks.gate_patience = std::chrono::milliseconds(0);
    // The edit touches polygon 1 while carl holds polygon 2: one area open in an editor stops a
    // replay even of another area.
    write_edits("shift 1 1,1\n");
    const command_outcome refused = replay_command(mine, {"EDITS.TXT"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.starts_with("kestran replay: the database C:TOWNS. is in use by carl")) << refused.err;
    EXPECT_EQ(database(), after);
    EXPECT_EQ(replay_command(mine, {"EDITS.TXT", "--dry-run"}).status, 0);  // reading is not stopped

    give_back_all_locks(other);
    // The same files and the same edits now pass, so the lock was all that stood in the way.
    const command_outcome taken = replay_command(mine, {"EDITS.TXT"});
    EXPECT_EQ(taken.status, 0) << taken.err;
    give_back_all_locks(mine);
}

TEST_F(edit_commands_test, a_replay_under_a_full_disk_leaves_the_database_whole) {
    two_saves();
    write_edits("set 2 \"NEW\" 10,10 20,10 15,20\nshift 1 1,1\n");
    const std::string saves = journal_command(files, {}).out;
    // Copied before the healthy run, which adds its own entries. Each round of the sweep starts
    // from these bytes, so that the count of listed lines tells how far that round got.
    const std::string journal = file_bytes("TOWNS.JNL");
    const command_outcome healthy = replay({"EDITS.TXT"});
    ASSERT_EQ(healthy.status, 0) << healthy.err;
    const std::string replayed = database();
    int refused = 0;
    // A set of two bits: 1 when the journal refused both entries, 2 when it refused only the
    // second. The sweep must meet both, which makes 3.
    int journal_refused = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        put_database(after);
        std::ofstream("TOWNS.JNL", std::ios::binary) << journal;
        faults.fail_at(faulty_disk::call::write_block, n, faulty_disk::fault::short_write);
        const command_outcome outcome = replay({"EDITS.TXT"});
        // Asked before the disk is healed. The healing comes before the checks, as they read the
        // journal through the same disk.
        const bool tripped = faults.tripped();
        faults.heal();
        // The replay finished in fewer than n block writes, so every one of them has had its turn
        // to fail and the sweep is over.
        if (!tripped) {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            break;
        }
        if (outcome.err.starts_with("kestran replay: the edits were written")) {
            // The database was whole before the journal was written: the
            // edits stand and are listed, the refusal names the areas the
            // journal lacks, and the entries before them stand whole.
            EXPECT_EQ(outcome.status, 1);
            const std::string listed = journal_command(files, {}).out;
            const std::size_t lines = std::count(listed.begin(), listed.end(), '\n');
            EXPECT_TRUE(listed.starts_with(saves)) << listed;
            ASSERT_TRUE(lines == 2 || lines == 3) << listed;
            // The two earlier saves are always listed. Two lines mean that no entry was added, so
            // both polygons are lacking; three mean that polygon 1 got in and only polygon 2 is
            // lacking.
            const std::string lacking = lines == 2 ? "polygons 1 and 2" : "polygon 2";
            journal_refused |= lines == 2 ? 1 : 2;
            EXPECT_EQ(outcome.err,
                      "kestran replay: the edits were written, but the journal of saves C:TOWNS.JNL "
                      "refused the entries of " +
                          lacking + " (the disk is full): kestran journal does not list them\n");
            EXPECT_EQ(outcome.out, healthy.out);
            EXPECT_EQ(database(), replayed);
            continue;
        }
        // A write failed before the database was complete. Here the old bytes must be back, where
        // a failure in the journal leaves the new ones standing.
        ++refused;
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.err.ends_with("); every file is as it was\n")) << outcome.err;
        EXPECT_EQ(database(), after);
        for (const file_slot& slot : files.slots) EXPECT_FALSE(slot.open);
        ASSERT_LT(n, 200);
    }
    EXPECT_GE(refused, 3);
    EXPECT_EQ(journal_refused, 3);  // refused at the first entry and at the second
}

TEST_F(edit_commands_test, a_signal_during_a_replay_acts_once_the_database_is_whole) {
    two_saves();
    write_edits("set 2 \"NEW\" 10,10 20,10 15,20\nshift 1 1,1\n");
    // One undisturbed run gives the bytes that every signalled run must also end with.
    ASSERT_EQ(replay({"EDITS.TXT"}).status, 0);
    const std::string replayed = database();
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        put_database(after);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The signal ends the process it reaches, so each replay runs in a child. The child leaves
        // by _exit, which skips the exit handlers and the rest of the test that it inherited from
        // the parent.
        if (child == 0) {
            signalling_disk signalling(disk, n);
            record_files child_files(signalling);
            const std::vector<std::string> args{"EDITS.TXT"};
            ::_exit(replay_command(child_files, args).status);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A normal exit means that the replay ended before the nth point was reached, so there is
        // no later moment left to try.
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(database(), replayed);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        // The child did die of SIGTERM, yet the edits are all there: the signal was held back
        // until the writes were done and took effect only then.
        EXPECT_EQ(database(), replayed);
        ASSERT_LT(n, 200);
    }
}

}  // namespace

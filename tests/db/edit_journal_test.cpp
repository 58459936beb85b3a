// The edit journal's files: lines that read back as written, lines cut short
// passed over, appends that reach the device, and the unsaved work ended or
// set aside.
#include "db/edit_journal.h"

#include <algorithm>

#include "support/db_fixture.h"

namespace kestran::testing {
namespace {

// A state with values that are easy to lose in text: a tab and a percent sign in the name, an
// empty pending name, a fraction, negatives and a large exponent. last_node is the highest index
// in use, so 2 means three nodes.
journal_state three_nodes() {
    journal_state s;
    s.when = "2027-01-04T03:50:12Z";
    s.area = 3;
    s.done = 1;
    s.name = "RIVER\tBEND 100%";
    s.pending_name = "";
    s.command = "CHANGE NODE 2";
    s.last_node = 2;
    s.x[0] = d("1.5");
    s.y[0] = d("-2");
    s.x[1] = 10;
    s.y[1] = 20;
    s.x[2] = d("1E13");
    s.y[2] = 0;
    s.x[5] = 7;  // a slot beyond the last node keeps what it held
    s.mark[1] = d("-9999");
    return s;
}

// Compares whole arrays, not just the slots up to last_node, so the 7 in slot 5 must survive as
// well. The session is not compared.
bool same(const journal_state& a, const journal_state& b) {
    return a.when == b.when && a.area == b.area && a.done == b.done && a.name == b.name &&
           a.pending_name == b.pending_name && a.command == b.command && a.last_node == b.last_node && a.x == b.x &&
           a.y == b.y && a.mark == b.mark;
}

TEST(edit_journal_lines, an_unsaved_state_reads_back_exactly) {
    const journal_state s = three_nodes();
    const std::string line = unsaved_line(s);
    // The newline leads the line and none ends it. An append therefore starts on a fresh line even
    // when the text before it was cut short.
    EXPECT_EQ(line.front(), '\n');
    EXPECT_EQ(line.find('\n', 1), std::string::npos);
    // A tab becomes %09 and the percent sign itself %25, so an escape cannot be confused with a
    // percent sign in the name.
    EXPECT_NE(line.find("RIVER%09BEND 100%25"), std::string::npos);
    const std::optional<journal_state> back = parse_unsaved_line(line);
    ASSERT_TRUE(back);
    EXPECT_TRUE(same(*back, s));
}

TEST(edit_journal_lines, a_line_that_is_not_whole_is_passed_over) {
    const std::string first = unsaved_line(three_nodes());
    journal_state later = three_nodes();
    later.command = "DELETE NODE";
    later.last_node = 1;
    const std::string second = unsaved_line(later);
    struct text_case {
        const char* what;
        std::string text;
        const char* last_command;  // empty: no state
    };
    // A damaged second line falls back to the first, while a whole line after a damaged one still
    // counts. In the sixth row the byte at index 30 is replaced and the length stays the same, so
    // length alone cannot reveal it. The last row overwrites the eight checksum characters at the
    // end.
    const text_case cases[] = {
        {"empty", "", ""},
        {"one line", first, "CHANGE NODE 2"},
        {"two lines", first + second, "DELETE NODE"},
        {"the second cut short", first + second.substr(0, second.size() - 3), "CHANGE NODE 2"},
        {"a line after a cut one", first.substr(0, 40) + second, "DELETE NODE"},
        {"a byte changed", first + second.substr(0, 30) + "X" + second.substr(31), "CHANGE NODE 2"},
        {"text that is no journal", "hello\nworld\n", ""},
        {"a checksum of the right length but wrong", first.substr(0, first.size() - 8) + "00000000", ""},
    };
    for (const text_case& c : cases) {
        const std::optional<journal_state> last = last_unsaved_state(c.text);
        EXPECT_EQ(last ? last->command : std::string(), c.last_command) << c.what;
    }
}

TEST(edit_journal_lines, a_save_reads_back_with_its_nodes_before_and_after) {
    journal_save first{"2027-01-04T03:50:12Z", "ann", 3, "RIVER BEND", false, {}, {"1,2", "3.5,-4", "5,6"}};
    journal_save second{"2027-01-04T04:10:00Z", "bob", 3, "RIVER BEND", true, {"1,2", "3.5,-4", "5,6"}, {"1,2", "9,9"}};
    // Three lines go in and two saves come out: the unsaved line is passed over, not taken for a
    // save.
    const std::vector<journal_save> saves =
        saves_of(save_line(first) + save_line(second) + unsaved_line(three_nodes()));
    ASSERT_EQ(saves.size(), 2U);
    EXPECT_EQ(saves[0].user, "ann");
    EXPECT_FALSE(saves[0].had_before);
    EXPECT_EQ(saves[0].after, first.after);
    EXPECT_EQ(saves[1].user, "bob");
    EXPECT_TRUE(saves[1].had_before);
    // The second save starts from the nodes the first one left, then goes from three nodes to two.
    EXPECT_EQ(saves[1].before, first.after);
    EXPECT_EQ(saves[1].after, second.after);
    EXPECT_FALSE(parse_save_line(unsaved_line(three_nodes())));
}

class edit_journal_files : public db_test {};

TEST_F(edit_journal_files, appends_reach_the_device_and_read_back) {
    std::vector<std::string> calls;
    disk_.journal = &calls;
    const std::string a = unsaved_line(three_nodes());
    ASSERT_EQ(append_journal(files, "D:TOWNS.UNS", a), disk_status::ok);
    ASSERT_EQ(append_journal(files, "D:TOWNS.UNS", a), disk_status::ok);
    EXPECT_EQ(bytes_of("d/TOWNS.UNS"), a + a);
    // Each append's bytes (one note per block they touch), then its flush.
    const std::string path = dir.path.string() + "/d/TOWNS.UNS";
    // Folds neighbouring equal notes into one, so the result does not depend on how many blocks a
    // line touches. The sync between the two appends keeps their writes apart.
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"create " + path, "write " + path, "sync " + path, "write " + path,
                                               "sync " + path}));
    std::string text;
    ASSERT_EQ(read_journal(files, "D:TOWNS.UNS", text), disk_status::ok);
    EXPECT_EQ(text, a + a);
    EXPECT_EQ(read_journal(files, "D:OTHER.UNS", text), disk_status::not_found);
}

TEST_F(edit_journal_files, a_full_disk_is_said_and_what_was_there_stays_readable) {
    const std::string a = unsaved_line(three_nodes());
    ASSERT_EQ(append_journal(files, "TOWNS.UNS", a), disk_status::ok);
    // The 200 extra bytes lengthen the append so that it needs a second block write, which is the
    // one cut short.
    disk_.fail_at(faulty_disk::call::write_block, 2, faulty_disk::fault::short_write);
    EXPECT_EQ(append_journal(files, "TOWNS.UNS", std::string(200, 'x') + a), disk_status::disk_full);
    disk_.heal();
    journal_state later = three_nodes();
    later.command = "MIRROR";
    // This line brings its own leading newline, so it is found whatever the refused append left
    // before it.
    ASSERT_EQ(append_journal(files, "TOWNS.UNS", unsaved_line(later)), disk_status::ok);
    const std::optional<journal_state> last = last_unsaved_state(bytes_of("TOWNS.UNS"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->command, "MIRROR");
}

// U01 is taken, so the search moves on to U02 and the older file keeps its bytes. The contents
// need not be journal lines to be set aside.
TEST_F(edit_journal_files, the_file_is_set_aside_whole_under_the_first_free_name) {
    put_file("TOWNS.UNS", "one");
    put_file("TOWNS.U01", "kept before");
    std::string kept_as;
    ASSERT_EQ(set_unsaved_work_aside(files, "TOWNS.", kept_as), disk_status::ok);
    EXPECT_EQ(kept_as, "TOWNS.U02");
    EXPECT_EQ(bytes_of("TOWNS.U02"), "one");
    EXPECT_EQ(bytes_of("TOWNS.U01"), "kept before");
    EXPECT_FALSE(exists("TOWNS.UNS"));
    EXPECT_EQ(set_unsaved_work_aside(files, "TOWNS.", kept_as), disk_status::not_found);
}

// Two operators' editors on one database write to one file: the end of one
// run's work leaves the other's unsaved work in it, and the file goes with
// the last.
TEST_F(edit_journal_files, each_runs_work_ends_on_its_own) {
    journal_state ann = three_nodes();
    ann.session = "maps:100:1";
    journal_state bob = three_nodes();
    bob.session = "maps:200:2";
    bob.area = 2;
    for (const journal_state& s : {ann, bob, ann})
        ASSERT_EQ(append_journal(files, "TOWNS.UNS", unsaved_line(s)), disk_status::ok);
    // Ann's two lines count as one open session. The order follows each session's latest line:
    // bob's is second in the file and ann's third, so bob comes first.
    std::vector<journal_state> open = open_sessions(bytes_of("TOWNS.UNS"));
    ASSERT_EQ(open.size(), 2U);
    EXPECT_EQ(open[0].session, bob.session);
    EXPECT_EQ(open[1].session, ann.session);

    ASSERT_EQ(end_unsaved_work(files, "TOWNS.", ann.session), disk_status::ok);
    open = open_sessions(bytes_of("TOWNS.UNS"));
    ASSERT_EQ(open.size(), 1U);
    EXPECT_EQ(open[0].area, decimal(2));
    // Ann's line was written last, but her work has ended, so the last unsaved state is now bob's.
    EXPECT_EQ(last_unsaved_state(bytes_of("TOWNS.UNS"))->session, bob.session);
    // A run that goes on after its end is open again.
    ASSERT_EQ(append_journal(files, "TOWNS.UNS", unsaved_line(ann)), disk_status::ok);
    EXPECT_EQ(open_sessions(bytes_of("TOWNS.UNS")).size(), 2U);

    std::string kept_as;
    ASSERT_EQ(set_session_aside(files, "TOWNS.", bob, kept_as), disk_status::ok);
    EXPECT_EQ(kept_as, "TOWNS.U01");
    // The file set aside holds bob's line alone; ann's reopened session stays behind in TOWNS.UNS.
    EXPECT_EQ(bytes_of("TOWNS.U01"), unsaved_line(bob));
    EXPECT_EQ(open_sessions(bytes_of("TOWNS.UNS")).size(), 1U);
    // Bob's work was set aside, so ann's is the last open session, and ending it removes the file.
    ASSERT_EQ(end_unsaved_work(files, "TOWNS.", ann.session), disk_status::ok);
    EXPECT_FALSE(exists("TOWNS.UNS"));
    EXPECT_EQ(end_unsaved_work(files, "TOWNS.", ann.session), disk_status::ok);  // none is no failure
}

}  // namespace
}  // namespace kestran::testing

#include "editor/global_replace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "editor_fixture.h"
#include "stored_database.h"
#include "support/pseudo_terminal.h"
#include "support/signalling_disk.h"
#include "support/slow_disk.h"

namespace kestran::testing {
namespace {

using call = faulty_disk::call;
using fault = faulty_disk::fault;

class global_replace_test : public stored_database_test {
protected:
    void replace(std::string_view keys) {
        h.keys.type(keys);
        global_search_replace(ctx);
    }

    // Three digitised areas and one whose done flag is 0 although its slot
    // holds nodes.
    void store_county() {
        store({
            {"1", {{d("5"), d("7")}, {d("5"), d("8")}, {d("6"), d("5")}}},
            {"1", {{d("1"), d("1")}, {d("2"), d("2")}}},
            {"0", {{d("5"), d("5")}}},
            {"1", {{d("9"), d("5")}, {d("5.0"), d("9")}, {d("5.01"), d("1")}}},
        });
    }

    // The files a database with exactly these areas has, written directly.
    std::pair<std::string, std::string> files_of(const std::vector<stored_area>& areas,
                                                 const std::vector<area_record>& statuses) const {
        scratch_folder other;
        posix_disk plain;
        record_files into(plain, drives_of(other));
        store_in(into, areas);
        for (std::size_t k = 1; k <= statuses.size(); ++k)
            if (!statuses[k - 1].area_name.empty())
                write_area_record(into, names, statuses[k - 1], decimal(static_cast<int>(k)));
        return {other.read("d/COUNTY.REC"), other.read("d/COUNTY.GEO")};
    }
};

TEST_F(global_replace_test, both_questions_answered_with_enter_cancel_and_change_nothing) {
    store_county();
    const std::string status = status_bytes();
    const std::string geometry = geometry_bytes();
    h.keys.keep_screens = true;
    replace("\r\r ");
    EXPECT_FALSE(h.keys.keys_left());
    // The notice stands until a key: the screen of the last wait shows it.
    ASSERT_EQ(h.keys.screens.size(), 3U);
    EXPECT_EQ(screen_row(h.keys.screens[2], 5), "OPTION CANCELLED" + std::string(64, ' '));
    EXPECT_EQ(row(0), "           GLOBAL DATA BASE SEARCH REPLACE");
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(2), "OPTION ALLOWS ENTRY OF AN X & Y NODE TO CHANGE");
    EXPECT_EQ(row(3), "ENTER THE X TO CHANGE OR ENTER TO IGNORE X");
    EXPECT_EQ(row(4), "ENTER THE Y TO CHANGE OR ENTER TO IGNORE Y");
    EXPECT_EQ(row(5), "OPTION CANCELLED");
    EXPECT_EQ(row(6), "");
    EXPECT_EQ(status_bytes(), status);
    EXPECT_EQ(geometry_bytes(), geometry);
}

TEST_F(global_replace_test, enter_at_a_new_value_starts_the_option_again) {
    store_county();
    // X 5 asked, the new X left empty: the first screen again, where X 9
    // becomes 4.
    replace("5\r\r\r9\r\r4\r");
    EXPECT_EQ(row(0), "           GLOBAL DATA BASE SEARCH REPLACE");
    EXPECT_EQ(row(3), "ENTER THE X TO CHANGE OR ENTER TO IGNORE X  9");
    EXPECT_EQ(row(4), "ENTER THE Y TO CHANGE OR ENTER TO IGNORE Y");
    EXPECT_EQ(row(5), "PLEASE ENTER THE NEW NODE VALUES (ENTER A Q TO QUIT)");
    EXPECT_EQ(row(6), "ENTER THE NEW X  4");
    EXPECT_EQ(row(7), "PLEASE STAND-BY FOR A LENGTHY SEARCH");
    EXPECT_FALSE(h.keys.keys_left());
    EXPECT_EQ(polygon_at(4).stored_x[1], d("4"));
    EXPECT_EQ(polygon_at(1).stored_x[1], d("5"));
}

TEST_F(global_replace_test, a_new_value_starting_with_capital_q_cancels_and_lower_case_q_is_zero) {
    struct example {
        const char* keys;
        bool cancelled;
    };
    for (const example& e : {example{"5\r\rQUIT\r ", true}, example{"\r7\rQ\r ", true}, example{"5\r7\rq\rQ\r ", true},
                             example{"5\r\rq\r", false}}) {
        store_county();
        const std::string geometry = geometry_bytes();
        h.con.screen = video_screen{};
        h.keys.keep_screens = true;
        h.keys.screens.clear();
        replace(e.keys);
        EXPECT_FALSE(h.keys.keys_left()) << e.keys;
        if (e.cancelled) {
            EXPECT_EQ(geometry_bytes(), geometry) << e.keys;
            // Shown at the key that ends the option.
            bool shown = false;
            for (int r = 0; r < 25; ++r) {
                shown = shown || screen_row(h.keys.screens.back(), r).starts_with("OPTION CANCELLED  ");
            }
            EXPECT_TRUE(shown) << e.keys;
        } else {
            // The notice of the search is shown before the search begins.
            bool shown = false;
            for (int r = 0; r < 25; ++r) {
                shown =
                    shown || screen_row(h.keys.screens.back(), r).starts_with("PLEASE STAND-BY FOR A LENGTHY SEARCH  ");
            }
            EXPECT_TRUE(shown) << e.keys;
            EXPECT_EQ(polygon_at(1).stored_x[1], d("0")) << e.keys;
            EXPECT_EQ(polygon_at(1).stored_x[2], d("0")) << e.keys;
        }
    }
}

TEST_F(global_replace_test, an_x_alone_changes_every_matching_node_of_every_digitised_polygon) {
    store_county();
    replace("5\r\r50\r");
    // Area 2 matched nothing and area 3 is not digitised: both keep their
    // bytes, stored extents 1 to 4 included. Exactly 5 matches 5.0 but not 5.01.
    const auto [status, geometry] = files_of(
        {{"1", {{d("50"), d("7")}, {d("50"), d("8")}, {d("6"), d("5")}}},
         {"1", {{d("1"), d("1")}, {d("2"), d("2")}}},
         {"0", {{d("5"), d("5")}}},
         {"1", {{d("9"), d("5")}, {d("50"), d("9")}, {d("5.01"), d("1")}}}},
        {{"AREA", "1", d("6"), d("50"), d("5"), d("8")}, {}, {}, {"AREA", "1", d("5.01"), d("50"), d("1"), d("9")}});
    EXPECT_EQ(status_bytes(), status);
    EXPECT_EQ(geometry_bytes(), geometry);
}

// The replace ends by telling how many nodes in how many areas it changed,
// or that none matched; the editor menu shows it on row 23.
TEST_F(global_replace_test, the_outcome_counts_nodes_and_areas) {
    struct outcome_case {
        const char* keys;
        const char* message;
    };
    const outcome_case cases[] = {
        {"5\r\r50\r", "3 NODES CHANGED IN 2 AREAS"},
        {"5\r5\r10\r20\r", "5 NODES CHANGED IN 2 AREAS"},
        {"6\r\r60\r", "1 NODE CHANGED IN 1 AREA"},
        {"\r5.00001\r1\r", "NO NODE MATCHED"},
    };
    for (const outcome_case& c : cases) {
        SCOPED_TRACE(c.keys);
        store_county();
        replace(c.keys);
        EXPECT_EQ(editor.message, c.message);
    }
    h.keys.keep_screens = true;
    choose_option(h.keys, 9);
    EXPECT_EQ(editor_menu(ctx), editor_next::geographic_menu);
    EXPECT_EQ(screen_row(h.keys.screens.front(), 23), "NO NODE MATCHED" + std::string(65, ' '));
    EXPECT_EQ(editor.message, "");
}

// The pass opens the status and geometry files once each, reads each whole
// in one transfer (its size asked for that) and closes them at its end; every
// changed record is written in one transfer.
TEST_F(global_replace_test, the_pass_opens_each_file_once_and_moves_a_record_in_one_transfer) {
    store_county();
    const auto count = [&](call kind) { return disk_.transfers(kind); };
    const int opens = count(call::open), closes = count(call::close), sizes = count(call::size_of),
              reads = count(call::read_block), writes = count(call::write_block), lists = count(call::list);
    replace("5\r\r50\r");
    EXPECT_EQ(count(call::open) - opens, 2);
    EXPECT_EQ(count(call::close) - closes, 2);
    EXPECT_EQ(count(call::size_of) - sizes, 2);
    EXPECT_EQ(count(call::list) - lists, 0);
    // Each file read once for its four status records and three polygons;
    // areas 1 and 4 changed, each record written in one transfer of its
    // bytes, with no read.
    EXPECT_EQ(count(call::read_block) - reads, 1 + 1);
    EXPECT_EQ(count(call::write_block) - writes, 2 + 2);
    EXPECT_FALSE(files.slots[1].open);
    EXPECT_TRUE(files.held.empty());
}

TEST_F(global_replace_test, x_and_y_given_together_are_replaced_each_on_its_own) {
    store_county();
    // X 5 becomes 10, Y 5 becomes 20, in different nodes and in the same.
    replace("5\r5\r10\r20\r");
    const stored_polygon first = polygon_at(1);
    EXPECT_EQ(first.stored_x[1], d("10"));
    EXPECT_EQ(first.stored_y[1], d("7"));
    EXPECT_EQ(first.stored_x[3], d("6"));
    EXPECT_EQ(first.stored_y[3], d("20"));
    const stored_polygon fourth = polygon_at(4);
    EXPECT_EQ(fourth.stored_x[1], d("9"));
    EXPECT_EQ(fourth.stored_y[1], d("20"));
    EXPECT_EQ(fourth.stored_x[2], d("10"));
    EXPECT_EQ(polygon_at(3).stored_x[1], d("5"));
    const area_record status = status_of(1);
    EXPECT_EQ(status.area_name, "AREA");
    EXPECT_EQ(status.done_flag, "1");
    EXPECT_EQ(status.area_min_x, d("6"));
    EXPECT_EQ(status.area_max_x, d("10"));
    EXPECT_EQ(status.area_min_y, d("7"));
    EXPECT_EQ(status.area_max_y, d("20"));
}

TEST_F(global_replace_test, extents_of_a_polygon_beyond_32000_hold_its_nodes) {
    store({
        {"1", {{d("50000"), d("40000")}, {d("60000"), d("45000.5")}, {d("1"), d("70000")}}},
        {"1", {{d("-50000"), d("-40000")}, {d("-60000"), d("-45000")}, {d("-1"), d("-70000")}}},
        {"1", {{d("1"), d("10")}, {d("20"), d("30")}}},
    });
    replace("1\r\r55000\r");
    replace("-1\r\r-55000\r");
    struct expected {
        int area;
        const char* min_x;
        const char* max_x;
        const char* min_y;
        const char* max_y;
    };
    for (const expected& e :
         {expected{1, "50000", "60000", "40000", "70000"}, expected{2, "-60000", "-50000", "-70000", "-40000"},
          expected{3, "20", "55000", "10", "30"}}) {
        const area_record status = status_of(e.area);
        EXPECT_EQ(status.area_min_x, d(e.min_x)) << e.area;
        EXPECT_EQ(status.area_max_x, d(e.max_x)) << e.area;
        EXPECT_EQ(status.area_min_y, d(e.min_y)) << e.area;
        EXPECT_EQ(status.area_max_y, d(e.max_y)) << e.area;
    }
}

TEST(polygon_extents, a_polygon_without_nodes_has_the_empty_rectangle) {
    area_record extents;
    polygon_extents(stored_polygon{}, extents);
    EXPECT_EQ(extents.area_min_x, decimal(32000));
    EXPECT_EQ(extents.area_min_y, decimal(32000));
    EXPECT_EQ(extents.area_max_x, decimal(-32000));
    EXPECT_EQ(extents.area_max_y, decimal(-32000));
}

TEST_F(global_replace_test, a_missing_status_file_is_reported_and_nothing_written) {
    def.area_count = decimal(2);
    EXPECT_EQ(code_of([&] { replace("5\r\r6\r\r"); }), "CU");
    EXPECT_EQ(row(8), "SORRY THE STATUS RECORDS ARE NOT AVAILABLE");
    EXPECT_EQ(row(9), "PRESS RETURN TO CONTINUE");
    EXPECT_FALSE(exists("d/COUNTY.GEO"));
}

// Every disk call of a replace over three changing areas fails in turn: the
// failure always comes back to be shown, nothing stays open, and every area
// is either wholly as before or wholly replaced, the ones after the failing
// area untouched, the failing one put back as the very bytes it held (number
// text in forms the program does not write among them).
TEST_F(global_replace_test, a_replace_that_cannot_write_reports_it_and_leaves_every_other_slot_as_it_was) {
    const std::vector<stored_area> areas = {
        {"1", {{d("5"), d("1")}, {d("2"), d("5")}, {d("5"), d("3")}}},
        {"1", {{d("5"), d("70")}}},
        {"1", {{d("1"), d("1")}}},
        {"1", {{d("8"), d("5")}, {d("5"), d("5")}}},
    };
    const auto store = [&](const std::vector<stored_area>& stored_areas) {
        stored_database_test::store(stored_areas);
        dir.write_at("d/COUNTY.GEO", 2 * polygon_record_length, padded_record("+2,5.00", polygon_record_length));
        dir.write_at("d/COUNTY.GEO", (73 + 1) * polygon_record_length, padded_record("5.0,7E1", polygon_record_length));
        dir.write_at("d/COUNTY.REC", 2 * area_record_length,
                     padded_record("\"AREA\",\"1.0\",+1,2.0,3,4E0", area_record_length));
    };
    store(areas);
    const std::string status_before = status_bytes();
    const std::string geometry_before = geometry_bytes();
    replace("5\r\r123456.25\r");
    const std::string status_after = status_bytes();
    const std::string geometry_after = geometry_bytes();
    ASSERT_NE(geometry_after, geometry_before);

    struct kind {
        call what;
        fault how;
    };
    for (const kind k : {kind{call::write_block, fault::disk_full}, kind{call::write_block, fault::short_write},
                         kind{call::read_block, fault::io_error}, kind{call::open, fault::io_error},
                         kind{call::size_of, fault::io_error}, kind{call::close, fault::io_error}}) {
        for (int nth = 1;; ++nth) {
            const std::string label = faulty_disk::name_of(k.what) + "/" + std::to_string(nth);
            store(areas);
            h.con.screen = video_screen{};
            const int calls_before = disk_.calls(k.what);
            disk_.fail_at(k.what, nth, k.how);
            const std::string code = code_of([&] { replace("5\r\r123456.25\r"); });
            const bool fired = disk_.calls(k.what) - calls_before >= nth;
            disk_.heal();
            if (!fired) {
                EXPECT_EQ(code, "none") << label;
                EXPECT_EQ(geometry_bytes(), geometry_after) << label;
                break;
            }
            EXPECT_NE(code, "none") << label;
            EXPECT_FALSE(files.slots[1].open) << label;
            const std::string status = status_bytes();
            const std::string geometry = geometry_bytes();
            ASSERT_EQ(status.size(), status_before.size()) << label;
            ASSERT_EQ(geometry.size(), geometry_before.size()) << label;
            bool reached_failure = false;
            for (int a = 1; a <= 4; ++a) {
                const bool replaced = polygon_slot(geometry, a) == polygon_slot(geometry_after, a) &&
                                      status_record(status, a) == status_record(status_after, a);
                const bool as_before = polygon_slot(geometry, a) == polygon_slot(geometry_before, a) &&
                                       status_record(status, a) == status_record(status_before, a);
                EXPECT_TRUE(replaced || as_before) << label << " area " << a;
                if (reached_failure) {
                    EXPECT_TRUE(as_before) << label << " area " << a;
                }
                if (!replaced) reached_failure = true;
            }
            EXPECT_EQ(status_record(status, 0), status_record(status_before, 0)) << label;
        }
    }
}

// A replace in a child process, SIGTERM arriving at its Nth block write for
// every N: the signal acts once the area being written is whole, so each
// area is as it was or as replaced, the ones before the signalled area's
// end replaced and the ones after it untouched.
TEST_F(global_replace_test, a_signal_acts_between_two_areas) {
    const std::vector<stored_area> areas = {
        {"1", {{d("5"), d("1")}, {d("2"), d("5")}}},
        {"1", {{d("5"), d("70")}}},
        {"1", {{d("8"), d("5")}, {d("5"), d("5")}}},
    };
    store(areas);
    const std::string status_before = status_bytes();
    const std::string geometry_before = geometry_bytes();
    replace("5\r\r50\r");
    const std::string status_after = status_bytes();
    const std::string geometry_after = geometry_bytes();
    int signalled = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        store(areas);
        h.keys.type("5\r\r50\r");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signalling_disk signalling(real, n);
            record_files child_files(signalling, drives_of(dir));
            editor_context child_ctx{h.con, colours, child_files, names, def, area, stored, graphics, editor, diag};
            try {
                global_search_replace(child_ctx);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);  // no signal came: the replace wrote fewer blocks than n
        }
        h.keys = headless_backend{};
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            break;
        }
        ++signalled;
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        const std::string now_status = status_bytes();
        const std::string now_geometry = geometry_bytes();
        bool untouched_from_here = false;
        for (int a = 1; a <= 3; ++a) {
            const bool replaced = polygon_slot(now_geometry, a) == polygon_slot(geometry_after, a) &&
                                  status_record(now_status, a) == status_record(status_after, a);
            const bool as_before = polygon_slot(now_geometry, a) == polygon_slot(geometry_before, a) &&
                                   status_record(now_status, a) == status_record(status_before, a);
            EXPECT_TRUE(replaced || as_before) << "area " << a;
            if (untouched_from_here) {
                EXPECT_TRUE(as_before) << "area " << a;
            }
            if (!replaced) untouched_from_here = true;
        }
        // The area the signal came in is written whole before it acts.
        EXPECT_NE(polygon_slot(now_geometry, 1), polygon_slot(geometry_before, 1));
    }
    EXPECT_GE(signalled, 6);
}

}  // namespace
}  // namespace kestran::testing

namespace kestran::testing {
namespace {

class replace_option_test : public editor_fixture {};

TEST_F(replace_option_test, the_editor_menu_option_replaces_and_returns_to_the_menu) {
    define_database();
    store_polygon(1, {{10, 1}, {20, 2}});
    set_nodes({{10, 0}});
    choose(6);
    h.keys.type("10\r\r15\r");
    EXPECT_EQ(editor_menu(ctx), editor_next::editor_menu);
    EXPECT_FALSE(h.keys.keys_left());
    stored_polygon polygon;
    read_polygon(files, h.con, setup, polygon, decimal(1));
    EXPECT_EQ(polygon.stored_x[1], decimal(15));
    // The working polygon is left as it was.
    EXPECT_EQ(editor.polygon.work_x[0], decimal(10));
}

}  // namespace
}  // namespace kestran::testing

namespace kestran::testing {
namespace {

// The real program's way: the terminal's handlers note an ending signal and
// the program acts on it at its next safe point. A SIGTERM sent from outside
// while the first area is written on a slow disk ends the replace once that
// area is whole: the program ends with 128 + 15 and the areas after it are
// untouched.
TEST_F(global_replace_test, an_ending_signal_acts_after_the_area_being_written) {
    const std::vector<stored_area> areas = {
        {"1", {{d("5"), d("1")}, {d("2"), d("5")}}},
        {"1", {{d("5"), d("70")}}},
        {"1", {{d("8"), d("5")}, {d("5"), d("5")}}},
    };
    store(areas);
    replace("5\r\r50\r");
    const std::string replaced_geometry = geometry_bytes();
    const std::string replaced_status = status_bytes();
    store(areas);
    const std::string geometry_before = geometry_bytes();
    const std::string status_before = status_bytes();

    pseudo_terminal pty;
    ASSERT_TRUE(pty.type("5\r\r50\r"));
    int writing[2] = {-1, -1};
    ASSERT_EQ(::pipe(writing), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(writing[0]);
        auto terminal = make_terminal_backend({pty.terminal(), pty.terminal(), true});
        console con;
        con.backend = terminal.get();
        slow_disk slow(real, std::chrono::milliseconds(100), writing[1]);
        record_files child_files(slow, drives_of(dir));
        editor_context child_ctx{con, colours, child_files, names, def, area, stored, graphics, editor, diag};
        try {
            global_search_replace(child_ctx);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);  // the signal was never acted on
    }
    ::close(writing[1]);
    char byte = 0;
    ASSERT_EQ(::read(writing[0], &byte, 1), 1);
    ::close(writing[0]);
    ::kill(child, SIGTERM);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        (void)pty.drain();
        ::usleep(10000);
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    const std::string now_geometry = geometry_bytes();
    const std::string now_status = status_bytes();
    EXPECT_EQ(polygon_slot(now_geometry, 1), polygon_slot(replaced_geometry, 1));
    EXPECT_EQ(status_record(now_status, 1), status_record(replaced_status, 1));
    for (int a = 2; a <= 3; ++a) {
        EXPECT_EQ(polygon_slot(now_geometry, a), polygon_slot(geometry_before, a)) << "area " << a;
        EXPECT_EQ(status_record(now_status, a), status_record(status_before, a)) << "area " << a;
    }
}

}  // namespace
}  // namespace kestran::testing

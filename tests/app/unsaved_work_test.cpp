// Unsaved work across the program's ends, on the headless console: the
// journal beside the database offered back at the next start, set aside,
// ended by a save, and named when the editor leaves the program with it.
#include "app/unsaved_work.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "db/area_status.h"
#include "db/definition.h"
#include "db/edit_journal.h"
#include "db/polygon_geometry.h"
#include "support/app_fixture.h"

using namespace kestran;

namespace {

class unsaved_work_test : public kestran::testing::app_fixture {
protected:
    // Area 1 of three stored with nodes (1,1) (5,1) (3,4).
    void store_area_one() {
        define_database();
        stored_polygon stored;
        stored.node_count = 3;
        const int xs[] = {1, 5, 3};
        const int ys[] = {1, 1, 4};
        for (std::size_t i = 1; i <= 3; ++i) {
            stored.stored_x[i] = xs[i - 1];
            stored.stored_y[i] = ys[i - 1];
        }
        write_polygon(files, state.setup, stored, decimal(1));
        ASSERT_NO_THROW(write_area_record(files, state.setup, {"MILL END", "1", 1, 5, 1, 4}, 1));
        write_definition(files, state.setup, definition{1, 3, 0, 1000, 0, 500, 3});
    }
    // The keys of an EDIT of area 1 with every X shifted by 10, up to the
    // node command prompt after the shift.
    void type_shift_of_area_one() {
        choose_option(h.keys, 2);  // CREATE OR EDIT POLYGON DATA
        choose_option(h.keys, 2);  // EDIT AN EXISTING POLYGON
        h.keys.type("1\r\rR\r ");
        h.keys.type("G\r10\r0\rR\r ");
    }
    // That edit, then the keys run out: the program ends there as a killed
    // one would, with the work unsaved.
    void shift_and_end() {
        type_shift_of_area_one();
        EXPECT_THROW(run(), input_ended);
        reset_console();
    }
    // A new start of the program in the same folder.
    int start_again() {
        state.~program_state();
        new (&state) program_state(h.con, files, chainer);
        return run();
    }
    std::string database_bytes() const {
        return file_bytes("TOWNS.DBD") + file_bytes("TOWNS.GEO") + file_bytes("TOWNS.REC");
    }
};

TEST_F(unsaved_work_test, yes_brings_the_polygon_back_for_return_to_polygon_edit) {
    store_area_one();
    const std::string database = database_bytes();
    shift_and_end();
    ASSERT_TRUE(std::filesystem::exists("TOWNS.UNS"));

    h.keys.keep_screens = true;
    h.keys.type("y\r");
    choose_option(h.keys, 2);  // CREATE OR EDIT POLYGON DATA
    choose_option(h.keys, 5);  // RETURN TO POLYGON EDIT
    h.keys.type("R\r ");
    EXPECT_THROW(start_again(), input_ended);  // at the command prompt
    const video_screen& offer = h.keys.screens.front();
    EXPECT_EQ(screen_row(offer, 0).substr(0, 59), "UNSAVED WORK OF THE POLYGON EDITOR WAS FOUND IN C:TOWNS.UNS");
    EXPECT_EQ(screen_row(offer, 2).substr(0, 22), "POLYGON 1  NAME MILL E");
    EXPECT_TRUE(screen_row(offer, 3).starts_with("NODES 3  LAST CHANGE 20"));
    EXPECT_NE(screen_row(offer, 3).find(" UTC (GLOBAL X/Y SHIFT)"), std::string::npos);
    EXPECT_EQ(screen_row(offer, 5).substr(0, 47), "BRING IT BACK FOR RETURN TO POLYGON EDIT?(Y/N) ");

    const working_polygon& p = state.editor.polygon;
    EXPECT_EQ(state.editor.current_area, decimal(1));
    EXPECT_EQ(state.editor.current_name, "MILL END");
    ASSERT_EQ(p.last_node, decimal(2));
    EXPECT_EQ(p.work_x[0], decimal(11));
    EXPECT_EQ(p.work_x[1], decimal(15));
    EXPECT_EQ(p.work_x[2], decimal(13));
    EXPECT_EQ(p.work_y[2], decimal(4));
    EXPECT_EQ(database_bytes(), database);  // nothing stored until a save
    EXPECT_TRUE(std::filesystem::exists("TOWNS.UNS"));
}

// Killed while digitising a new polygon of four nodes, two typed: what comes
// back is the two nodes, as Esc would have left them, never a node not typed.
TEST_F(unsaved_work_test, work_ended_while_digitising_brings_back_only_the_nodes_typed) {
    store_area_one();
    choose_option(h.keys, 2);  // CREATE OR EDIT POLYGON DATA
    choose_option(h.keys, 1);  // CREATE A NEW POLYGON
    h.keys.type("2\r\r4\r");   // area 2, its name, four nodes
    h.keys.type("300\t200\r700\t250.5\r");
    EXPECT_THROW(run(), input_ended);  // at node 2
    reset_console();

    h.keys.type("y\r");
    EXPECT_THROW(start_again(), input_ended);  // at the geographic data menu
    const working_polygon& p = state.editor.polygon;
    EXPECT_EQ(state.editor.current_area, decimal(2));
    ASSERT_EQ(p.last_node, decimal(1));
    EXPECT_EQ(p.work_x[0], decimal(300));
    EXPECT_EQ(p.work_y[1], decimal::parse("250.5"));
}

// Work left unsaved by another editor that is still running on this host
// (here the process that started the tests) is its own: a new start goes
// straight to the menu and leaves it where it is.
TEST_F(unsaved_work_test, the_work_of_an_editor_still_running_is_not_offered) {
    store_area_one();
    shift_and_end();
    std::optional<journal_state> work = last_unsaved_state(file_bytes("TOWNS.UNS"));
    ASSERT_TRUE(work);
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    work->session = std::string(host) + ":" + std::to_string(::getppid()) + ":1";
    {
        std::ofstream out("TOWNS.UNS", std::ios::binary | std::ios::trunc);
        out << unsaved_line(*work);
    }
    const std::string journal = file_bytes("TOWNS.UNS");

    choose_last_option(h.keys);  // the geographic data menu: RETURN TO DOS
    ASSERT_EQ(start_again(), 0);
    EXPECT_EQ(file_bytes("TOWNS.UNS"), journal);
    EXPECT_FALSE(std::filesystem::exists("TOWNS.U01"));
}

TEST_F(unsaved_work_test, no_sets_the_work_aside_and_the_next_start_offers_nothing) {
    store_area_one();
    shift_and_end();
    const std::string journal = file_bytes("TOWNS.UNS");
    h.keys.type("N\r");
    h.keys.type("\r");           // KEPT AS TOWNS.U01. PUSH RETURN
    choose_last_option(h.keys);  // RETURN TO DOS
    ASSERT_EQ(start_again(), 0);
    EXPECT_FALSE(std::filesystem::exists("TOWNS.UNS"));
    EXPECT_EQ(file_bytes("TOWNS.U01"), journal);

    choose_last_option(h.keys);
    ASSERT_EQ(start_again(), 0);  // straight to the menu
    EXPECT_EQ(file_bytes("TOWNS.U01"), journal);
}

TEST_F(unsaved_work_test, a_save_ends_the_unsaved_work_and_enters_the_journal_of_saves) {
    store_area_one();
    type_shift_of_area_one();
    h.keys.type("S\r");
    EXPECT_THROW(run(), input_ended);  // at the editor menu
    EXPECT_FALSE(std::filesystem::exists("TOWNS.UNS"));
    const std::vector<journal_save> saves = saves_of(file_bytes("TOWNS.JNL"));
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_EQ(saves[0].area, decimal(1));
    EXPECT_EQ(saves[0].name, "MILL END");
    EXPECT_TRUE(saves[0].had_before);
    EXPECT_EQ(saves[0].before, (std::vector<std::string>{"1,1", "5,1", "3,4"}));
    EXPECT_EQ(saves[0].after, (std::vector<std::string>{"11,1", "15,1", "13,4"}));
    EXPECT_FALSE(saves[0].user.empty());
}

TEST_F(unsaved_work_test, leaving_the_program_with_unsaved_nodes_says_they_are_kept) {
    store_area_one();
    type_shift_of_area_one();
    h.keys.type("Q\r");
    h.keys.keep_screens = true;
    choose_last_option(h.keys);  // RETURN TO DOS
    h.keys.type("\r");
    ASSERT_EQ(run(), 0);
    const auto notice = std::find_if(h.keys.screens.begin(), h.keys.screens.end(), [](const video_screen& seen) {
        return screen_row(seen, 0).starts_with("POLYGON 1 IS NOT SAVED");
    });
    ASSERT_NE(notice, h.keys.screens.end());
    EXPECT_EQ(screen_row(*notice, 0).substr(0, 70),
              "POLYGON 1 IS NOT SAVED: IT IS OFFERED AT THE NEXT START. PUSH RETURN  ");
    EXPECT_TRUE(std::filesystem::exists("TOWNS.UNS"));
}

TEST_F(unsaved_work_test, edit_of_another_area_asks_before_dropping_unsaved_nodes) {
    store_area_one();
    type_shift_of_area_one();
    h.keys.type("Q\r");
    choose_option(h.keys, 2);  // EDIT AN EXISTING POLYGON
    h.keys.type("N\r");        // keep them
    choose_option(h.keys, 5);  // RETURN TO POLYGON EDIT
    h.keys.type("R\r ");
    EXPECT_THROW(run(), input_ended);
    EXPECT_EQ(state.editor.polygon.work_x[0], decimal(11));

    reset_console();
    h.keys.type("R\r Q\r");
    choose_option(h.keys, 2);
    h.keys.type("Y\r");  // drop them
    h.keys.type("1\r\rR\r ");
    EXPECT_THROW(run_program(state, place::node_command_loop), input_ended);
    EXPECT_EQ(state.editor.polygon.work_x[0], decimal(1));
    EXPECT_FALSE(std::filesystem::exists("TOWNS.UNS"));
}

}  // namespace

namespace {

TEST_F(unsaved_work_test, a_journal_the_disk_refuses_is_said_once_and_the_work_goes_on) {
    store_area_one();
    h.keys.keep_screens = true;
    // The first block write of the editor is the journal line of the shift.
    faults.fail_at(faulty_disk::call::write_block, 1, faulty_disk::fault::disk_full, true);
    type_shift_of_area_one();
    h.keys.type("U\rR\r ");
    EXPECT_THROW(run(), input_ended);  // at the command prompt
    faults.heal();
    const std::string said = "THE DISK REFUSED THE JOURNAL OF UNSAVED WORK (the disk is full): SAVE SOON";
    int times = 0;
    for (const video_screen& seen : h.keys.screens) {
        if (screen_row(seen, 23).starts_with(said) && screen_row(seen, 22).starts_with("NODE NUMBER")) ++times;
    }
    EXPECT_GE(times, 1);
    EXPECT_EQ(screen_row(h.keys.screens.back(), 23).find("THE DISK REFUSED"), std::string::npos);
    EXPECT_TRUE(state.editor.journal_refused);
    EXPECT_EQ(state.editor.polygon.work_x[0], decimal(11));  // the shift is taken all the same
}

TEST_F(unsaved_work_test, making_the_database_anew_sets_its_unsaved_work_aside) {
    store_area_one();
    shift_and_end();
    const std::string journal = file_bytes("TOWNS.UNS");
    h.keys.type("y\r");                             // brought back, still unsaved
    h.keys.type("\r5\r0\r80\r0\r90\r;Y\rFIELD\r");  // the definition, its question answered Y
    choose_last_option(h.keys);                     // RETURN TO DOS
    ASSERT_EQ(start_again(), 0);
    EXPECT_FALSE(std::filesystem::exists("TOWNS.UNS"));
    // The work brought back, as this run's, is what the kept file leaves unsaved.
    const std::optional<journal_state> kept = last_unsaved_state(file_bytes("TOWNS.U01"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->x[0], decimal(11));
    EXPECT_EQ(kept->command, "GLOBAL X/Y SHIFT");
    EXPECT_TRUE(file_bytes("TOWNS.U01").starts_with(journal));
}

}  // namespace

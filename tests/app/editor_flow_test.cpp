// The polygon editor inside the whole program: reached from the geographic
// data menu, its failures reaching the error screen with the editor's values.
#include "support/app_fixture.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "db/area_status.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "graphics/device.h"

using namespace kestran;
using kestran::testing::app_fixture;

namespace {

// Row of the first line of the error screen, -1 when it is not shown.
int error_screen_row(const headless_console& h) {
    for (int r = 0; r < 25; ++r) {
        if (h.row_text(r).starts_with("SORRY, BUT AN ERROR HAS OCCURED")) return r;
    }
    return -1;
}

}  // namespace

using editor_flow_test = app_fixture;

TEST_F(editor_flow_test, zoomed_one_node_polygon_reaches_the_error_screen) {
    define_database();
    choose_option(h.keys, 2);  // CREATE OR EDIT POLYGON DATA
    h.keys.type("\r");         // the new geometry file notice
    choose_option(h.keys, 1);  // CREATE A NEW POLYGON
    h.keys.type("1\r\r1\r");   // area 1, its name, one node
    h.keys.type("100\t200\r");
    h.keys.type("\r\r");               // zoomed, no node numbers: a window of no size
    EXPECT_THROW(run(), input_ended);  // waits at "?"
    EXPECT_EQ(state.error.error_code, "GE");
    const int top = error_screen_row(h);
    ASSERT_GE(top, 0);
    ASSERT_LE(top, 16);
    EXPECT_EQ(trimmed(top + 1), "START= 0   END= 0  J=  3   I= 0  PA  0");
    EXPECT_EQ(trimmed(top + 2), "ZQ41 ERROR >GE");
    EXPECT_EQ(trimmed(top + 4), "PZ 0");
    EXPECT_EQ(trimmed(top + 5), " 100                0                   1000");
    EXPECT_EQ(trimmed(top + 6), " 200                0                   500");
    EXPECT_EQ(trimmed(top + 7), " 1                  0");
    EXPECT_EQ(trimmed(top + 8), "?");
}

TEST_F(editor_flow_test, enter_after_a_failed_drawing_closes_it_and_returns_to_the_menu) {
    define_database();
    choose_option(h.keys, 2);
    h.keys.type("\r");
    choose_option(h.keys, 1);
    h.keys.type("1\r\r1\r100\t200\r\r\r");
    h.keys.type("\r");           // Enter at "?"
    choose_last_option(h.keys);  // the geographic data menu: RETURN TO DOS
    ASSERT_EQ(run(), 0);
    EXPECT_FALSE(device_open(state.graphics));
    EXPECT_EQ(state.farewell, "THANKS FOR USING TERVALIX");
}

TEST_F(editor_flow_test, saved_polygon_is_counted_in_the_menu_status) {
    define_database();
    choose_option(h.keys, 2);
    h.keys.type("\r");
    choose_option(h.keys, 1);
    h.keys.type("2\r\r3\r");
    h.keys.type("1\t1\r5\t1\r3\t4\r");
    h.keys.type("R\r ");  // regular drawing, then its key
    h.keys.type("S\r");
    choose_option(h.keys, 7);  // CHANGE ACTIVE DATA BASE NAME: keep it
    h.keys.type("\r");
    EXPECT_THROW(run(), input_ended);
    EXPECT_EQ(row(3).substr(23, 30), "POLYS LOADED=1 POLYS PLANNED=3");
    EXPECT_EQ(row(2).substr(20, 36), "POLYGON EDITOR-GRAPHICS DRAWING TO 3");
}

// A listing to the printer that fails half way: the error screen shows on
// the console, and the printer's partly written line is ended first.
TEST_F(editor_flow_test, error_while_printing_shows_the_error_screen_on_the_console) {
    define_database();
    settings names;
    names.database_name = "C:TOWNS.";
    ASSERT_NO_THROW(write_area_record(files, names, {"MILL END", "1", 0, 10, 0, 10}, 1));
    choose_option(h.keys, 2);  // CREATE OR EDIT POLYGON DATA
    h.keys.type("\r");         // the new (empty) geometry file notice
    choose_option(h.keys, 4);  // LIST COORDINATES TO PRINTER
    h.keys.type("\rS\r1,1\r");
    h.keys.type("\r");                 // SORRY NO DATA YET TO READ (PRESS CR)
    EXPECT_THROW(run(), input_ended);  // waits at "?"
    EXPECT_EQ(state.error.error_code, "CU");
    EXPECT_FALSE(h.con.printer_selected);
    const int top = error_screen_row(h);
    ASSERT_GE(top, 0);
    EXPECT_EQ(trimmed(top + 2), "ZQ41 ERROR >CU");
    EXPECT_EQ(trimmed(top + 8), "?");
    EXPECT_EQ(h.printed.bytes(), "TOWNS OF THE VALLEY\r\nTOWNS OF THE VALLEY\r\nMILL END\r\n\r\n");
}

namespace {

// A command of the node editor that ends on the error screen, and the
// working polygon RETURN TO POLYGON EDIT must bring back afterwards.
struct failing_command {
    const char* name;
    const char* keys;  // typed at the command prompt, after the shift of every X by 10
    int printer_write_failing;
    int disk_write_failing;  // counted from the editor's entry, the first write being the save's
    std::vector<std::pair<int, int>> nodes;
};

// The nodes of area 1, MILL END, stored and counted as the one polygon
// loaded of three.
constexpr int mill_end_x[] = {1, 5, 3};
constexpr int mill_end_y[] = {1, 1, 4};

void store_mill_end(record_files& files) {
    settings names;
    names.database_name = "C:TOWNS.";
    stored_polygon stored;
    stored.node_count = 3;
    for (std::size_t i = 1; i <= 3; ++i) {
        stored.stored_x[i] = mill_end_x[i - 1];
        stored.stored_y[i] = mill_end_y[i - 1];
    }
    write_polygon(files, names, stored, decimal(1));
    ASSERT_NO_THROW(write_area_record(files, names, {"MILL END", "1", 1, 5, 1, 4}, 1));
    write_definition(files, names, definition{1, 3, 0, 1000, 0, 500, 3});
}

}  // namespace

// Area 1 (three nodes) is edited and shifted, unsaved; a command then fails
// into the error screen. Enter there leads to the geographic data menu; from
// there the editor again, and RETURN TO POLYGON EDIT: the shifted polygon,
// its area, name and done value are back as before the failed command.
TEST_F(editor_flow_test, the_working_polygon_survives_each_error_screen) {
    const failing_command cases[] = {
        {"printer fault at P", "P\r", 1, 0, {{11, 1}, {15, 1}, {13, 4}}},
        {"join of an area without a polygon", "J\r3\r", 0, 0, {{11, 1}, {15, 1}, {13, 4}}},
        {"zoomed drawing of one node", "D\r2\rR\r D\r1\r\r\r", 0, 0, {{11, 1}}},
        // The first block write is the journal line of the shift, the second the save's.
        {"save on a full disk", "S\r", 0, 2, {{11, 1}, {15, 1}, {13, 4}}},
    };
    define_database();
    store_mill_end(files);
    const std::string geometry = file_bytes("TOWNS.GEO");
    for (const failing_command& c : cases) {
        SCOPED_TRACE(c.name);
        state.editor = editor_state{};
        state.error = error_info{};
        // Each run is a new start: the last one's unsaved work is not offered.
        std::filesystem::remove("TOWNS.UNS");
        reset_console();
        h.printed.failing_write = c.printer_write_failing;
        if (c.disk_write_failing > 0)
            faults.fail_at(faulty_disk::call::write_block, c.disk_write_failing, faulty_disk::fault::disk_full);
        choose_option(h.keys, 2);  // CREATE OR EDIT POLYGON DATA
        choose_option(h.keys, 2);  // EDIT AN EXISTING POLYGON
        h.keys.type("1\r\rR\r ");  // area 1, its name, the drawing at the loop head
        h.keys.type("G\r10\r0\rR\r ");
        h.keys.type(c.keys);
        h.keys.type("\r");         // Enter on the error screen: the geographic data menu
        choose_option(h.keys, 2);  // the editor again
        choose_option(h.keys, 5);  // RETURN TO POLYGON EDIT
        h.keys.type("R\r ");
        EXPECT_THROW(run(), input_ended);  // at the command prompt
        faults.heal();
        h.printed.failing_write = 0;
        EXPECT_FALSE(h.keys.keys_left());
        EXPECT_EQ(trimmed(22), "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?");
        EXPECT_EQ(state.editor.current_area, decimal(1));
        EXPECT_EQ(state.editor.current_name, "MILL END");
        EXPECT_EQ(state.editor.current_done, decimal(1));
        const working_polygon& p = state.editor.polygon;
        ASSERT_EQ(p.last_node, decimal(static_cast<int>(c.nodes.size()) - 1));
        for (std::size_t k = 0; k < c.nodes.size(); ++k) {
            EXPECT_EQ(p.work_x[k], decimal(c.nodes[k].first)) << k;
            EXPECT_EQ(p.work_y[k], decimal(c.nodes[k].second)) << k;
        }
        EXPECT_EQ(file_bytes("TOWNS.GEO"), geometry);
    }
}
// A new area whose save fails comes back with its done value 0, so that the
// save that then succeeds counts it.
TEST_F(editor_flow_test, a_new_area_whose_save_failed_is_counted_by_the_save_after_the_error_screen) {
    define_database();
    settings names;
    names.database_name = "C:TOWNS.";
    stored_polygon stored;
    stored.node_count = 1;
    write_polygon(files, names, stored, decimal(1));  // a slot, so that the editor makes no geometry file
    choose_option(h.keys, 2);
    choose_option(h.keys, 1);
    h.keys.type("2\r\r2\r1\t1\r5\t5\rR\r S\r");
    h.keys.type("\r");  // the error screen
    choose_option(h.keys, 2);
    choose_option(h.keys, 5);
    h.keys.type("R\r S\r");
    choose_option(h.keys, 7);  // CHANGE ACTIVE DATA BASE NAME: keep it
    h.keys.type("\r");
    faults.fail_at(faulty_disk::call::write_block, 1, faulty_disk::fault::disk_full);
    EXPECT_THROW(run(), input_ended);
    EXPECT_TRUE(faults.tripped());
    EXPECT_EQ(row(3).substr(23, 30), "POLYS LOADED=1 POLYS PLANNED=3");
    EXPECT_EQ(state.editor.polygon.last_node, decimal(1));
}

// Entering the editor from the geographic data menu makes its working state
// afresh: no area, name, pending name, done value, label or group list, the
// stored polygon all zeros. After the error screen or RETURN TO MENU the
// working polygon and the point RETURN TO POLYGON EDIT resumes at come back
// as they were.
TEST_F(editor_flow_test, entering_the_editor_makes_its_state_afresh_but_keeps_the_polygon) {
    define_database();
    store_mill_end(files);

    for (const bool by_error : {false, true}) {
        SCOPED_TRACE(by_error ? "left through the error screen" : "left through RETURN TO MENU");
        state.editor = editor_state{};
        state.error = error_info{};
        // Each run is a new start: the last one's unsaved work is not offered.
        std::filesystem::remove("TOWNS.UNS");
        reset_console();
        choose_option(h.keys, 2);           // CREATE OR EDIT POLYGON DATA
        choose_option(h.keys, 2);           // EDIT AN EXISTING POLYGON
        h.keys.type("1\rN\rTHE MILL\r");    // area 1 under a name of its own, not yet saved
        h.keys.type("R\r G\r10\r0\rR\r ");  // every X shifted by 10
        h.keys.type("Q\r");
        choose_option(h.keys, 3);  // DISPLAY POLYGONS: a list of area 1
        h.keys.type("\rL\r1\r\r ");
        if (by_error) {
            choose_option(h.keys, 5);  // RETURN TO POLYGON EDIT
            h.keys.type("R\r P\r");    // the listing fails at the printer
            h.printed.failing_write = 1;
            h.keys.type("\r");  // Enter on the error screen: the geographic data menu
        } else {
            choose_option(h.keys, 9);  // RETURN TO MENU
        }
        choose_option(h.keys, 2);          // the editor again, to its menu
        EXPECT_THROW(run(), input_ended);  // at the editor menu
        h.printed.failing_write = 0;
        EXPECT_FALSE(h.keys.keys_left());
        EXPECT_EQ(row(2).substr(20, 36), "POLYGON EDITOR-GRAPHICS DRAWING TO 3");

        const editor_state& e = state.editor;
        EXPECT_EQ(e.current_area, decimal(0));
        EXPECT_EQ(e.remembered_area, decimal(0));
        EXPECT_EQ(e.current_name, "");
        EXPECT_EQ(e.pending_name, "");
        EXPECT_EQ(e.current_done, decimal(0));
        EXPECT_EQ(e.display_label, "");
        for (const std::string& area : e.chosen_areas) EXPECT_EQ(area, "");
        EXPECT_EQ(state.stored.node_count, decimal(0));
        for (std::size_t i = 0; i < state.stored.stored_x.size(); ++i) {
            EXPECT_EQ(state.stored.stored_x[i], decimal(0)) << i;
            EXPECT_EQ(state.stored.stored_y[i], decimal(0)) << i;
        }
        const working_polygon& p = e.polygon;
        EXPECT_EQ(p.last_node, decimal(2));
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(p.work_x[k], decimal(mill_end_x[k] + 10)) << k;
            EXPECT_EQ(p.work_y[k], decimal(mill_end_y[k])) << k;
        }
        EXPECT_EQ(e.resume.area, decimal(1));
        EXPECT_EQ(e.resume.name, "THE MILL");
        EXPECT_EQ(e.resume.pending_name, "THE MILL");
        EXPECT_EQ(e.resume.done, decimal(1));
    }
}

// RETURN TO POLYGON EDIT after RETURN TO MENU goes on with the unsaved nodes;
// where nothing can come back, the editor menu says why on row 23.
TEST_F(editor_flow_test, return_to_polygon_edit_after_return_to_menu) {
    define_database();
    store_mill_end(files);
    h.keys.keep_screens = true;
    choose_option(h.keys, 2);  // CREATE OR EDIT POLYGON DATA
    choose_option(h.keys, 5);  // RETURN TO POLYGON EDIT: nothing edited yet
    choose_option(h.keys, 2);  // EDIT AN EXISTING POLYGON
    h.keys.type("1\r\rR\r G\r10\r0\rR\r Q\r");
    choose_option(h.keys, 9);  // RETURN TO MENU
    choose_option(h.keys, 2);  // the editor again
    choose_option(h.keys, 5);  // RETURN TO POLYGON EDIT
    h.keys.type("R\r ");
    EXPECT_THROW(run(), input_ended);  // at the command prompt
    EXPECT_FALSE(h.keys.keys_left());
    const std::string refusal = "NO POLYGON TO RETURN TO";
    EXPECT_TRUE(std::any_of(h.keys.screens.begin(), h.keys.screens.end(), [&](const video_screen& seen) {
        return screen_row(seen, 23) == refusal + std::string(80 - refusal.size(), ' ');
    }));
    EXPECT_EQ(trimmed(22), "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?");
    EXPECT_EQ(state.editor.current_area, decimal(1));
    const working_polygon& p = state.editor.polygon;
    ASSERT_EQ(p.last_node, decimal(2));
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(p.work_x[k], decimal(mill_end_x[k] + 10)) << k;
}

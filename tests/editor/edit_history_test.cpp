// Undo and redo in the node editor: Z steps back through the states the
// commands left, Y forward again, on the headless console.
#include "editor/edit_history.h"

#include "editor/node_editor.h"
#include "editor/work_journal.h"
#include "editor_fixture.h"

using namespace kestran;
using kestran::testing::editor_fixture;

namespace {

class edit_history_test : public editor_fixture {
protected:
    // Polygon 1 of three nodes stored and loaded, as EDIT leaves it.
    void load_area_one() {
        define_database();
        store_polygon(1, {{100, 100}, {200, 100}, {200, 200}});
        store_polygon(2, {{10, 1}, {20, 2}});
        editor.current_area = 1;
        load_area_status(ctx);
        load_working_polygon(ctx);
    }
    editor_step now() const { return current_step(editor); }
    // Row 23 of the last prompt, as the operator saw it while typing the
    // final command of a pass ("Q" and its Enter: two key waits).
    std::string said() const {
        const std::vector<video_screen>& seen = h.keys.screens;
        std::string text = seen.size() < 2 ? std::string() : screen_row(seen[seen.size() - 2], 23);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    // One pass of the node editor: the display answered, then `keys`.
    editor_next pass(const std::string& keys) {
        answer_display();
        h.keys.type(keys);
        return node_command_loop(ctx);
    }
};

TEST_F(edit_history_test, each_command_kind_is_undone_and_redone) {
    struct command_case {
        const char* what;
        std::string keys;  // the command and its answers
        const char* said;  // row 23 after Z
    };
    const command_case cases[] = {
        {"change", "1\r300\t150\r", "UNDONE: CHANGE NODE 1"},
        {"insert", "I\r0\r150\t120\r", "UNDONE: INSERT NODE"},
        {"delete", "D\r1\r", "UNDONE: DELETE NODE"},
        {"join", "J\r2\r\r\r\rF\r", "UNDONE: JOIN"},
        {"shift", "G\r5\r-5\r", "UNDONE: GLOBAL X/Y SHIFT"},
        {"mirror", "U\r", "UNDONE: MIRROR"},
        {"reassign", "A\r3\rRIVER BEND\r", "UNDONE: REASSIGN"},
        {"restart", "F\r2\r1\t1\r2\t2\r", "UNDONE: RESTART"},
        // An empty line, then the options menu's third option (P moves the bar down).
        {"options menu", "\rPP\r0\r", "UNDONE: DELETE NODE"},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.what);
        load_area_one();
        h.keys.keep_screens = true;
        const editor_step loaded = now();
        ASSERT_EQ(pass(c.keys), editor_next::node_command_loop);
        const editor_step changed = now();
        ASSERT_FALSE(same_state(loaded, changed));
        EXPECT_TRUE(unsaved(editor));

        // Z: back to the polygon as loaded, said on row 23; Y: forward again.
        answer_display();
        h.keys.type("Z\r");
        h.keys.type("Q\r");
        ASSERT_EQ(node_command_loop(ctx), editor_next::editor_menu);
        EXPECT_TRUE(same_state(now(), loaded));
        EXPECT_FALSE(unsaved(editor));
        EXPECT_EQ(said(), c.said);
        EXPECT_EQ(editor.resume.area, loaded.area);

        answer_display();
        h.keys.type("y\rQ\r");
        ASSERT_EQ(node_command_loop(ctx), editor_next::editor_menu);
        EXPECT_TRUE(same_state(now(), changed));
        EXPECT_EQ(editor.resume.area, changed.area);
        EXPECT_FALSE(h.keys.keys_left());
    }
}

TEST_F(edit_history_test, steps_back_one_at_a_time_to_the_loaded_polygon_then_the_bell) {
    load_area_one();
    h.keys.keep_screens = true;
    const editor_step loaded = now();
    ASSERT_EQ(pass("D\r0\r"), editor_next::node_command_loop);
    const editor_step one = now();
    ASSERT_EQ(pass("U\r"), editor_next::node_command_loop);
    const editor_step two = now();
    // A command that changes nothing is no step: a delete refused.
    ASSERT_EQ(pass("D\r9\r"), editor_next::node_command_loop);
    const int bells = h.keys.bells;

    answer_display();
    h.keys.type("Z\r");
    h.keys.type("Z\r");
    h.keys.type("Z\r");
    h.keys.type("Q\r");
    ASSERT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    EXPECT_TRUE(same_state(now(), loaded));
    EXPECT_EQ(said(), "NOTHING TO UNDO");
    EXPECT_EQ(h.keys.bells, bells + 1);

    // Redo runs forward to the last state; a new change drops what was undone.
    answer_display();
    h.keys.type("Y\rQ\r");
    ASSERT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    EXPECT_TRUE(same_state(now(), one));
    EXPECT_EQ(said(), "REDONE: DELETE NODE");
    ASSERT_EQ(pass("G\r1\r1\r"), editor_next::node_command_loop);
    answer_display();
    h.keys.type("Y\rQ\r");
    ASSERT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    EXPECT_EQ(said(), "NOTHING TO REDO");
    EXPECT_FALSE(same_state(now(), two));
}

TEST_F(edit_history_test, undo_across_a_save_leaves_the_polygon_unsaved_and_a_save_stores_it) {
    load_area_one();
    const std::string stored_before = file_bytes("TOWNS.GEO");
    ASSERT_EQ(pass("1\r300\t150\r"), editor_next::node_command_loop);
    ASSERT_EQ(pass("S\r"), editor_next::editor_menu);
    EXPECT_FALSE(unsaved(editor));
    const std::string saved_bytes = file_bytes("TOWNS.GEO");
    ASSERT_NE(saved_bytes, stored_before);
    const decimal loaded_count = def.loaded_count;

    // RETURN TO POLYGON EDIT comes back with the history; Z undoes the change.
    answer_display();
    h.keys.type("Z\rQ\r");
    ASSERT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    EXPECT_TRUE(unsaved(editor));
    EXPECT_EQ(editor.polygon.work_x[1], decimal(200));
    EXPECT_EQ(file_bytes("TOWNS.GEO"), saved_bytes);  // the database waits for a save

    ASSERT_EQ(pass("S\r"), editor_next::editor_menu);
    EXPECT_FALSE(unsaved(editor));
    EXPECT_EQ(file_bytes("TOWNS.GEO"), stored_before);
    EXPECT_EQ(def.loaded_count, loaded_count);  // the area is counted once

    // Redo brings the saved change back, unsaved until stored again.
    answer_display();
    h.keys.type("Y\rQ\r");
    ASSERT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    EXPECT_TRUE(unsaved(editor));
    EXPECT_EQ(editor.polygon.work_x[1], decimal(300));
}

// A onto another area, saved there under that area's own name: RETURN TO
// POLYGON EDIT still undoes the reassignment, back to area 1 unsaved.
TEST_F(edit_history_test, a_reassignment_saved_under_the_target_name_is_undone_after_the_save) {
    load_area_one();
    h.keys.keep_screens = true;
    ASSERT_EQ(pass("A\r3\r\r"), editor_next::node_command_loop);
    ASSERT_EQ(pass("S\r"), editor_next::editor_menu);
    ASSERT_EQ(editor.current_area, decimal(3));
    EXPECT_FALSE(unsaved(editor));

    ASSERT_EQ(pass("Z\rQ\r"), editor_next::editor_menu);
    EXPECT_EQ(said(), "UNDONE: REASSIGN");
    EXPECT_EQ(editor.current_area, decimal(1));
    EXPECT_TRUE(unsaved(editor));
    // Area 1 is as this editor loaded it: the save is no overwrite.
    ASSERT_EQ(pass("S\r"), editor_next::editor_menu);
    EXPECT_FALSE(unsaved(editor));
}

// A onto another area and undone, then a change saved: area 1 stands as it
// was loaded, so the save lands without "POLYGON CHANGED ON DISK".
TEST_F(edit_history_test, a_save_after_a_reassignment_undone_stores_the_area_it_came_back_to) {
    load_area_one();
    ASSERT_EQ(pass("A\r3\r\r"), editor_next::node_command_loop);
    ASSERT_EQ(pass("Z\r1\r300\t150\r"), editor_next::node_command_loop);
    ASSERT_EQ(pass("S\r"), editor_next::editor_menu);
    EXPECT_EQ(editor.current_area, decimal(1));
    EXPECT_FALSE(unsaved(editor));
    EXPECT_NE(file_bytes("TOWNS.GEO").find("300,150"), std::string::npos);
}

TEST_F(edit_history_test, options_menu_names_the_keys) {
    load_area_one();
    answer_display();
    h.keys.type("\r");
    choose(9);
    ASSERT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    EXPECT_EQ(row(19).substr(20, 34), "     Z UNDO LAST CHANGE     Y REDO");
    EXPECT_EQ(row(17).substr(20, 40), "     RETURN TO POLYGON SELECT           ");
}

}  // namespace

namespace {

using work_journal_test = kestran::testing::editor_fixture;

// Two operators' editors on one database: one's save ends its own unsaved
// work only, the other's stays in the journal to be offered back.
TEST_F(work_journal_test, a_save_by_one_operator_keeps_the_other_operators_unsaved_work) {
    define_database();
    store_polygon(1, {{100, 100}, {200, 100}, {200, 200}});
    editor.current_area = 1;
    load_area_status(ctx);
    load_working_polygon(ctx);
    editor.polygon.work_x[0] = 150;
    journal_work(ctx, "CHANGE NODE 0");

    editor_parts other_parts;
    other_parts.setup = setup;
    other_parts.def = def;
    editor_context other = other_parts.context_over(h.con, files);
    other_parts.editor.current_area = 2;
    other_parts.editor.current_name = "AREA 2";
    other_parts.editor.polygon.last_node = 2;
    other_parts.editor.polygon.work_x = {10, 20, 15};
    other_parts.editor.polygon.work_y = {10, 10, 20};
    journal_work(other, "NODE 2 TYPED");
    ASSERT_TRUE(save_polygon(other));

    const std::optional<journal_state> left = last_unsaved_state(file_bytes("TOWNS.UNS"));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->area, decimal(1));
    EXPECT_EQ(left->x[0], decimal(150));
    EXPECT_EQ(open_sessions(file_bytes("TOWNS.UNS")).size(), 1U);

    // Its own save ends it, and the file with it.
    ASSERT_TRUE(save_polygon(ctx));
    EXPECT_FALSE(exists("TOWNS.UNS"));
}

}  // namespace

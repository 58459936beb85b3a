// The editor's commands on a database another operator's program has open,
// on the real disk: each program is a record layer of its own over the demo
// database, and the disk's locks refuse one to the other as between two
// processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/locks.h"
#include "editor/editor_context.h"
#include "editor/editor_menu.h"
#include "editor/global_replace.h"
#include "editor/node_editor.h"
#include "support/editor_parts.h"
#include "support/headless.h"
#include "support/scratch_folder.h"

namespace kestran::testing {
namespace {

class shared_database_test : public ::testing::Test {
protected:
    shared_database_test() {
        std::filesystem::copy(std::string(KESTRAN_SOURCE_DIR) + "/demo", folder);
        parts.setup.database_name = "VALLEY.";
        files.locks.me = {"anna", "maps", "04:12"};
        files.locks.gate_patience = std::chrono::milliseconds(0);
        other.locks.me = {"bert", "maps", "04:13"};
        other.locks.gate_patience = std::chrono::milliseconds(0);
        read_definition(files, parts.setup, parts.def);
    }

    // EDIT of area 2, as the editor takes it: locked, measured, loaded.
    bool edit_area_2() {
        parts.editor.current_area = 2;
        if (!take_into_editor(ctx, decimal(2))) return false;
        parts.editor.stored_as_loaded = stored_area_bytes(files);
        load_area_status(ctx);
        load_working_polygon(ctx);
        return true;
    }

    std::string bytes(const std::string& name) const { return file_bytes(folder + "/" + name); }
    drive_map drives() const {
        drive_map d;
        d.current = folder;
        return d;
    }

    scratch_folder dir;
    std::string folder = (dir.path / "work").string();
    posix_disk real;
    record_files files{real, drives()};
    record_files other{real, drives()};  // the other operator's program
    headless_console h;
    editor_parts parts;
    editor_context ctx{parts.context_over(h.con, files)};
};

TEST_F(shared_database_test, whole_database_work_is_refused_while_another_operator_holds_an_area) {
    lock_holder holder;
    ASSERT_EQ(take_area(other, parts.setup, 3, holder), lock_answer::granted);
    const std::string geo = bytes("VALLEY.GEO");
    const std::string rec = bytes("VALLEY.REC");
    h.keys.type("310\r\r311\r");  // every X of 310 becomes 311
    global_search_replace(ctx);
    EXPECT_EQ(parts.editor.message, "DATA BASE IN USE BY BERT@MAPS SINCE 04:13");
    EXPECT_EQ(bytes("VALLEY.GEO"), geo);
    EXPECT_EQ(bytes("VALLEY.REC"), rec);

    // With the area given back, the replacement runs.
    give_back_area(other);
    parts.editor.message.clear();
    h.keys.type("310\r\r311\r");
    global_search_replace(ctx);
    EXPECT_NE(bytes("VALLEY.GEO"), geo);
    // Afterwards the areas are free again: they stood locked only while the
    // replacement ran.
    EXPECT_EQ(take_area(other, parts.setup, 3, holder), lock_answer::granted);
}

TEST_F(shared_database_test, an_area_another_operator_holds_is_refused_with_the_holder_and_nothing_changes) {
    lock_holder holder;
    ASSERT_EQ(take_area(other, parts.setup, 2, holder), lock_answer::granted);
    EXPECT_FALSE(take_into_editor(ctx, decimal(2)));
    EXPECT_EQ(parts.editor.message, "POLYGON 2 IN USE BY BERT@MAPS SINCE 04:13");
    EXPECT_TRUE(take_into_editor(ctx, decimal(3)));
}

TEST_F(shared_database_test, a_save_finding_the_slot_changed_elsewhere_writes_nothing_and_keeps_the_polygon) {
    ASSERT_TRUE(edit_area_2());
    parts.editor.polygon.work_x[0] = decimal(312);
    // Another program writes area 2's node 1.
    std::string geo = bytes("VALLEY.GEO");
    geo.replace(static_cast<std::size_t>(73 + 2) * 22, 22, "345,605             \r\n");
    dir.write("work/VALLEY.GEO", geo);
    const std::string rec = bytes("VALLEY.REC");
    const std::string dbd = bytes("VALLEY.DBD");

    h.keys.type("\r");  // back, nothing saved
    EXPECT_FALSE(save_polygon(ctx));
    EXPECT_EQ(bytes("VALLEY.GEO"), geo);
    EXPECT_EQ(bytes("VALLEY.REC"), rec);
    EXPECT_EQ(bytes("VALLEY.DBD"), dbd);
    EXPECT_EQ(parts.editor.polygon.work_x[0], decimal(312));

    // The operator saves over it, having been told.
    h.keys.type("O\r");
    EXPECT_TRUE(save_polygon(ctx));
    EXPECT_EQ(bytes("VALLEY.GEO").substr(static_cast<std::size_t>(73 + 1) * 22, 44),
              "312,430             \r\n340,600             \r\n");
    // A save after its own save compares with what it wrote: no question.
    EXPECT_TRUE(save_polygon(ctx));
    EXPECT_FALSE(h.keys.keys_left());
}

TEST_F(shared_database_test, a_save_is_refused_while_another_program_holds_the_write_lock) {
    ASSERT_TRUE(edit_area_2());
    const std::string geo = bytes("VALLEY.GEO");
    lock_holder holder;
    ASSERT_EQ(take_area(other, parts.setup, 4, holder), lock_answer::granted);
    {
        const database_gate reading(other, parts.setup, lock_mode::shared);
        ASSERT_EQ(reading.answer(), lock_answer::granted);
        EXPECT_FALSE(save_polygon(ctx));
        EXPECT_EQ(parts.editor.message, "DATA BASE BUSY: BERT@MAPS SINCE 04:13, NOT SAVED");
        EXPECT_EQ(bytes("VALLEY.GEO"), geo);
    }
    EXPECT_TRUE(save_polygon(ctx));
}

}  // namespace
}  // namespace kestran::testing

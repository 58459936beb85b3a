// The node editor's save: whole or not at all. Each way of coming to a save
// (CREATE, EDIT, A) with each of its writes failing, and a signal that ends
// the program arriving at each of its writes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "support/signalling_disk.h"

using namespace kestran;
using kestran::testing::editor_fixture;
using kestran::testing::padded_record;

namespace {

struct save_path {
    const char* name;
    int option;        // of the editor menu: CREATE or EDIT
    const char* keys;  // from there to the save
    int area;          // the area saved
    int loaded_after;  // the loaded count once saved
};

const save_path save_paths[] = {
    {"CREATE of an area without a polygon", 1, "3\r\r2\r5\t6\r7\t8\rR\r S\r", 3, 3},
    {"CREATE of an area never stored", 1, "4\r\r2\r5\t6\r7\t8\rR\r S\r", 4, 3},
    {"CREATE over a stored polygon", 1, "1\r\r2\r5\t6\r7\t8\rR\r S\r", 1, 2},
    {"EDIT of a stored polygon", 2, "1\r\rR\r S\r", 1, 2},
    {"EDIT of an area without a polygon", 2, "3\r\r2\r5\t6\r7\t8\rR\r S\r", 3, 3},
    {"A onto an area without a polygon", 2, "1\r\rR\r A\r3\r \rR\r S\r", 3, 3},
    {"A onto an area with a polygon", 2, "1\r\rR\r A\r2\r \rR\r S\r", 2, 2},
};

// Four areas: 1 and 2 with stored polygons, 3 with a slot left in the file
// but not done (as an area whose save was undone), 4 never stored. Some
// numbers are held in forms other than those the program writes, as files
// made elsewhere hold them: a save that fails must leave those very bytes.
class save_test : public editor_fixture {
protected:
    void SetUp() override {
        define_database(4);
        store_polygon(1, {{10, 20}, {30, 40}, {50, 20}});
        store_polygon(2, {{100, 100}, {200, 100}, {150, 300}});
        store_polygon(3, {{1, 1}, {2, 2}, {3, 1}});
        area_record r{"AREA 3", "0", 0, 1000, 0, 500};
        ASSERT_NO_THROW(write_area_record(files, setup, r, 3));
        def.loaded_count = 2;
        write_definition(files, setup, def);
        folder.write("TOWNS.DBD", "2.00,+4,0,1E3,0,500.0\r\n" + std::string(105, '\x1A'));
        constexpr std::size_t node_length = 22;
        folder.write_at("TOWNS.GEO", 1 * node_length, padded_record("40.00,420.0", node_length));
        folder.write_at("TOWNS.GEO", 75 * node_length, padded_record("+60,7.6E2", node_length));
        folder.write_at("TOWNS.REC", 2 * 70, padded_record("\"AREA 2\",\"1.0\",+0,1E3,0,500.", 70));
        for (const char* name : {"TOWNS.DBD", "TOWNS.REC", "TOWNS.GEO"}) before.emplace_back(name, file_bytes(name));
    }

    // Puts the three files back as SetUp left them and the editor afresh.
    void restore() {
        for (const auto& [name, bytes] : before) folder.write(name, bytes);
        for (const char* journal : {"TOWNS.UNS", "TOWNS.JNL"}) std::filesystem::remove(folder.path / journal);
        editor = editor_state{};
        editor.max_node_number = 71;
        editor.arrays_ready = true;
        read_definition(files, setup, def);
        h.keys = headless_backend{};
    }

    // The loaded count on the disk, and the areas whose status says done.
    std::pair<decimal, int> counts() {
        definition stored_def;
        read_definition(files, setup, stored_def);
        int done = 0;
        for (int k = 1; k <= 4; ++k) {
            area_record r;
            read_area_record(files, h.con, setup, r, k);
            if (!decimal::parse(r.done_flag).is_zero()) ++done;
        }
        return {stored_def.loaded_count, done};
    }

    std::string original(const std::string& name) const {
        for (const auto& [n, bytes] : before) {
            if (n == name) return bytes;
        }
        return {};
    }

    // Chooses the path's option and types its keys, then runs the editor
    // from its menu until the keys run out; the failure it ends with, if any.
    std::optional<failure> run_path(const save_path& path) {
        choose(path.option);
        h.keys.type(path.keys);
        return failure_of([&] {
            try {
                run_editor(editor_next::editor_menu);
            } catch (const input_ended&) {
            }
        });
    }

    std::vector<std::pair<std::string, std::string>> before;
};

}  // namespace

// Every path, with the Nth block write of the save failing for N from 1 until
// the save completes: the loaded count on the disk always agrees with the
// status records; a failed save leaves the three files as they were (the
// slot of an area never stored excepted: there was none to keep), a saved
// one counts the area exactly when it had no stored polygon.
TEST_F(save_test, each_path_with_each_write_failing_keeps_the_loaded_count_true) {
    for (const save_path& path : save_paths) {
        SCOPED_TRACE(path.name);
        int failed = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            restore();
            disk.fail_at(faulty_disk::call::write_block, n, faulty_disk::fault::short_write);
            const std::optional<failure> error = run_path(path);
            const bool tripped = disk.tripped();
            disk.heal();
            const auto [loaded, done] = counts();
            EXPECT_EQ(loaded, decimal(done));
            if (!tripped) {
                EXPECT_FALSE(error);
                EXPECT_EQ(loaded, decimal(path.loaded_after));
                break;
            }
            if (!error && editor.journal_refused) {
                // The fault met a line of the edit journal: the editor goes
                // on, and the save is whole.
                EXPECT_EQ(loaded, decimal(path.loaded_after));
                continue;
            }
            ++failed;
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), "DW");
            EXPECT_EQ(file_bytes("TOWNS.DBD"), original("TOWNS.DBD"));
            EXPECT_EQ(file_bytes("TOWNS.REC"), original("TOWNS.REC"));
            // A slot 4 that was never stored is cut off again.
            EXPECT_EQ(file_bytes("TOWNS.GEO"), original("TOWNS.GEO"));
        }
        EXPECT_GE(failed, 15) << "the slot's blocks, the definition and the status record";
    }
}

// Every path, with each disk call of it in turn failing in each way a disk
// fails (full, an I/O error, a write that reaches half its bytes), the first
// call of the save's writes among them: the three files are afterwards byte
// for byte as they were, or as the save writes them when the failure did not
// stop it, never anything between.
TEST_F(save_test, a_failed_save_leaves_the_very_bytes_it_found_whichever_call_fails) {
    for (const save_path& path : save_paths) {
        SCOPED_TRACE(path.name);
        restore();
        ASSERT_FALSE(run_path(path));
        const std::string saved_dbd = file_bytes("TOWNS.DBD");
        const std::string saved_rec = file_bytes("TOWNS.REC");
        const std::string saved_geo = file_bytes("TOWNS.GEO");
        for (const faulty_disk::fault how :
             {faulty_disk::fault::disk_full, faulty_disk::fault::io_error, faulty_disk::fault::short_write}) {
            int failed_saves = 0;
            for (int n = 1;; ++n) {
                SCOPED_TRACE(faulty_disk::name_of(how) + "/" + std::to_string(n));
                restore();
                disk.fail_any_at(n, how);
                const std::optional<failure> error = run_path(path);
                const bool tripped = disk.tripped();
                disk.heal();
                if (!tripped) break;
                const bool as_before = file_bytes("TOWNS.DBD") == original("TOWNS.DBD") &&
                                       file_bytes("TOWNS.REC") == original("TOWNS.REC") &&
                                       file_bytes("TOWNS.GEO") == original("TOWNS.GEO");
                const bool as_saved = file_bytes("TOWNS.DBD") == saved_dbd && file_bytes("TOWNS.REC") == saved_rec &&
                                      file_bytes("TOWNS.GEO") == saved_geo;
                EXPECT_TRUE(as_before || as_saved);
                if (error) {
                    EXPECT_TRUE(as_before) << error->code();
                    ++failed_saves;
                }
                EXPECT_FALSE(files.slots[1].open);
            }
            EXPECT_GT(failed_saves, 10);
        }
    }
}

// A file-size limit (ulimit -f) just past the geometry file's end, as when the
// quota runs out: the first write of a first save of area 4 is refused with
// EFBIG part way, and the save is undone, the slot's bytes cut off.
TEST_F(save_test, a_save_refused_by_the_file_size_limit_cuts_its_new_slot_off) {
    restore();
    const std::string geo = original("TOWNS.GEO");
    ASSERT_EQ(geo.size() % 128, 0U);
    ASSERT_LT(geo.size(), 4 * 73 * 22U) << "slot 4 lies past the end";
    set_nodes({{5, 6}, {7, 8}, {9, 10}});
    editor.current_area = 4;
    editor.current_name = "AREA 4";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        take_file_size_limit_as_disk_full();
        const rlimit limit{geo.size(), geo.size()};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        const std::optional<failure> error = failure_of([&] { save_polygon(ctx); });
        ::_exit(error && error->code() == "DW" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(file_bytes("TOWNS.GEO"), geo);
    EXPECT_EQ(file_bytes("TOWNS.REC"), original("TOWNS.REC"));
    EXPECT_EQ(file_bytes("TOWNS.DBD"), original("TOWNS.DBD"));
}

// A save in a child process, SIGTERM arriving at its Nth block write for
// every N: the child ends by the signal once the save is whole, and the slot,
// the definition and the status record are all the new ones.
TEST_F(save_test, a_signal_during_a_save_acts_once_the_save_is_whole) {
    restore();
    set_nodes({{5, 6}, {7, 8}, {9, 10}});
    editor.current_area = 3;
    editor.current_name = "AREA 3";
    save_polygon(ctx);
    const std::string saved_geo = file_bytes("TOWNS.GEO");
    const std::string saved_rec = file_bytes("TOWNS.REC");
    const std::string saved_dbd = file_bytes("TOWNS.DBD");
    ASSERT_NE(saved_geo, original("TOWNS.GEO"));
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        restore();
        set_nodes({{5, 6}, {7, 8}, {9, 10}});
        editor.current_area = 3;
        editor.current_name = "AREA 3";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signalling_disk signalling(real, n);
            record_files child_files(signalling, drives_of(folder));
            editor_context child_ctx = context_over(h.con, child_files);
            try {
                save_polygon(child_ctx);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);  // no signal came: the save wrote fewer blocks than n
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_GT(n, 15);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_EQ(file_bytes("TOWNS.GEO"), saved_geo);
        EXPECT_EQ(file_bytes("TOWNS.REC"), saved_rec);
        EXPECT_EQ(file_bytes("TOWNS.DBD"), saved_dbd);
    }
}

// The calls of a save of a stored polygon, by kind: the definition and the
// status record read once each (the record's bytes kept for a put-back from
// that very read), the slot and the definition's bytes kept by a read of
// their own, each of the three files written in one transfer, a size asked
// where a write needs to know the file's end, nothing read back.
TEST_F(save_test, a_save_makes_only_the_calls_its_bytes_need) {
    using call = faulty_disk::call;
    editor.current_area = 2;
    editor.current_done = 1;
    set_nodes({{100, 100}, {200, 100}, {150, 300}, {120, 200}});
    struct expected_calls {
        call kind;
        int transfers;
    };
    const std::vector<expected_calls> expected = {
        // The save's own, then the journal of saves' append (its file looked
        // for and made, its sizes, one write, a flush and a close), then the
        // journal of unsaved work looked for (an open that finds none).
        {call::open, 7 + 1 + 1}, {call::read_block, 4}, {call::write_block, 3 + 1},
        {call::size_of, 3 + 1},  {call::close, 7 + 1},  {call::create, 0 + 1},
        {call::sync, 0 + 1},     {call::list, 0},       {call::truncate, 0},
    };
    std::vector<int> at_start;
    for (const auto& e : expected) at_start.push_back(disk.transfers(e.kind));
    ASSERT_TRUE(save_polygon(ctx));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(disk.transfers(expected[i].kind) - at_start[i], expected[i].transfers)
            << "call kind " << static_cast<int>(expected[i].kind);
}

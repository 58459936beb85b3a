// Fault sweeps over the database writers: the Nth disk call fails, for
// N = 1, 2, ... until no call is left to fail. After every run the files must
// read back and agree: the definition never counts an area whose status
// record is not on the disk, and a run that ended without an error shown
// stored everything.
#include <string>
#include <vector>

#include "app/database_functions.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "db/settings.h"
#include "support/app_fixture.h"
#include "support/values.h"

using namespace kestran;
using kestran::testing::app_fixture;

namespace {

using fault = faulty_disk::fault;

struct fault_kind {
    fault how;
    bool sticky;
    const char* label;
};

const fault_kind fault_kinds[] = {
    {fault::disk_full, false, "disk full once"},
    {fault::disk_full, true, "disk full from then on"},
    {fault::io_error, false, "I/O error"},
    {fault::short_write, false, "short write"},
};

// Keys from the script; notes whether the error screen was ever waiting for one.
class watching_backend : public headless_backend {
public:
    key_event wait_key(const video_screen& screen, const overlay* graphics) override {
        for (const auto& cells : screen.cells) {
            std::string text;
            for (const video_cell& cell : cells) text.push_back(static_cast<char>(cell.character));
            if (text.starts_with("ZQ41 ERROR >")) error_shown = true;
        }
        return headless_backend::wait_key(screen, graphics);
    }
    bool error_shown = false;
};

class database_faults_test : public app_fixture {
protected:
    // Runs the flow from `first` with the Nth disk call failing until it
    // waits for a key that was not typed. Returns whether the fault fired.
    bool run_with_fault(place first, const fault_kind& kind, int nth) {
        program_state fresh{h.con, files, chainer};
        fresh.setup = state.setup;
        fresh.def = state.def;
        reset_console();
        keys.error_shown = false;
        h.con.backend = &keys;
        faults.fail_any_at(nth, kind.how, kind.sticky);
        EXPECT_THROW(run_program(fresh, first), input_ended);
        faults.heal();
        h.con.backend = &h.keys;
        for (const file_slot& slot : files.slots) EXPECT_FALSE(slot.open);
        error_shown = keys.error_shown;
        return faults.tripped();
    }
    bool error_shown = false;

    watching_backend keys;

    // The definition on the disk and the status records it counts. Returns
    // the area count, or -1 when there is no definition.
    int check_database_agrees(const std::string& label, const std::string& area_name, int first_named) {
        if (file_size_kb(files, "C:TOWNS.DBD") == 0) return -1;
        definition stored;
        read_definition(files, state.setup, stored);
        EXPECT_EQ(stored.loaded_count, decimal(0)) << label;
        EXPECT_EQ(stored.min_x, decimal(0)) << label;
        EXPECT_EQ(stored.max_x, decimal(1000)) << label;
        EXPECT_TRUE(stored.area_count.is_whole()) << label;
        const int count = static_cast<int>(stored.area_count.to_integer());
        area_record record;
        if (count > 0) {
            EXPECT_GE(file_size_kb(files, "C:TOWNS.REC"), 1) << label;
            if (file_size_kb(files, "C:TOWNS.REC") < 1) return count;
            read_area_record(files, h.con, state.setup, record, decimal(0));
            EXPECT_EQ(record.area_name, "COUNTY") << label;
        }
        for (int k = 1; k <= count; ++k) {
            const std::string code = code_of([&] { read_area_record(files, h.con, state.setup, record, decimal(k)); });
            EXPECT_EQ(code, "none") << label << ": area " << k << " of " << count;
            if (code != "none") break;
            EXPECT_EQ(record.area_name, k >= first_named ? area_name : "COUNTY") << label << ": area " << k;
            EXPECT_EQ(record.done_flag, "0") << label;
            EXPECT_EQ(record.area_max_y, decimal(500)) << label;
        }
        return count;
    }
};

TEST_F(database_faults_test, initialisation_never_leaves_a_definition_counting_missing_records) {
    write_settings();
    read_settings(files, state.setup);
    for (const fault_kind& kind : fault_kinds) {
        bool fired = true;
        for (int n = 1; fired; ++n) {
            const std::string label = std::string(kind.label) + " at call " + std::to_string(n);
            std::filesystem::remove("TOWNS.DBD");
            std::filesystem::remove("TOWNS.REC");
            keys.type("5\r0\r1000\r0\r500\r;COUNTY\r");
            fired = run_with_fault(place::definition_screen, kind, n);
            const bool shown = error_shown;
            const int count = check_database_agrees(label, "COUNTY", 1);
            if (!shown) {
                EXPECT_EQ(count, 5) << label << ": a silent run stores every area";
            }
            ASSERT_LT(n, 500) << "the sweep does not end";
        }
    }
}

TEST_F(database_faults_test, adding_areas_never_leaves_a_definition_counting_missing_records) {
    define_database("5");
    read_settings(files, state.setup);
    const std::string definition_before = file_bytes("TOWNS.DBD");
    const std::string status_before = file_bytes("TOWNS.REC");
    for (const fault_kind& kind : fault_kinds) {
        bool fired = true;
        for (int n = 1; fired; ++n) {
            const std::string label = std::string(kind.label) + " at call " + std::to_string(n);
            {
                std::ofstream("TOWNS.DBD", std::ios::binary) << definition_before;
                std::ofstream("TOWNS.REC", std::ios::binary) << status_before;
            }
            read_definition(files, state.setup, state.def);
            choose_option(keys, 8);  // CHANGE TOTAL # OF AREAS ON A FILE
            keys.type("3\r");        // three more areas
            fired = run_with_fault(place::menu, kind, n);
            const bool shown = error_shown;
            const int count = check_database_agrees(label, "LATER ADDED AREA", 6);
            EXPECT_GE(count, 5) << label << ": the areas there before stay counted";
            EXPECT_LE(count, 8) << label;
            if (!shown) {
                EXPECT_EQ(count, 8) << label << ": a silent run stores every area";
            }
            ASSERT_LT(n, 500) << "the sweep does not end";
        }
    }
}

}  // namespace

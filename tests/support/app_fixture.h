// A whole program on the headless console, in a scratch folder of its own
// that is the current folder while the test runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/places.h"
#include "db/disk.h"
#include "db/record_file.h"
#include "support/faulty_disk.h"
#include "support/headless.h"
#include "support/menu.h"
#include "support/recording_chainer.h"
#include "support/scratch_folder.h"

namespace kestran::testing {

class app_fixture : public ::testing::Test {
protected:
    // A settings file naming the database, as the suite's programs write it.
    void write_settings(const std::string& database = "C:TOWNS.", const std::string& heading = "TOWNS OF THE VALLEY") {
        create_record_file(files, "QUORIL", 0, 1);
        write_items(files, 1, next_record, {database, "", "02", "01", heading, "03"});
        close_record_file(files, 1);
    }

    // A defined database of `areas` areas, initialised through the program's
    // own definition screen.
    void define_database(const std::string& areas = "3") {
        write_settings();
        h.keys.type(areas + "\r0\r1000\r0\r500\r;COUNTY\r");
        choose_last_option(h.keys);  // RETURN TO DOS
        ASSERT_EQ(run(), 0);
        reset_console();
    }

    int run() { return run_program(state); }

    void reset_console() {
        state.con.screen = video_screen{};
        h.printed.clear();
    }

    static std::string file_bytes(const std::string& name) { return kestran::file_bytes(name); }

    std::string row(int r) const { return h.row_text(r); }
    // Row text without the trailing blanks.
    std::string trimmed(int r) const {
        std::string text = h.row_text(r);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    scratch_folder folder;
    current_folder_change here{folder.path};
    headless_console h;
    posix_disk disk;
    faulty_disk faults{disk};  // passes every call through until told to fail
    record_files files{faults};
    recording_chainer chainer;
    program_state state{h.con, files, chainer};
};

}  // namespace kestran::testing

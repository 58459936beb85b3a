// A small map database in a scratch folder, a headless console and the
// display context over them, for the tests of the displays and the group
// dialogue. Drawings go to a recording driver unless a test opens another.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/diagnostics.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "db/settings.h"
#include "editor/editor_state.h"
#include "graphics/drivers.h"
#include "graphics/map_window.h"
#include "support/faulty_disk.h"
#include "support/headless.h"
#include "support/recording_driver.h"
#include "support/scratch_folder.h"
#include "support/values.h"

namespace kestran::testing {

using point = std::pair<const char*, const char*>;

// Sets up what a display needs and gives tests the means to inspect the result. A test puts nodes
// in the editor's memory with work, or writes records through files() with blank_status_file and
// store_area, then passes context() to the display. What was drawn is read back from rec.calls,
// and what was printed from the console rows. Blank the status file before storing areas, since
// blanking overwrites their status records.
class display_test : public ::testing::Test {
protected:
    display_test() {
        drive_map drives;
        drives.current = folder.path.string();
        // Built here rather than as a member initializer because the drive map must first point at
        // the scratch folder.
        files_ = std::make_unique<record_files>(disk, drives);
        setup.database_name = "C:TOWN.";
        setup.printer_heading = "VALLEY TOWNS";
        def.min_x = 0;
        def.max_x = 100;
        def.min_y = 0;
        def.max_y = 50;
        def.area_count = 9;
        def.planned_count = 9;
        graphics.fixed_driver = &rec;
    }

    record_files& files() { return *files_; }
    display_context context() { return {graphics, hc.con, files(), setup, def, editor, diag}; }

    // The working polygon of the editor.
    void work(std::initializer_list<point> nodes) {
        int i = 0;
        for (const auto& [x, y] : nodes) {
            editor.polygon.work_x[static_cast<std::size_t>(i)] = d(x);
            editor.polygon.work_y[static_cast<std::size_t>(i)] = d(y);
            ++i;
        }
        // Working nodes count from 0, so three nodes give 2 and an empty list gives -1.
        editor.polygon.last_node = i - 1;
    }

    // Area k stored: its status record (done flag, extents from the nodes)
    // and its polygon slot.
    void store_area(int k, const std::string& name, std::initializer_list<point> nodes, const char* done = "1") {
        stored_polygon p;
        area_record a{name, done, 0, 0, 0, 0};
        // Stored nodes start at slot 1, unlike the working polygon: three nodes fill slots 1 to 3
        // and node_count becomes 3.
        int i = 1;
        for (const auto& [x, y] : nodes) {
            const auto at = static_cast<std::size_t>(i);
            p.stored_x[at] = d(x);
            p.stored_y[at] = d(y);
            // The first node sets all four extents; otherwise the initial zeros would survive as
            // minima. Nodes 10,10 90,10 and 50,40 give x 10..90 and y 10..40.
            if (i == 1 || d(x) < a.area_min_x) a.area_min_x = d(x);
            if (i == 1 || d(x) > a.area_max_x) a.area_max_x = d(x);
            if (i == 1 || d(y) < a.area_min_y) a.area_min_y = d(y);
            if (i == 1 || d(y) > a.area_max_y) a.area_max_y = d(y);
            ++i;
        }
        p.node_count = i - 1;
        write_polygon(files(), setup, p, k);
        ASSERT_NO_THROW(write_area_record(files(), setup, a, k));
    }
    // Status records 0 (the title) to def.area_count, all undigitised.
    void blank_status_file() {
        // The bound is inclusive: an area_count of 9 writes ten records.
        for (int k = 0; k <= def.area_count.to_integer(); ++k) {
            ASSERT_NO_THROW(
                write_area_record(files(), setup, area_record{"AREA " + std::to_string(k), "0", 0, 0, 0, 0}, k));
        }
    }

    std::vector<recording_driver::call> calls_of(recording_driver::call::kind what) const {
        std::vector<recording_driver::call> out;
        for (const auto& c : rec.calls)
            if (c.what == what) out.push_back(c);
        return out;
    }
    // Characters are joined in drawing order with nothing between separate texts.
    std::string text_drawn() const {
        std::string out;
        for (const auto& c : rec.calls)
            if (c.what == recording_driver::call::kind::character) out += static_cast<char>(c.code);
        return out;
    }
    // Row text without the trailing blanks.
    std::string trimmed(int r) const {
        std::string text = hc.row_text(r);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    scratch_folder folder;
    headless_console hc;
    posix_disk real;
    // Must stay after real and before files_, as members are constructed in declaration order and
    // destroyed in reverse.
    faulty_disk disk{real};
    std::unique_ptr<record_files> files_;
    settings setup;
    definition def;
    editor_state editor;
    diagnostics diag;
    graphics_state graphics;
    recording_driver rec{400, 300};
};

// End points are compared in drawing direction, so the same line drawn from its other end fails.
inline void expect_line(const recording_driver::call& c, double x0, double y0, double x1, double y1) {
    EXPECT_NEAR(c.x0, x0, 1e-9);
    EXPECT_NEAR(c.y0, y0, 1e-9);
    EXPECT_NEAR(c.x1, x1, 1e-9);
    EXPECT_NEAR(c.y1, y1, 1e-9);
}

}  // namespace kestran::testing

// The polygon editor on the headless console over a scratch database: a
// definition of three areas (X 0 to 1000, Y 0 to 500), their status records
// and, when asked, stored polygons. The editor's procedures run on their own
// small place loop here, without the program frame.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/keys.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "db/disk.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "editor/editor_context.h"
#include "editor/editor_menu.h"
#include "editor/node_editor.h"
#include "support/editor_parts.h"
#include "support/faulty_disk.h"
#include "support/headless.h"
#include "support/menu.h"
#include "support/record_bytes.h"
#include "support/scratch_folder.h"
#include "support/values.h"

namespace kestran {
// Decimals in failure messages as their number text.
inline void PrintTo(const decimal& value, std::ostream* out) { *out << value.file_form(); }
}  // namespace kestran

namespace kestran::testing {

class editor_fixture : public ::testing::Test, public editor_parts {
protected:
    editor_fixture() {
        setup.database_name = "C:TOWNS.";
        setup.printer_heading = "TOWNS OF THE VALLEY";
        setup.editor_device = "01";
        editor.max_node_number = 71;
        editor.arrays_ready = true;
        def = definition{0, 3, 0, 1000, 0, 500, 3};
    }
    static drive_map drives_of(const scratch_folder& folder) {
        drive_map map;
        map.current = folder.path.string();
        return map;
    }

    // The definition and the title and area records, every area undigitised.
    void define_database(int areas = 3) {
        def = definition{0, areas, 0, 1000, 0, 500, areas};
        write_definition(files, setup, def);
        area_record r{"COUNTY", "0", 0, 0, 0, 0};
        ASSERT_NO_THROW(write_area_record(files, setup, r, 0));
        for (int k = 1; k <= areas; ++k) {
            r = area_record{"AREA " + std::to_string(k), "0", 0, 1000, 0, 500};
            ASSERT_NO_THROW(write_area_record(files, setup, r, k));
        }
    }

    // Stores polygon p with the given nodes and marks its area done.
    void store_polygon(int p, std::initializer_list<std::pair<int, int>> nodes) {
        stored_polygon s;
        int i = 0;
        for (const auto& [x, y] : nodes) {
            ++i;
            s.stored_x[static_cast<std::size_t>(i)] = x;
            s.stored_y[static_cast<std::size_t>(i)] = y;
        }
        s.node_count = i;
        write_polygon(files, setup, s, p);
        area_record r{"AREA " + std::to_string(p), "1", 0, 1000, 0, 500};
        ASSERT_NO_THROW(write_area_record(files, setup, r, p));
        def.loaded_count += decimal(1);
        write_definition(files, setup, def);
    }

    // Runs the editor from `first` until it leaves the editor.
    editor_next run_editor(editor_next first) {
        editor_next next = first;
        while (next == editor_next::editor_menu || next == editor_next::node_command_loop) {
            next = next == editor_next::editor_menu ? editor_menu(ctx) : node_command_loop(ctx);
        }
        return next;
    }

    void choose(int n) { choose_option(h.keys, n); }
    // Answers the questions of the polygon display at the loop head: a
    // regular drawing, then the key that ends it.
    void answer_display() { h.keys.type("R\r "); }
    // Types one node into the entry fields.
    void type_node(const std::string& x, const std::string& y) { h.keys.type(x + "\t" + y + "\r"); }

    std::string file_bytes(const std::string& name) const { return folder.read(name); }
    bool exists(const std::string& name) const { return folder.has(name); }

    std::string row(int r) const { return h.row_text(r); }
    std::string trimmed(int r) const {
        std::string text = h.row_text(r);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    // The nodes of the working polygon, for setting a polygon up directly.
    void set_nodes(std::initializer_list<std::pair<int, int>> nodes) {
        int k = 0;
        for (const auto& [x, y] : nodes) {
            editor.polygon.work_x[static_cast<std::size_t>(k)] = x;
            editor.polygon.work_y[static_cast<std::size_t>(k)] = y;
            ++k;
        }
        editor.polygon.last_node = k - 1;
    }

    scratch_folder folder;
    headless_console h;
    posix_disk real;
    faulty_disk disk{real};
    record_files files{disk, drives_of(folder)};
    editor_context ctx{context_over(h.con, files)};
};

}  // namespace kestran::testing

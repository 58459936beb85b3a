#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/area_status.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "support/db_fixture.h"
#include "support/headless.h"

namespace kestran::testing {
namespace {

using call = faulty_disk::call;
using fault = faulty_disk::fault;

// A database of five areas with polygons 1 to 3 stored.
class fault_test : public db_test {
protected:
    fault_test() {
        names.database_name = "D:COUNTY.";
        write_area_record(files, names, {"COUNTY", "0", {}, {}, {}, {}}, decimal(0));
        for (int k = 1; k <= 5; ++k)
            write_area_record(files, names, {"AREA", "1", decimal(k), decimal(2), decimal(3), decimal(4)}, decimal(k));
        for (int p = 1; p <= 3; ++p) {
            stored_polygon polygon = nodes(10 * p, 70);
            write_polygon(files, names, polygon, decimal(p));
        }
        status_before = bytes_of("d/COUNTY.REC");
        geometry_before = bytes_of("d/COUNTY.GEO");
    }

    static stored_polygon nodes(int start, int count) {
        stored_polygon polygon;
        polygon.node_count = decimal(count);
        for (std::size_t i = 1; i <= 72; ++i) {
            polygon.stored_x[i] = decimal(start) + decimal(static_cast<int>(i));
            polygon.stored_y[i] = decimal(start) - decimal(static_cast<int>(i));
        }
        return polygon;
    }

    // Polygon 2's slot: records 74 to 146.
    static constexpr std::size_t slot_start = 73 * 22;
    static constexpr std::size_t slot_end = 146 * 22;

    void expect_only_polygon_2_changed(const std::string& label) {
        const std::string geometry = bytes_of("d/COUNTY.GEO");
        ASSERT_EQ(geometry.size(), geometry_before.size()) << label;
        EXPECT_EQ(geometry.substr(0, slot_start), geometry_before.substr(0, slot_start)) << label;
        EXPECT_EQ(geometry.substr(slot_end), geometry_before.substr(slot_end)) << label;
        EXPECT_EQ(bytes_of("d/COUNTY.REC"), status_before) << label;
        EXPECT_FALSE(files.slots[1].open) << label;
    }

    settings names;
    std::string status_before;
    std::string geometry_before;
};

TEST_F(fault_test, a_failure_in_the_middle_of_a_polygon_write_touches_no_other_polygon) {
    struct example {
        call kind;
        int nth;
        fault how;
        bool sticky;
        const char* code;
    };
    // Polygon 2's slot spans 14 blocks: each is read once and written once.
    const std::vector<example> examples = {
        {call::write_block, 1, fault::disk_full, false, "DW"},
        {call::write_block, 6, fault::disk_full, true, "DW"},
        {call::write_block, 14, fault::disk_full, true, "DW"},
        {call::write_block, 3, fault::short_write, false, "DW"},
        {call::write_block, 9, fault::short_write, true, "DW"},
        {call::write_block, 7, fault::io_error, true, "DW"},
        {call::read_block, 1, fault::io_error, false, "IO"},
        {call::read_block, 8, fault::io_error, true, "IO"},
        {call::size_of, 1, fault::io_error, false, "IO"},
        {call::open, 1, fault::io_error, false, "OE"},
    };
    for (const example& e : examples) {
        const std::string label = std::to_string(static_cast<int>(e.kind)) + "/" + std::to_string(e.nth);
        stored_polygon polygon = nodes(500, 40);
        disk_.fail_at(e.kind, e.nth, e.how, e.sticky);
        EXPECT_EQ(code_of([&] { write_polygon(files, names, polygon, decimal(2)); }), e.code) << label;
        disk_.heal();
        expect_only_polygon_2_changed(label);
        // The record before the failing block reached the disk whole.
        if (e.kind == call::write_block && e.nth > 1) {
            EXPECT_EQ(bytes_of("d/COUNTY.GEO").substr(slot_start, 22), "2,40" + spaces(16) + "\r\n") << label;
        }
        // The next save of the same polygon repairs the slot.
        polygon = nodes(20, 70);
        write_polygon(files, names, polygon, decimal(2));
        EXPECT_EQ(bytes_of("d/COUNTY.GEO"), geometry_before) << label;
    }
}

TEST_F(fault_test, a_status_write_on_a_full_disk_fails_silently_keeping_the_record) {
    disk_.fail_at(call::write_block, 1, fault::disk_full, true);
    write_area_record(files, names, {"CHANGED", "1", decimal(9), decimal(9), decimal(9), decimal(9)}, decimal(3));
    disk_.heal();
    EXPECT_EQ(bytes_of("d/COUNTY.REC"), status_before);
    EXPECT_FALSE(files.slots[1].open);
}

TEST_F(fault_test, a_failure_between_the_two_blocks_of_a_status_record_keeps_the_record_whole) {
    // Area 1's record is bytes 70 to 139: it runs from block 0 into block 1.
    // Block 0 is written before block 1 is read; a one-off refusal of either
    // step must not leave the record half new on the disk after the close.
    const area_record changed{"ABCDEFGHIJKLMNOPQRSTUVWXY", "1", decimal(1234567),
                              decimal(7654321), decimal(-123456), decimal(9876543)};
    struct example {
        call kind;
        int nth;
        fault how;
    };
    for (const example& e : {example{call::write_block, 1, fault::disk_full},
                             example{call::read_block, 2, fault::io_error}}) {
        disk_.fail_at(e.kind, e.nth, e.how);
        write_area_record(files, names, changed, decimal(1));
        disk_.heal();
        EXPECT_EQ(bytes_of("d/COUNTY.REC"), status_before) << static_cast<int>(e.kind);
        EXPECT_FALSE(files.slots[1].open);
    }
    // Without a fault the record is stored (it fits its 70 bytes).
    write_area_record(files, names, changed, decimal(1));
    EXPECT_EQ(bytes_of("d/COUNTY.REC").substr(70, 70),
              "\"ABCDEFGHIJKLMNOPQRSTUVWXY\",\"1\",1234567,7654321,-123456,9876543" + spaces(5) + "\r\n");
}

TEST_F(fault_test, a_refused_size_look_up_never_recreates_the_file) {
    definition values;
    values.area_count = decimal(5);
    write_definition(files, names, values);
    const std::string before = bytes_of("d/COUNTY.DBD");
    values.area_count = decimal(6);
    disk_.fail_at(call::size_of, 1, fault::io_error);
    EXPECT_EQ(code_of([&] { write_definition(files, names, values); }), "IO");
    disk_.heal();
    EXPECT_EQ(bytes_of("d/COUNTY.DBD"), before);
    EXPECT_EQ(bytes_of("d/COUNTY.GEO"), geometry_before);
}

TEST_F(fault_test, a_read_error_in_a_polygon_read_surfaces_and_closes_the_file) {
    headless_console screen;
    stored_polygon polygon;
    disk_.fail_at(call::read_block, 4, fault::io_error);
    EXPECT_EQ(code_of([&] { read_polygon(files, screen.con, names, polygon, decimal(3)); }), "IO");
    EXPECT_FALSE(files.slots[1].open);
    read_polygon(files, screen.con, names, polygon, decimal(3));
    EXPECT_EQ(polygon.node_count, decimal(70));
    EXPECT_EQ(polygon.stored_x[70], decimal(100));
}

TEST_F(fault_test, a_new_geometry_file_without_room_fails_with_me) {
    settings other = names;
    other.database_name = "D:OTHER.";
    stored_polygon polygon = nodes(1, 3);
    disk_.fail_at(call::create, 1, fault::no_room);
    EXPECT_EQ(code_of([&] { write_polygon(files, other, polygon, decimal(1)); }), "ME");
    EXPECT_FALSE(files.slots[1].open);
}

}  // namespace
}  // namespace kestran::testing

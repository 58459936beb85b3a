#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <optional>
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
    // Polygon 2's slot spans 14 blocks; its bytes go in one transfer, a
    // failure counted at the block it meets, and nothing is read (a disk
    // refusing every read does not stop the write).
    const std::vector<example> examples = {
        {call::write_block, 1, fault::disk_full, false, "DW"},  {call::write_block, 6, fault::disk_full, true, "DW"},
        {call::write_block, 14, fault::disk_full, true, "DW"},  {call::write_block, 3, fault::short_write, false, "DW"},
        {call::write_block, 9, fault::short_write, true, "DW"}, {call::write_block, 7, fault::io_error, true, "DW"},
        {call::read_block, 1, fault::io_error, true, "none"},   {call::size_of, 1, fault::io_error, false, "IO"},
        {call::open, 1, fault::io_error, false, "OE"},
    };
    for (const example& e : examples) {
        const std::string label = faulty_disk::name_of(e.kind) + "/" + std::to_string(e.nth);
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

TEST_F(fault_test, a_status_write_on_a_full_disk_fails_keeping_the_record) {
    disk_.fail_at(call::write_block, 1, fault::disk_full, true);
    EXPECT_EQ(code_of([&] {
                  write_area_record(files, names, {"CHANGED", "1", decimal(9), decimal(9), decimal(9), decimal(9)},
                                    decimal(3));
              }),
              "DW");
    disk_.heal();
    EXPECT_EQ(bytes_of("d/COUNTY.REC"), status_before);
    EXPECT_FALSE(files.slots[1].open);
}

TEST_F(fault_test, a_status_record_write_refused_before_its_bytes_keeps_the_record_whole) {
    // Area 1's record is bytes 70 to 139: it runs from block 0 into block 1,
    // and its bytes go in one transfer after the file's size is asked at the
    // open. A one-off refusal of the size or of the transfer's first block
    // leaves the record as it was after the close.
    const area_record changed{
        "ABCDEFGHIJKLMNOPQRSTUVWXY", "1", decimal(1234567), decimal(7654321), decimal(-123456), decimal(9876543)};
    struct example {
        call kind;
        int nth;
        fault how;
    };
    for (const example& e :
         {example{call::write_block, 1, fault::disk_full}, example{call::size_of, 1, fault::io_error}}) {
        disk_.fail_at(e.kind, e.nth, e.how);
        EXPECT_NE(code_of([&] { write_area_record(files, names, changed, decimal(1)); }), "none")
            << faulty_disk::name_of(e.kind);
        disk_.heal();
        EXPECT_EQ(bytes_of("d/COUNTY.REC"), status_before) << faulty_disk::name_of(e.kind);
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

// The kinds of fault each sweep runs through.
struct sweep_fault {
    fault how;
    bool sticky;
};
const sweep_fault sweep_faults[] = {
    {fault::disk_full, false}, {fault::disk_full, true}, {fault::io_error, false}, {fault::short_write, false}};

TEST_F(fault_test, status_record_sweep_leaves_every_record_old_or_new_and_never_torn) {
    const area_record changed{"CHANGED", "1", decimal(7), decimal(8), decimal(9), decimal(10)};
    const area_record added{"LATER ADDED AREA", "0", decimal(1), decimal(2), decimal(3), decimal(4)};
    for (const sweep_fault& kind : sweep_faults) {
        bool fired = true;
        for (int n = 1; fired; ++n) {
            const std::string label = faulty_disk::name_of(kind.how) + "/" + std::to_string(n);
            put_file("d/COUNTY.REC", status_before);
            // Area 3 straddles two blocks; area 6 is a new record past the end.
            const decimal area = (n % 2 == 0) ? decimal(6) : decimal(3);
            const area_record& record = area == decimal(3) ? changed : added;
            disk_.fail_any_at(n, kind.how, kind.sticky);
            const bool refused = code_of([&] { write_area_record(files, names, record, area); }) != "none";
            fired = disk_.tripped();
            disk_.heal();
            EXPECT_FALSE(files.slots[1].open) << label;
            const std::string after = bytes_of("d/COUNTY.REC");
            const std::size_t start = static_cast<std::size_t>(area.to_integer()) * 70;
            // Every other record is as it was.
            EXPECT_EQ(after.substr(0, start), status_before.substr(0, start)) << label;
            if (area == decimal(3)) {
                EXPECT_EQ(after.substr(start + 70), status_before.substr(start + 70)) << label;
            }
            // The record itself reads back whole, old or new; a new area is there or absent.
            headless_console screen;
            area_record read;
            const std::string code = code_of([&] { read_area_record(files, screen.con, names, read, area); });
            if (!refused) {
                EXPECT_EQ(code, "none") << label;
                EXPECT_EQ(read.area_name, record.area_name) << label;
            } else if (code == "none") {
                EXPECT_TRUE(read.area_name == record.area_name || read.area_name == "AREA") << label;
                if (read.area_name == record.area_name) {
                    EXPECT_EQ(read.area_max_y, record.area_max_y) << label;
                }
            } else {
                EXPECT_EQ(area, decimal(6)) << label << ": " << code;
            }
            ASSERT_LT(n, 200);
        }
    }
}

TEST_F(fault_test, definition_sweep_leaves_the_old_definition_or_the_new_one) {
    definition before;
    before.area_count = decimal(5);
    before.max_x = decimal(100);
    definition wanted = before;
    wanted.area_count = decimal(8);
    wanted.loaded_count = decimal(2);
    for (const bool exists : {true, false}) {
        for (const sweep_fault& kind : sweep_faults) {
            bool fired = true;
            for (int n = 1; fired; ++n) {
                const std::string label =
                    std::to_string(exists) + "/" + faulty_disk::name_of(kind.how) + "/" + std::to_string(n);
                std::filesystem::remove(dir.path / "d" / "COUNTY.DBD");
                if (exists) write_definition(files, names, before);
                disk_.fail_any_at(n, kind.how, kind.sticky);
                const std::string code = code_of([&] { write_definition(files, names, wanted); });
                fired = disk_.tripped();
                disk_.heal();
                EXPECT_FALSE(files.slots[1].open) << label;
                if (!exists && file_size_kb(files, "D:COUNTY.DBD") == 0) {
                    EXPECT_NE(code, "none") << label;  // nothing stored is never success
                    continue;
                }
                definition read;
                read_definition(files, names, read);
                if (code == "none") {
                    EXPECT_EQ(read.area_count, decimal(8)) << label;
                } else {
                    EXPECT_TRUE(read.area_count == decimal(8) || (exists && read.area_count == decimal(5))) << label;
                }
                EXPECT_EQ(read.loaded_count, read.area_count == decimal(8) ? decimal(2) : decimal(0)) << label;
                EXPECT_EQ(read.max_x, decimal(100)) << label;
                ASSERT_LT(n, 200);
            }
        }
    }
}

// In a child process under a file-size limit of two blocks, writes status
// records until the record layer refuses one; the child's exit status is 0
// when the refusal came back as "DW" for the first area past the limit.
int status_of_writing_past_the_file_size_limit(const scratch_folder& dir, bool take_limit_as_disk_full) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (take_limit_as_disk_full) take_file_size_limit_as_disk_full();
        const rlimit limit{2 * block_size, 2 * block_size};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        posix_disk real;
        drive_map map;
        map.current = dir.path.string();
        record_files files(real, map);
        settings names;
        names.database_name = "LIMIT.";
        for (int k = 1; k <= 10; ++k) {
            if (const std::string code = code_of([&] {
                    write_area_record(files, names, {"AREA", "0", {}, {}, {}, {}}, decimal(k));
                });
                code != "none")
                ::_exit(code == "DW" && k == 3 ? 0 : 4);
        }
        ::_exit(5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(file_size_limit, a_write_past_it_is_a_full_disk_and_not_the_end_of_the_program) {
    scratch_folder dir;
    // Taken as it comes, the limit's signal ends the program mid-database.
    int status = status_of_writing_past_the_file_size_limit(dir, false);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    std::filesystem::remove(dir.path / "LIMIT.REC");
    status = status_of_writing_past_the_file_size_limit(dir, true);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Area 2 ends in byte 209, inside the two blocks the limit allows; area 3
    // would reach into a third.
    const std::string bytes = dir.read("LIMIT.REC");
    ASSERT_EQ(bytes.size(), 2 * block_size);
    EXPECT_EQ(bytes.substr(140, 70), "\"AREA\",\"0\",0,0,0,0" + spaces(50) + "\r\n");
}

// Fixed-length records written on a short file that is not whole blocks,
// in runs that go to the disk at different points: one ending inside the
// file's last block, one from before the file's end, pairs past it. A fault
// at any call either fails the writes with a code or leaves exactly the bytes
// of the writes without a fault; either way the file's bytes outside the
// records are as they were and nothing stays open.
TEST_F(fault_test, a_fault_at_any_call_of_record_writes_fails_them_or_leaves_their_bytes) {
    const std::string start(300, '#');
    const std::vector<decimal> xs = {decimal(20), decimal(21), decimal(22)};
    const std::vector<decimal> ys = {decimal(-1), decimal(-2), decimal(-3)};
    const auto write_records = [&] {
        open_record_file_to_write(files, "D:S.DAT", 22, 1);
        write_items(files, 1, 13, {decimal(13), decimal(0)});
        write_items(files, 1, 3, {decimal(3), decimal(0)});
        write_number_pairs(files, 1, 20, xs, ys);
        close_record_file(files, 1);
    };
    put_file("d/S.DAT", start);
    write_records();
    const std::string whole = bytes_of("d/S.DAT");
    ASSERT_EQ(whole.size(), 512u);
    // The records' bytes: 3, 13 and 20 to 22.
    const auto in_record = [](std::size_t at) {
        return (at >= 44 && at < 66) || (at >= 264 && at < 286) || (at >= 418 && at < 484);
    };
    for (const sweep_fault& kind : sweep_faults) {
        bool fired = true;
        for (int n = 1; fired; ++n) {
            const std::string label =
                faulty_disk::name_of(kind.how) + "/" + std::to_string(n) + (kind.sticky ? " sticky" : "");
            put_file("d/S.DAT", start);
            disk_.fail_any_at(n, kind.how, kind.sticky);
            const std::string code = code_of(write_records);
            fired = disk_.tripped();
            close_after_failure(files, 1);
            disk_.heal();
            EXPECT_FALSE(files.slots[1].open) << label;
            const std::string after = bytes_of("d/S.DAT");
            if (code == "none") {
                EXPECT_EQ(after, whole) << label;
            } else {
                EXPECT_TRUE(code == "DW" || code == "IO" || code == "OE" || code == "CE") << label << ": " << code;
            }
            ASSERT_LE(after.size(), whole.size()) << label;
            for (std::size_t at = 0; at < start.size(); ++at) {
                if (!in_record(at)) {
                    ASSERT_EQ(after[at], '#') << label << " byte " << at;
                }
            }
            ASSERT_LT(n, 100);
        }
    }
}

}  // namespace
}  // namespace kestran::testing

// kestran check on the demo database damaged in each way it must tell.
#include <sys/stat.h>

#include "db/area_variables.h"
#include "gis_fixture.h"
#include "support/record_bytes.h"

namespace kestran::testing {
namespace {

// Damages the demo database in the work folder, runs check on it and compares the exit status and
// the text it prints. Problems found in the files go to standard output with a closing count,
// while a database that check cannot begin on gets a message on standard error; both end in status
// 1. Most damage is done by writing over bytes in place, so the record offsets worked out below
// still hold. The long table of cases puts the sound files back before each one, whereas the other
// tests change the files step by step and depend on that order.
class check : public gis_test {
protected:
    // Overwrites bytes of a file of the work folder at an offset.
    void patch(const std::string& file, std::size_t offset, const std::string& bytes) {
        std::string content = bytes_of(folder + "/" + file);
        // Past the end, replace would make the file longer and so add a second kind of damage. The
        // ASSERT leaves patch alone, not the test that called it, which goes on with the failure
        // noted.
        ASSERT_LE(offset + bytes.size(), content.size());
        content.replace(offset, bytes.size(), bytes);
        put_file(folder + "/" + file, content);
    }
};

// Offsets in the demo: status record n at (n - 1) x 70, geometry record n at (n - 1) x 22.
constexpr std::size_t status_record(int n) { return static_cast<std::size_t>(n - 1) * 70; }
// An area's slot is a header and 72 node records, 73 in all: area 1 has its header in record 1,
// area 2 in record 74 and area 3 in record 147. Record 148 is therefore node 1 of area 3, at byte
// 147 x 22 = 3234.
constexpr std::size_t geometry_record(int n) { return static_cast<std::size_t>(n - 1) * 22; }

// The starting point for the other tests: area 6 has no polygon, which is no problem as long as
// its status record is not marked done.
TEST_F(check, the_demo_database_is_sound) {
    const command_result r = run("check", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "VALLEY.: sound (6 areas, 5 polygons)\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(check, each_damage_is_told_on_a_line_of_its_own) {
    struct damage {
        std::string what;
        std::string file;
        std::size_t offset;
        std::string bytes;
        std::string report;
    };
    const std::vector<damage> cases = {
        {"status extents that differ from the polygon", "VALLEY.REC", status_record(2) + 20, "341",
         "VALLEY.REC: record 2 (area 1): the extents 40 to 341 by 400 to 780 differ from its polygon's 40 to 340 "
         "by 400 to 780\n"
         "VALLEY.: 1 problem\n"},
        {"a done flag without a polygon slot", "VALLEY.REC", status_record(7) + 11, "\"1\"",
         "VALLEY.DBD: the loaded count 5 disagrees with the 6 areas VALLEY.REC marks done\n"
         "VALLEY.GEO: area 6 is marked done in VALLEY.REC but has no polygon slot\n"
         "VALLEY.: 2 problems\n"},
        {"a node count above 72", "VALLEY.GEO", geometry_record(74), "2,80",
         "VALLEY.GEO: area 2: the node count 80 is above 72\n"
         "VALLEY.: 1 problem\n"},
        {"number text that does not parse", "VALLEY.GEO", geometry_record(2), "4O,420",
         "VALLEY.GEO: record 2 (area 1 node 1): item 1 '4O' is not a number\n"
         "VALLEY.: 1 problem\n"},
        {"a status record shorter than its length", "VALLEY.REC", status_record(3) + 40, "\r\n",
         "VALLEY.REC: record 3 (area 2) is shorter than its length\n"
         "VALLEY.: 1 problem\n"},
        {"a definition counting more areas than the status file holds", "VALLEY.DBD", 2, "7",
         "VALLEY.REC: holds 6 area records but VALLEY.DBD counts 7 areas\n"
         "VALLEY.: 1 problem\n"},
        {"a definition whose loaded count disagrees", "VALLEY.DBD", 0, "4",
         "VALLEY.DBD: the loaded count 4 disagrees with the 5 areas VALLEY.REC marks done\n"
         "VALLEY.: 1 problem\n"},
        {"a map rectangle too long for the status record of an area added later", "VALLEY.DBD", 0,
         "5,6,-1.23456789012,1000.12345678,-1.23456789012,800.123456789\r\n",
         "VALLEY.DBD: the map rectangle -1.23456789012 1000.12345678 -1.23456789012 800.123456789 is too long for "
         "the status record of an area added later: the database cannot take more areas\n"
         "VALLEY.: 1 problem\n"},
        {"a definition value that is not a number", "VALLEY.DBD", 4, "x",
         "VALLEY.DBD: the smallest X 'x' is not a number\n"
         "VALLEY.: 1 problem\n"},
        {"an outline that crosses itself (two nodes of area 1 swapped)", "VALLEY.GEO", geometry_record(3),
         "330,780             \r\n60,760 ",
         "VALLEY.GEO: area 1: its outline crosses or touches itself near 233.859 660.652\n"
         "VALLEY.: 1 problem\n"},
        {"an outline of fewer than three distinct nodes (area 3's five nodes on one point)", "VALLEY.GEO",
         geometry_record(148),
         "620,440             \r\n620,440             \r\n620,440             \r\n620,440             \r\n620,440",
         "VALLEY.REC: record 4 (area 3): the extents 620 to 960 by 440 to 770 differ from its polygon's 620 to 620 "
         "by 440 to 440\n"
         "VALLEY.GEO: area 3: its outline has 1 distinct nodes, fewer than 3\n"
         "VALLEY.: 2 problems\n"},
        {"an outline of exactly two distinct nodes (area 3's five nodes on two points)", "VALLEY.GEO",
         geometry_record(148),
         "620,440             \r\n960,770             \r\n620,440             \r\n960,770             \r\n620,440",
         "VALLEY.GEO: area 3: its outline has 2 distinct nodes, fewer than 3\n"
         "VALLEY.: 1 problem\n"},
        {"two areas that overlap (a node of area 3 moved into area 2)", "VALLEY.GEO", geometry_record(149), "640,560",
         "VALLEY.GEO: areas 2 and 3 overlap by 3300 square units\n"
         "VALLEY.: 1 problem\n"},
        {"an end-of-file byte in a node record after the last node", "VALLEY.GEO", geometry_record(11) + 2, "\x1a",
         "VALLEY.GEO: area 1: record 11 stops the editor loading its slot: the file ends before the record (EF)\n"
         "VALLEY.: 1 problem\n"},
        {"an end-of-file byte inside a node's number", "VALLEY.GEO", geometry_record(3) + 1, "\x1a",
         "VALLEY.GEO: record 3 (area 1 node 2) holds an end-of-file byte at byte 2, where the editor stops (EF)\n"
         "VALLEY.: 1 problem\n"},
        {"terminal commands in a done flag (a title set, the screen cleared)", "VALLEY.REC", status_record(7),
         "\"LAKESIDE\",\"\x1b]2;PWNED\x07\x1b[2J\",0,1000,0,800",
         "VALLEY.REC: record 7 (area 6): the done flag '\\x1B]2;PWNED\\x07\\x1B[2J' is not a number\n"
         "VALLEY.: 1 problem\n"},
        {"a node outside the map rectangle (its largest X made 950)", "VALLEY.DBD", 6, "0950",
         "VALLEY.GEO: area 3: node 4 at 960 740 lies outside the map rectangle 0 to 950 by 0 to 800\n"
         "VALLEY.: 1 problem\n"},
        {"nodes outside the map rectangle (its largest Y made 700)", "VALLEY.DBD", 13, "700",
         "VALLEY.GEO: area 1: node 2 at 60 760 lies outside the map rectangle 0 to 1000 by 0 to 700 (and 1 more of "
         "its nodes)\n"
         "VALLEY.GEO: area 2: node 3 at 330 780 lies outside the map rectangle 0 to 1000 by 0 to 700 (and 1 more "
         "of its nodes)\n"
         "VALLEY.GEO: area 3: node 3 at 640 770 lies outside the map rectangle 0 to 1000 by 0 to 700 (and 1 more "
         "of its nodes)\n"
         "VALLEY.: 3 problems\n"},
        {"bytes after the definition's end-of-file byte", "VALLEY.DBD", 30, "JUNK",
         "VALLEY.DBD: holds bytes after its end-of-file byte (from byte 31)\n"
         "VALLEY.: 1 problem\n"},
        {"bytes after the last status record", "VALLEY.REC", status_record(8) + 3, "x",
         "VALLEY.REC: holds bytes after its last record (record 7)\n"
         "VALLEY.: 1 problem\n"},
    };
    const auto sound = snapshot(folder);
    for (const damage& d : cases) {
        SCOPED_TRACE(d.what);
        for (const auto& [name, bytes] : sound) put_file(folder + "/" + name, bytes);
        patch(d.file, d.offset, d.bytes);
        const auto damaged = snapshot(folder);
        const command_result r = run("check", {});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, d.report);
        EXPECT_EQ(snapshot(folder), damaged);  // it never writes
    }
}

// A geometry file cut short inside the last slot: the editor fails on it
// ("EF") though every node the header counts is there, so check tells it
// and export refuses the database, both naming the area.
TEST_F(check, a_slot_short_of_its_records_is_what_the_editor_cannot_load) {
    // 62 blocks are 7936 bytes. Record 361 starts at 7920 and would end at 7942, so it is 6 bytes
    // short; it lies in area 5's slot, records 293 to 365.
    std::filesystem::resize_file(folder + "/VALLEY.GEO", 62 * 128);
    const command_result r = run("check", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "VALLEY.GEO: area 5: record 361 stops the editor loading its slot: the file ends before the record "
              "(EF)\n"
              "VALLEY.: 1 problem\n");
    const command_result exported = run("export", {root + "/out.geojson"});
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(exported.err,
              "kestran export: cannot read the database: VALLEY.GEO: area 5: record 361: the file ends before the "
              "record (EF)\n");
    // The refusal comes before an output file is left behind.
    EXPECT_FALSE(std::filesystem::exists(root + "/out.geojson"));
}

// A first save of area 6 that stopped part way (its header and a node
// record over the end-of-file bytes, the file grown to the block's end): the
// slot the record layer only ever writes whole is told.
TEST_F(check, a_slot_of_an_undone_area_written_in_part_is_told) {
    const std::string geo = bytes_of(folder + "/VALLEY.GEO");
    ASSERT_EQ(geo.size(), 8064U);
    const std::string header = "6,3" + std::string(17, ' ') + "\r\n";
    const std::string node = "40,400" + std::string(14, ' ') + "\r\n";
    put_file(folder + "/VALLEY.GEO", geo.substr(0, 8030) + header + node + std::string(8192 - 8030 - 44, '\x1a'));
    const command_result r = run("check", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "VALLEY.GEO: holds part of area 6's slot (records 366 to 438): the file ends at byte 8192, inside "
              "record 373\n"
              "VALLEY.: 1 problem\n");
}

// A status file is counted up to one record past the most areas a database
// has: more than that is said as such, and the count at the most is exact.
TEST_F(check, a_status_file_of_more_records_than_any_database_holds_is_told_as_such) {
    const auto status_file = [](int records) {
        std::string bytes = testing::padded_record("\"DISTRICT\",\"0\"", 70);
        for (int k = 1; k <= records; ++k)
            bytes += testing::padded_record("\"A" + std::to_string(k) + "\",\"0\",0,0,0,0", 70);
        return testing::whole_blocks(bytes);
    };
    const auto definition = [](int areas) {
        return testing::one_block("0," + std::to_string(areas) + ",0,1000,0,800\r\n");
    };
    const struct {
        int records, areas;
        std::string report;
    } cases[] = {
        {1001, 1000, "VALLEY.REC: holds more than 1000 area records but VALLEY.DBD counts 1000 areas\n"},
        {1000, 999, "VALLEY.REC: holds 1000 area records but VALLEY.DBD counts 999 areas\n"},
    };
    std::filesystem::remove(folder + "/VALLEY.GEO");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        put_file(folder + "/VALLEY.DBD", definition(c.areas));
        put_file(folder + "/VALLEY.REC", status_file(c.records));
        const command_result r = run("check", {});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.starts_with(c.report)) << r.out;
    }
    put_file(folder + "/VALLEY.REC", status_file(1000));
    put_file(folder + "/VALLEY.DBD", definition(1000));
    EXPECT_EQ(run("check", {}).out, "VALLEY.: sound (1000 areas, 0 polygons)\n");
}

// What check tells about a record export would write, export refuses with
// the same words, writing nothing: a node's number text that the reader
// would take as 40 and 0 (a colour command after the 40), and a done flag
// that is no number, whose area the reader would leave out.
TEST_F(check, export_refuses_what_check_tells_about_a_record_it_would_write) {
    struct damage {
        std::string what;
        std::string file;
        std::size_t offset;
        std::string bytes;
        std::string told;
    };
    const damage cases[] = {
        {"a node record with a colour command", "VALLEY.GEO", geometry_record(2), "40,\x1b[31mRED",
         "VALLEY.GEO: record 2 (area 1 node 1): item 2 '\\x1B[31mRED' is not a number"},
        {"a done flag of garbage", "VALLEY.REC", status_record(6) + 13, "?",
         "VALLEY.REC: record 6 (area 5): the done flag '?' is not a number"},
    };
    const auto sound = snapshot(folder);
    for (const damage& d : cases) {
        SCOPED_TRACE(d.what);
        for (const auto& [name, bytes] : sound) put_file(folder + "/" + name, bytes);
        patch(d.file, d.offset, d.bytes);
        const command_result checked = run("check", {});
        EXPECT_EQ(checked.status, 1);
        EXPECT_TRUE(checked.out.starts_with(d.told + "\n")) << checked.out;
        for (const char* out : {"out.geojson", "out.gpkg"}) {
            const command_result exported = run("export", {root + "/" + out, "--all"});
            EXPECT_EQ(exported.status, 1);
            EXPECT_EQ(exported.err, "kestran export: cannot read the database: " + d.told + "\n");
            EXPECT_EQ(exported.out, "");
            EXPECT_FALSE(std::filesystem::exists(root + "/" + out));
        }
    }
}

// Lengths the record layer never writes: not whole blocks, or longer than
// every record the definition allows (told from the length alone, the file
// never read whole: here a sparse 8 GB geometry file), or a definition file
// longer than any definition (a sparse 100 GB one, read no further than a
// definition goes).
TEST_F(check, file_lengths_are_told_from_the_definition) {
    put_file(folder + "/VALLEY.REC", bytes_of(folder + "/VALLEY.REC") + "\x1a\x1a\x1a");
    std::filesystem::resize_file(folder + "/VALLEY.GEO", std::uintmax_t{8} << 30);
    std::filesystem::resize_file(folder + "/VALLEY.DBD", std::uintmax_t{100} << 30);
    const command_result r = run("check", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "VALLEY.DBD: is 107374182400 bytes long, longer than any definition (384 bytes at most)\n"
              "VALLEY.DBD: holds bytes after its end-of-file byte (from byte 129)\n"
              "VALLEY.REC: is 515 bytes long, not a whole number of 128-byte blocks\n"
              "VALLEY.REC: is 515 bytes long, longer than the 512 bytes its definition allows\n"
              "VALLEY.GEO: is 8589934592 bytes long, longer than the 9728 bytes its definition allows\n"
              "VALLEY.: 5 problems\n");
}

// A FIFO or a device in place of a database file (or of its CRS file) is
// refused before anything is read from it, and opening it does not wait for
// a writer.
TEST_F(check, a_file_that_is_not_a_regular_file_is_refused_without_waiting) {
    std::filesystem::remove(folder + "/VALLEY.GEO");
    // mkfifo fails on a path that exists, so the real file has to be removed first.
    ASSERT_EQ(::mkfifo((folder + "/VALLEY.GEO").c_str(), 0600), 0);
    std::filesystem::remove(folder + "/VALLEY.REC");
    // The link is followed to the device, which would give zeros without end to a program that
    // read until the end of the file.
    std::filesystem::create_symlink("/dev/zero", folder + "/VALLEY.REC");
    ASSERT_EQ(::mkfifo((folder + "/VALLEY.PRJ").c_str(), 0600), 0);
    // Nothing holds the other end of the FIFOs, so a plain blocking open for reading would hang
    // the test here.
    const command_result r = run("check", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "VALLEY.REC: cannot be read: it is a device, not a file\n"
              "VALLEY.GEO: cannot be read: it is a FIFO, not a file\n"
              "VALLEY.PRJ: cannot be read: it is a FIFO, not a file\n"
              "VALLEY.: 3 problems\n");
    // export reads the CRS file first, and refuses it the same way.
    const command_result exported = run("export", {root + "/out.geojson"});
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(exported.err,
              "kestran export: VALLEY.PRJ cannot be read: it is a FIFO, not a file; name the CRS with --crs\n");
}

// The file is made with the record layer itself: record 1 holds the number of variables, record 2
// the title, and records 3 to 8 the values of areas 1 to 6. The block closes it and ends the
// writer's objects before check reads it.
TEST_F(check, the_variable_file_is_read_too) {
    {
        posix_disk disk;
        drive_map drives;
        drives.current = folder;
        record_files files(disk, drives);
        create_record_file(files, "VALLEY.INF", variable_record_length, 1);
        write_items(files, 1, 1, {decimal(1)});
        write_items(files, 1, 2, {"POPULATION"});
        for (int j = 1; j <= 6; ++j) write_items(files, 1, 2 + j, {decimal(100 * j)});
        close_record_file(files, 1);
    }
    // A sound variable file adds nothing to the line.
    EXPECT_EQ(run("check", {}).out, "VALLEY.: sound (6 areas, 5 polygons)\n");
    // Records are 27 bytes long, so 27 x 4 is the start of record 5, where area 3's value 300
    // stands. The new text is just as long and leaves the record's other bytes alone.
    patch("VALLEY.INF", 27 * 4, "4x0");
    const command_result r = run("check", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "VALLEY.INF: record 5 (variable 1, area 3): item 1 '4x0' is not a number\n"
              "VALLEY.: 1 problem\n");
}

// A file that is there but cannot be read (here a folder in its place) is
// told once, not as the polygons it would hold.
TEST_F(check, a_file_that_cannot_be_read_is_told_once) {
    // A folder can be looked up like a file but fails when it is read, which also works for a user
    // whom file permissions would not stop.
    std::filesystem::remove(folder + "/VALLEY.GEO");
    std::filesystem::create_directory(folder + "/VALLEY.GEO");
    const command_result r = run("check", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "VALLEY.GEO: cannot be read: Is a directory\n"
              "VALLEY.: 1 problem\n");
    std::filesystem::remove(folder + "/VALLEY.DBD");
    std::filesystem::create_directory(folder + "/VALLEY.DBD");
    // The geometry file is still a folder, yet just the definition is told: the lengths and counts
    // of the other files are judged by it, so without it check gives an error in place of a
    // report.
    EXPECT_EQ(run("check", {}).err, "kestran check: VALLEY.DBD cannot be read: Is a directory\n");
}

TEST_F(check, a_missing_database_is_an_error) {
    const command_result r = run("check", {"--database", "NONE."});
    EXPECT_EQ(r.status, 1);
    // The name given ends in a dot, and the definition file is that name with DBD added.
    EXPECT_EQ(r.err, "kestran check: there is no database NONE. here (NONE.DBD is missing)\n");
}

TEST_F(check, without_a_settings_file_a_database_must_be_named) {
    // This file names the database when the command line does not, as in the tests above that run
    // check without arguments.
    std::filesystem::remove(folder + "/QUORIL");
    const command_result r = run("check", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "kestran check: there is no settings file QUORIL here to name the database; name one with "
              "--database D:NAME.\n");
    // Naming the database is enough, even with the settings file gone. A name that leads out of
    // the folder ends in status 1; its message is not compared.
    EXPECT_EQ(run("check", {"--database", "VALLEY."}).status, 0);
    EXPECT_EQ(run("check", {"--database", "../VALLEY."}).status, 1);
}

}  // namespace
}  // namespace kestran::testing

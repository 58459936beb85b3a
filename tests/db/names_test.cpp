#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/dos_name.h"
#include "db/record_file.h"
#include "support/db_fixture.h"

namespace kestran::testing {
namespace {

TEST(dos_names, resolve_to_upper_case_8_3_names_in_the_drive_directory) {
    drive_map drives;
    drives.current = "/work/here";
    drives.directory['C' - 'A'] = "/maps/c";
    struct example {
        const char* name;
        const char* path;
    };
    const std::vector<example> examples = {
        {"c:towns.dbd", "/maps/c/TOWNS.DBD"},
        {"C:COUNTY.GEO", "/maps/c/COUNTY.GEO"},
        {"QUORIL", "/work/here/QUORIL"},
        {"assign.sys", "/work/here/ASSIGN.SYS"},
        {"LONGNAMEX.EXTR", "/work/here/LONGNAME.EXT"},  // 14 characters: the rest ignored
        {"P:A.B", "/work/here/A.B"},                   // drive without a directory: current
        {"C:TOWNS.", "/maps/c/TOWNS"},
    };
    for (const example& e : examples) EXPECT_EQ(resolve_dos_name(drives, e.name, false, 0x0300).path(), e.path) << e.name;
}

TEST(dos_names, names_that_could_leave_their_directory_or_break_the_rules_are_refused) {
    const drive_map drives;
    const std::vector<std::string> refused = {
        "",
        "ABCDEFGHIJKLMNO",  // 15 characters
        "D:../ETC",
        "..",
        "D:..",
        "A/B",
        "A\\B",
        std::string("A\0B", 3),
        "A\x1B[2J",
        "A\tB",
        "Q:MAP.DBD",  // beyond P
        "1:MAP.DBD",
        "AB:MAP",     // misplaced colon
        "D:MAP:X",
        "D:",
        ".DBD",
        "A.B.C",
        "MAP?.DBD",   // wildcards only for sizes
        "*.DBD",
    };
    for (const std::string& name : refused) {
        EXPECT_EQ(code_of([&] { (void)resolve_dos_name(drives, name, false, 0x0301); }), "IF") << name;
    }
    EXPECT_EQ(code_of([&] { (void)resolve_dos_name(drives, "D:../*", true, 0x0306); }), "IF");
    EXPECT_EQ(resolve_dos_name(drives, "d:ab*.g?", true, 0x0306).name, "AB??????.G?");
}

using found_names = db_test;

TEST_F(found_names, an_existing_file_is_found_whatever_its_case_and_new_files_are_upper_case) {
    put_file("d/county.dbd", "0,1,2,3,4,5\r\n" + eofs(115));
    decimal first;
    open_record_file(files, "D:COUNTY.DBD", 0, 1);
    read_items(files, 1, next_record, {&first});
    close_record_file(files, 1);
    EXPECT_EQ(file_size_kb(files, "d:County.Dbd"), 1);

    // Creating replaces the file of that name in any case.
    create_record_file(files, "D:county.dbd", 0, 1);
    close_record_file(files, 1);
    EXPECT_FALSE(exists("d/county.dbd"));
    EXPECT_TRUE(exists("d/COUNTY.DBD"));
    EXPECT_EQ(file_size_kb(files, "D:COUNTY.DBD"), 0);
}

TEST_F(found_names, a_refused_name_touches_no_file) {
    put_file("SECRET", "keep");
    EXPECT_EQ(code_of([&] { create_record_file(files, "D:..", 0, 1); }), "IF");
    EXPECT_EQ(code_of([&] { create_record_file(files, "D:\\SECRET", 0, 1); }), "IF");
    EXPECT_EQ(bytes_of("SECRET"), "keep");
    EXPECT_FALSE(files.slots[1].open);
}

}  // namespace
}  // namespace kestran::testing

/*
 * Checks how a DOS file name becomes a path on the disk. The first tests call the resolver alone
 * with drive maps held in memory, so no file is needed. The later ones go through the record file
 * calls on a scratch directory, where a name must find an existing file despite its case or
 * encoding, and creating must leave one file under the upper-case UTF-8 name.
 */
#include <gtest/gtest.h>

#include <filesystem>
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
    // Each part is cut by itself: LONGNAMEX.EXTR loses the X past eight characters and the R past
    // three. A trailing dot with no extension is dropped.
    const std::vector<example> examples = {
        {"c:towns.dbd", "/maps/c/TOWNS.DBD"},
        {"C:COUNTY.GEO", "/maps/c/COUNTY.GEO"},
        {"QUORIL", "/work/here/QUORIL"},
        {"assign.sys", "/work/here/ASSIGN.SYS"},
        {"LONGNAMEX.EXTR", "/work/here/LONGNAME.EXT"},  // 14 characters: the rest ignored
        {"P:A.B", "/work/here/A.B"},                    // drive without a directory: current
        {"C:TOWNS.", "/maps/c/TOWNS"},
    };
    for (const example& e : examples)
        EXPECT_EQ(resolve_dos_name(drives, e.name, false, 0x0300).path(), e.path) << e.name;
}

TEST(dos_names, names_that_could_leave_their_directory_or_break_the_rules_are_refused) {
    const drive_map drives;
    // The name with a zero byte is given its length, 3; built from the bare literal it would end
    // at the zero and be the valid name A.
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
        "AB:MAP",  // misplaced colon
        "D:MAP:X",
        "D:",
        ".DBD",
        "A.B.C",
        "MAP?.DBD",  // wildcards only for sizes
        "*.DBD",
    };
    for (const std::string& name : refused) {
        EXPECT_EQ(code_of([&] { (void)resolve_dos_name(drives, name, false, 0x0301); }), "IF") << name;
    }
    // Allowing wildcards does not loosen the rule against paths.
    EXPECT_EQ(code_of([&] { (void)resolve_dos_name(drives, "D:../*", true, 0x0306); }), "IF");
    // A star fills the rest of its part with question marks, so ab* becomes AB and six of them,
    // while g? stays two characters long.
    EXPECT_EQ(resolve_dos_name(drives, "d:ab*.g?", true, 0x0306).name, "AB??????.G?");
}

using found_names = db_test;

TEST_F(found_names, an_existing_file_is_found_whatever_its_case_and_new_files_are_upper_case) {
    // 13 bytes of text and 115 of filler make 128, which the size look-up below reports as 1.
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

// clang-format off
TEST_F(found_names, a_name_with_code_page_characters_is_utf_8_on_the_disk_and_found_again) {
    // 0x90 is a capital E acute, 0x82 a small one, 0x9B a cent sign.
    const std::string name = "D:\x90" "COL\x82\x9B.DBD";
    create_record_file(files, name, 0, 1);
    write_items(files, 1, next_record, {decimal(7)});
    close_record_file(files, 1);
    // The literals are split because a hex escape takes in every hex digit after it, and C is one.
    EXPECT_EQ(bytes_of("d/\xC3\x89" "COL\xC3\xA9\xC2\xA2.DBD"), "7\r\n" + eofs(125));
    EXPECT_FALSE(exists("d/\x90" "COL\x82\x9B.DBD"));

    decimal read;
    // Only the ASCII letters differ in case from the created name; the code page bytes are the
    // same.
    open_record_file(files, "d:\x90" "col\x82\x9B.dbd", 0, 1);
    read_items(files, 1, next_record, {&read});
    close_record_file(files, 1);
    EXPECT_EQ(read, decimal(7));
    EXPECT_EQ(file_size_kb(files, name), 1);
    EXPECT_EQ(file_size_kb(files, "D:?COL*.*"), 1);  // each character counts once

    // A file named byte for byte (copied from a DOS disk) is still found, and
    // the next create replaces it with the UTF-8 name.
    std::filesystem::remove(dir.path / "d" / "\xC3\x89" "COL\xC3\xA9\xC2\xA2.DBD");
    // With the UTF-8 file removed, this is the only match, and its 8 in place of 7 shows that it
    // was the file read.
    put_file("d/\x90" "col\x82\x9B.dbd", "8\r\n" + eofs(125));
    open_record_file(files, name, 0, 1);
    read_items(files, 1, next_record, {&read});
    close_record_file(files, 1);
    EXPECT_EQ(read, decimal(8));
    EXPECT_EQ(file_size_kb(files, name), 1);
    create_record_file(files, name, 0, 1);
    close_record_file(files, 1);
    EXPECT_FALSE(exists("d/\x90" "col\x82\x9B.dbd"));
    EXPECT_TRUE(exists("d/\xC3\x89" "COL\xC3\xA9\xC2\xA2.DBD"));
}
// clang-format on

TEST_F(found_names, a_refused_name_touches_no_file) {
    // The file lies in the scratch root, one level above the directory of drive D, where a name
    // that escaped the drive would reach it.
    put_file("SECRET", "keep");
    EXPECT_EQ(code_of([&] { create_record_file(files, "D:..", 0, 1); }), "IF");
    EXPECT_EQ(code_of([&] { create_record_file(files, "D:\\SECRET", 0, 1); }), "IF");
    EXPECT_EQ(bytes_of("SECRET"), "keep");
    EXPECT_FALSE(files.slots[1].open);
}

}  // namespace
}  // namespace kestran::testing

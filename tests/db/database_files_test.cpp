/*
 * Pins the byte layout and the failure codes of the settings, definition, status, polygon and
 * variable files. The tests write through the database functions or place raw bytes with put_file,
 * then compare the file's bytes, the values read back, the code of a failure and the rows on a
 * headless screen. Sizes and offsets are spelled out as numbers, so a change of record length,
 * padding or slot order shows as a byte difference. After most reads and failures the tests also
 * check that file slot 1 is closed again, because the next operation opens its file there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/area_status.h"
#include "db/area_variables.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "db/settings.h"
#include "support/db_fixture.h"
#include "support/headless.h"

namespace kestran::testing {
namespace {

// Builds the expected image of one record: the text, blanks, then CR LF, exactly length bytes in
// all. The text may be at most length - 2 bytes; a longer one would wrap the unsigned subtraction
// and ask for a huge run of blanks.
std::string padded(const std::string& text, std::size_t length) {
    return text + spaces(length - 2 - text.size()) + "\r\n";
}

// Shared setup for the tests below. The database name D:COUNTY. stands for files in folder d whose
// extension follows the point, so the definition is d/COUNTY.DBD and the polygons are
// d/COUNTY.GEO.
class database_test : public db_test {
protected:
    database_test() { names.database_name = "D:COUNTY."; }

    // Gives a screen row without its trailing blanks. On a blank row find_last_not_of returns
    // npos, and npos + 1 wraps to 0, so the result is the empty string.
    std::string row(int n) const {
        std::string text = screen.row_text(n);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    settings names;
    headless_console screen;
};

// The six quoted items are 31 bytes, and with CR LF and 95 end-of-file bytes the file is 128. The
// items come in the order database, reserved, secondary, primary, heading, editor, so the
// secondary device stands before the primary one.
TEST_F(database_test, settings_are_read_from_the_128_byte_file) {
    const std::string text = "\"C:TOWNS.\",\"\",\"02\",\"01\",\"\",\"03\"";
    ASSERT_EQ(text.size(), 31u);
    put_file("QUORIL", text + "\r\n" + eofs(95));
    settings read;
    read_settings(files, read);
    EXPECT_EQ(read.database_name, "C:TOWNS.");
    EXPECT_EQ(read.reserved_setting, "");
    EXPECT_EQ(read.secondary_device, "02");
    EXPECT_EQ(read.primary_device, "01");
    EXPECT_EQ(read.printer_heading, "");
    EXPECT_EQ(read.editor_device, "03");
    EXPECT_FALSE(files.slots[1].open);
}

TEST_F(database_test, settings_items_may_stand_unquoted_on_several_lines_and_too_few_fail) {
    // Five items: the sixth meets the end of the file; the first five stay read.
    put_file("quoril", "C:TOWNS.\r\nx\r\n02\r\nHEAD, LINE\r\n" + eofs(3));
    // The unquoted comma in HEAD, LINE divides that line into items four and five, and the blank
    // after the comma stays in the heading. A quoted heading, as in the second file below, keeps
    // its comma.
    settings read;
    EXPECT_EQ(code_of([&] { read_settings(files, read); }), "EF");
    EXPECT_EQ(read.database_name, "C:TOWNS.");
    EXPECT_EQ(read.primary_device, "HEAD");
    EXPECT_EQ(read.printer_heading, " LINE");
    EXPECT_FALSE(files.slots[1].open);

    put_file("quoril", "A:M.,,1,2,\"H, I\",3\r\n" + eofs(3));
    read_settings(files, read);
    EXPECT_EQ(read.printer_heading, "H, I");
    EXPECT_EQ(read.editor_device, "3");
}

TEST_F(database_test, missing_settings_fail_the_open) {
    settings read;
    EXPECT_EQ(code_of([&] { read_settings(files, read); }), "OE");
}

// The text is 22 bytes, so CR LF and 104 end-of-file bytes complete one 128-byte block. Writing
// over a file of 300 bytes replaces that block alone and leaves the other 172 bytes as they were.
TEST_F(database_test, definition_is_one_block_and_a_rewrite_keeps_a_longer_file_long) {
    definition values;
    values.loaded_count = decimal(0);
    values.area_count = decimal(12);
    values.min_x = decimal(100);
    values.max_x = decimal::parse("900.5");
    values.min_y = decimal(-50);
    values.max_y = decimal(400);
    write_definition(files, names, values);
    const std::string text = "0,12,100,900.5,-50,400";
    ASSERT_EQ(text.size(), 22u);
    EXPECT_EQ(bytes_of("d/COUNTY.DBD"), text + "\r\n" + eofs(104));

    put_file("d/COUNTY.DBD", std::string(300, '7'));
    values.loaded_count = decimal(3);
    write_definition(files, names, values);
    EXPECT_EQ(bytes_of("d/COUNTY.DBD"), "3,12,100,900.5,-50,400\r\n" + eofs(104) + std::string(172, '7'));

    definition read;
    read_definition(files, names, read);
    EXPECT_EQ(read.loaded_count, decimal(3));
    EXPECT_EQ(read.max_x, decimal::parse("900.5"));
    EXPECT_EQ(read.planned_count, decimal(12));
    // planned_count takes the area count at the time of reading and does not follow later changes.
    // The variable file's record arithmetic depends on the planned count, so a count that moved
    // with area_count would place the same value in another record.
    read.area_count = decimal(13);
    EXPECT_EQ(read.planned_count, decimal(12));
}

// The second item is 300 blanks followed by 12. If the reader cut it at 255 bytes and took the
// rest as a new item, 12 would land in min_x and every later value would move one place on.
TEST_F(database_test, a_definition_item_longer_than_255_bytes_does_not_shift_the_later_items) {
    put_file("d/COUNTY.DBD", "0," + spaces(300) + "12,100,900.5,-50,400\r\n" + eofs(1));
    definition read;
    read_definition(files, names, read);
    EXPECT_EQ(read.loaded_count, decimal(0));
    EXPECT_EQ(read.area_count, decimal(12));
    EXPECT_EQ(read.min_x, decimal(100));
    EXPECT_EQ(read.max_x, decimal::parse("900.5"));
    EXPECT_EQ(read.min_y, decimal(-50));
    EXPECT_EQ(read.max_y, decimal(400));
}

// A missing file fails at the open (OE), while one that holds three of the six items meets its end
// during the fourth (EF). The second failure comes with the file already open, so the slot is
// checked.
TEST_F(database_test, definition_failures) {
    definition read;
    EXPECT_EQ(code_of([&] { read_definition(files, names, read); }), "OE");
    put_file("d/COUNTY.DBD", "1,2,3\r\n" + eofs(121));
    EXPECT_EQ(code_of([&] { read_definition(files, names, read); }), "EF");
    EXPECT_FALSE(files.slots[1].open);
}

// Records are 70 bytes long and the title takes the place of area 0, so area n starts at byte n *
// 70: area 3 at 210, area 1000 at 70000. The last record ends at byte 70070, which rounds up to
// 548 blocks of 128, or 70144 bytes.
TEST_F(database_test, status_file_holds_the_title_then_one_record_per_area) {
    area_record title{"COUNTY", "0", {}, {}, {}, {}};
    write_area_record(files, names, title, decimal(0));
    area_record area{"NORTH", "1", decimal::parse("10.5"), decimal(250), decimal(-3), decimal::parse("99.25")};
    write_area_record(files, names, area, decimal(3));
    area.area_name = "FAR";
    write_area_record(files, names, area, decimal(1000));

    const std::string file = bytes_of("d/COUNTY.REC");
    const std::string title_text = "\"COUNTY\",\"0\"";
    ASSERT_EQ(title_text.size(), 12u);
    EXPECT_EQ(file.substr(0, 70), title_text + spaces(56) + "\r\n");
    EXPECT_EQ(file.substr(210, 70), padded("\"NORTH\",\"1\",10.5,250,-3,99.25", 70));
    EXPECT_EQ(file.substr(70000, 70), padded("\"FAR\",\"1\",10.5,250,-3,99.25", 70));
    EXPECT_EQ(file.size(), 70144u);  // 548 blocks

    // Reading the title record changes only the name and the flag.
    area_record read{"", "", decimal(1), decimal(2), decimal(3), decimal(4)};
    // The title record holds two items only, so the four limits keep the values 1 to 4 set above;
    // a reader that expected six items here would fail or overwrite them.
    read_area_record(files, screen.con, names, read, decimal(0));
    EXPECT_EQ(read.area_name, "COUNTY");
    EXPECT_EQ(read.done_flag, "0");
    EXPECT_EQ(read.area_max_y, decimal(4));
    read_area_record(files, screen.con, names, read, decimal::parse("2.6"));  // rounded: area 3
    EXPECT_EQ(read.area_name, "NORTH");
    EXPECT_EQ(read.area_max_y, decimal::parse("99.25"));
    EXPECT_FALSE(files.slots[1].open);
}

TEST_F(database_test, a_status_record_too_long_fails_and_is_not_stored) {
    const std::string name(25, 'N');
    // 25 name characters, 10 of quotes, flag and commas, 33 of numbers: 68 bytes.
    area_record fits{name, "0", decimal(12345678), decimal(12345678), decimal(12345678), decimal(123456789)};
    // The 68 bytes of text and the CR LF fill the 70-byte record exactly, with no blank between
    // them.
    write_area_record(files, names, fits, decimal(1));
    const std::string before = bytes_of("d/COUNTY.REC");
    EXPECT_EQ(before.substr(70, 70), "\"" + name + "\",\"0\",12345678,12345678,12345678,123456789\r\n");

    area_record too_long = fits;
    // A tenth digit in the last number makes the text 69 bytes, one more than the record holds.
    // The write must fail before it stores anything, so the whole file is compared with its
    // earlier bytes.
    too_long.area_max_y = decimal::from_integer(1234567890);
    EXPECT_EQ(code_of([&] { write_area_record(files, names, too_long, decimal(1)); }), "ER");
    EXPECT_EQ(bytes_of("d/COUNTY.REC"), before);
    EXPECT_FALSE(files.slots[1].open);
}

// Only the title is stored, so area 1 has no record to read. The file exists and is not empty,
// which is why the code is EF and not the CU of a missing file.
TEST_F(database_test, status_read_beyond_the_last_record_fails_and_closes_the_file) {
    write_area_record(files, names, {"COUNTY", "0", {}, {}, {}, {}}, decimal(0));
    area_record read;
    EXPECT_EQ(code_of([&] { read_area_record(files, screen.con, names, read, decimal(1)); }), "EF");
    EXPECT_FALSE(files.slots[1].open);
}

// The failure comes after the prompt has taken a whole line: the typed text is echoed behind the
// prompt, and no key may be left over, or it would answer the next question. Code and location are
// both checked, so the test catches the exception itself instead of using code_of.
TEST_F(database_test, missing_status_file_says_so_prompts_and_fails_with_cu) {
    screen.keys.type("anything\r");
    area_record read;
    try {
        read_area_record(files, screen.con, names, read, decimal(1));
        FAIL() << "no failure";
    } catch (const failure& error) {
        EXPECT_EQ(error.code(), "CU");
        EXPECT_EQ(error.location(), 0x0404);
    }
    EXPECT_EQ(row(0), "SORRY THE STATUS RECORDS ARE NOT AVAILABLE");
    EXPECT_EQ(row(1), "PRESS RETURN TO CONTINUE anything");
    EXPECT_FALSE(screen.keys.keys_left());
}

// Without status records or polygons to read (no file, an empty one, one
// named in lower case that is empty) the reader says so and fails with CU; a
// file that is there but too short for the record meets its end ("EF").
TEST_F(database_test, reads_tell_a_missing_or_empty_file_from_a_short_one) {
    struct file_case {
        const char* label;
        const char* file;  // in folder d; null for none
        const char* bytes;
        const char* code;
    };
    // The short file holds 14 bytes, while area 3 starts at byte 210 and polygon 2 at byte 1606.
    // Both readers therefore find a file with content but without the record asked for.
    const file_case cases[] = {
        {"no file", nullptr, "", "CU"},
        {"empty", "COUNTY", "", "CU"},
        {"empty, lower case", "county", "", "CU"},
        {"short", "COUNTY", "\"COUNTY\",\"0\"\r\n", "EF"},
    };
    for (const bool polygon : {false, true}) {
        for (const file_case& c : cases) {
            const std::string label = std::string(c.label) + (polygon ? " GEO" : " REC");
            // Both spellings are removed before each case, since a file left by the case before
            // would be found in place of the one meant here.
            for (const char* name : {"COUNTY", "county"})
                std::filesystem::remove(dir.path / "d" / (std::string(name) + (polygon ? ".GEO" : ".REC")));
            if (c.file != nullptr) put_file(std::string("d/") + c.file + (polygon ? ".GEO" : ".REC"), c.bytes);
            screen.keys.type("\r");
            // A fresh screen puts this case's message on row 0 and keeps an earlier message from
            // being taken for it.
            screen.con.screen = video_screen{};
            area_record area;
            stored_polygon read;
            const std::string code = code_of([&] {
                if (polygon) read_polygon(files, screen.con, names, read, decimal(2));
                else read_area_record(files, screen.con, names, area, decimal(3));
            });
            EXPECT_EQ(code, c.code) << label;
            const std::string told =
                polygon ? "SORRY NO DATA YET TO READ (PRESS CR)" : "SORRY THE STATUS RECORDS ARE NOT AVAILABLE";
            // The comparison of two truth values demands the message exactly when the code is CU:
            // it must appear then, and must not appear with EF.
            EXPECT_EQ(row(0) == told, std::string(c.code) == "CU") << label << ": " << row(0);
            EXPECT_FALSE(files.slots[1].open) << label;
            while (screen.keys.keys_left()) (void)screen.keys.wait_key(screen.con.screen, nullptr);
        }
    }
}

// With the printer selected, the message goes to the paper and only the prompt reaches the screen,
// so the prompt stands on row 0 instead of row 1. The printer must still be selected after the
// failure.
TEST_F(database_test, during_a_printed_report_the_message_is_printed_and_the_prompt_shown) {
    screen.con.printer_selected = true;
    screen.keys.type("\r");
    area_record read;
    EXPECT_EQ(code_of([&] { read_area_record(files, screen.con, names, read, decimal(1)); }), "CU");
    EXPECT_EQ(screen.printed.bytes(), "SORRY THE STATUS RECORDS ARE NOT AVAILABLE\r\n");
    EXPECT_EQ(row(0), "PRESS RETURN TO CONTINUE");
    EXPECT_TRUE(screen.con.printer_selected);
}

// The name contains a line end and an end-of-file byte, yet the write pads it like other text, so
// record 2 stays within bytes 140 to 209. Its neighbours must be unchanged byte for byte.
TEST_F(database_test, a_control_byte_in_an_area_name_spoils_only_its_own_record) {
    area_record area{"AREA", "0", decimal(1), decimal(2), decimal(3), decimal(4)};
    for (int k = 1; k <= 3; ++k) write_area_record(files, names, area, decimal(k));
    const std::string before = bytes_of("d/COUNTY.REC");
    area.area_name = "\x1B[2J\r\n\x1A\x07";
    write_area_record(files, names, area, decimal(2));
    const std::string after = bytes_of("d/COUNTY.REC");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 140), before.substr(0, 140));
    EXPECT_EQ(after.substr(210), before.substr(210));
    EXPECT_EQ(after.substr(140, 70), padded("\"\x1B[2J\r\n\x1A\x07\",\"0\",1,2,3,4", 70));

    area_record read;
    // The quoted name ends at the line end inside it, so reading gives a part of the name and then
    // fails with RE. Area 3 still reads, because a record is found by its position and not by
    // counting lines.
    EXPECT_EQ(code_of([&] { read_area_record(files, screen.con, names, read, decimal(2)); }), "RE");
    EXPECT_EQ(read.area_name, "\x1B[2J");
    read_area_record(files, screen.con, names, read, decimal(3));
    EXPECT_EQ(read.area_name, "AREA");
}

// Makes a polygon whose node i is (start + i, -(start + i)), counted from 1. All 72 places are
// filled whatever the node count, so a test can see that a write clears those beyond it. For
// example, polygon_of(5, 100) has (101, -101) as its first node and still holds values at 6 to 72.
stored_polygon polygon_of(int nodes, int start = 1) {
    stored_polygon polygon;
    polygon.node_count = decimal(nodes);
    for (int i = 1; i <= 72; ++i) {
        polygon.stored_x[static_cast<std::size_t>(i)] = decimal(start + i);
        polygon.stored_y[static_cast<std::size_t>(i)] = decimal(-(start + i));
    }
    return polygon;
}

// A polygon's slot is 73 records of 22 bytes, one header and 72 nodes, or 1606 bytes. Polygon 2
// therefore starts at byte 1606 with its header in record 74, its five nodes fill records 75 to
// 79, and zeros fill 80 to 146.
TEST_F(database_test, polygon_slots_hold_header_nodes_and_zeroed_slots) {
    stored_polygon first = polygon_of(72);
    write_polygon(files, names, first, decimal(1));
    stored_polygon second = polygon_of(5, 100);
    write_polygon(files, names, second, decimal(2));

    const std::string file = bytes_of("d/COUNTY.GEO");
    EXPECT_EQ(file.substr(1606, 22), "2,5" + spaces(17) + "\r\n");
    EXPECT_EQ(file.substr(1628, 22), padded("101,-101", 22));
    EXPECT_EQ(file.substr(79 * 22 - 22, 22), padded("105,-105", 22));
    for (int record = 80; record <= 146; ++record)
        EXPECT_EQ(file.substr(static_cast<std::size_t>(record - 1) * 22, 22), padded("0,0", 22)) << record;
    EXPECT_EQ(file.substr(72 * 22, 22), padded("73,-73", 22));  // polygon 1's last node fills its slot
    // The arrays beyond node_count are zero after the write.
    EXPECT_TRUE(second.stored_x[6].is_zero());
    EXPECT_TRUE(second.stored_y[72].is_zero());
    EXPECT_EQ(second.stored_x[5], decimal(105));

    // The polygon read into starts with other values in all 72 places, so the zeros checked at
    // place 6 must come from the read.
    stored_polygon read = polygon_of(0, 7);
    read_polygon(files, screen.con, names, read, decimal::parse("2.9"));  // fraction cut off
    EXPECT_EQ(read.node_count, decimal(5));
    EXPECT_EQ(read.stored_x[1], decimal(101));
    EXPECT_EQ(read.stored_y[5], decimal(-105));
    EXPECT_TRUE(read.stored_x[6].is_zero());
    EXPECT_FALSE(files.slots[1].open);
}

// Even with no nodes the slot has its full 1606 bytes, so the next polygon's place does not depend
// on this one's count. End-of-file bytes fill the rest of the thirteenth block, up to 1664.
TEST_F(database_test, a_polygon_without_nodes_has_72_records_of_zeros) {
    stored_polygon none = polygon_of(0);
    write_polygon(files, names, none, decimal(1));
    std::string expected = "1,0" + spaces(17) + "\r\n";
    for (int i = 0; i < 72; ++i) expected += padded("0,0", 22);
    EXPECT_EQ(bytes_of("d/COUNTY.GEO"), expected + eofs(1664 - 1606));
}

// Six slots of 73 records come first, so the header is record 439, at byte 438 * 22 = 9636. That
// byte lies in the block starting at 9600, whose first 36 bytes are filled with end-of-file bytes;
// the blocks before it read as NUL bytes. The slot ends at 11242, and 22 more end-of-file bytes
// complete the block at 11264.
TEST_F(database_test, polygon_7_in_a_new_file_writes_only_records_439_to_511) {
    stored_polygon polygon = polygon_of(2);
    write_polygon(files, names, polygon, decimal(7));
    const std::string file = bytes_of("d/COUNTY.GEO");
    ASSERT_EQ(file.size(), 11264u);                            // up to the block holding byte 11241
    EXPECT_EQ(file.substr(0, 9600), std::string(9600, '\0'));  // never written
    EXPECT_EQ(file.substr(9600, 36), eofs(36));
    std::string slot = "7,2" + spaces(17) + "\r\n" + padded("2,-2", 22) + padded("3,-3", 22);
    for (int i = 3; i <= 72; ++i) slot += padded("0,0", 22);
    EXPECT_EQ(file.substr(9636, 73 * 22), slot);
    EXPECT_EQ(file.substr(11242), eofs(22));
}

// The base is the number of the header record, counted from 1: (1000 - 1) * 73 + 1 = 72928.
// Polygon 898 takes records 65482 to 65554 and is the first to pass 65535, so a record number held
// in 16 bits would wrap there and land in an earlier polygon's slot.
TEST_F(database_test, polygon_1000_has_its_own_slot_after_every_other) {
    EXPECT_EQ(polygon_record_base(decimal(1000)), 72928);
    EXPECT_EQ(polygon_record_base(decimal(898)), 65482);
    EXPECT_EQ(polygon_record_base(decimal(897)), 65409);
    stored_polygon polygon = polygon_of(1);
    write_polygon(files, names, polygon, decimal(1000));
    const std::string file = bytes_of("d/COUNTY.GEO");
    EXPECT_EQ(file.substr(72927u * 22, 22), padded("1000,1", 22));
    EXPECT_EQ(file.substr(72999u * 22, 22), padded("0,0", 22));
    EXPECT_EQ(file.size(), (73000u * 22 + 127) / 128 * 128);
}

TEST_F(database_test, polygon_failures) {
    screen.keys.type("\r");
    stored_polygon polygon = polygon_of(3);
    try {
        read_polygon(files, screen.con, names, polygon, decimal(1));
        FAIL();
    } catch (const failure& error) {
        EXPECT_EQ(error.code(), "CU");
        EXPECT_EQ(error.location(), 0x0406);
    }
    EXPECT_EQ(row(0), "SORRY NO DATA YET TO READ (PRESS CR)");

    write_polygon(files, names, polygon, decimal(1));
    EXPECT_EQ(code_of([&] { read_polygon(files, screen.con, names, polygon, decimal(2)); }), "EF");
    EXPECT_FALSE(files.slots[1].open);

    // A node whose texts exceed 19 characters: the nodes before it stay written.
    const std::string before = bytes_of("d/COUNTY.GEO");
    // Node 2 would need 11 + 1 + 11 = 23 characters where a record has room for 20 before CR LF.
    // The new header and node 1 fill the first 44 bytes, and everything from byte 44 on must still
    // be the old polygon.
    polygon = polygon_of(3, 50);
    polygon.stored_x[2] = decimal::parse("1234567.891");
    polygon.stored_y[2] = decimal::parse("7654321.123");
    EXPECT_EQ(code_of([&] { write_polygon(files, names, polygon, decimal(1)); }), "ER");
    EXPECT_FALSE(files.slots[1].open);
    const std::string after = bytes_of("d/COUNTY.GEO");
    EXPECT_EQ(after.substr(0, 44), padded("1,3", 22) + padded("51,-51", 22));
    EXPECT_EQ(after.substr(44), before.substr(44));
    // 1234567.5 and 7654321.25 fit.
    polygon.stored_x[2] = decimal::parse("1234567.5");
    // These texts take 9 + 1 + 10 = 20 characters and fill the record with no blank to spare.
    polygon.stored_y[2] = decimal::parse("7654321.25");
    write_polygon(files, names, polygon, decimal(1));
    EXPECT_EQ(bytes_of("d/COUNTY.GEO").substr(44, 22), "1234567.5,7654321.25\r\n");
}

// A count must be a whole number from 0 to 72, as it decides how many places of the arrays are
// used. The cases lie just above and below that range, far beyond what an int holds, and between
// whole numbers. The count is refused before anything is copied, so the four nodes in memory
// survive.
TEST_F(database_test, a_damaged_node_count_fails_with_bd_leaving_the_polygon_in_memory) {
    for (const char* count : {"73", "-1", "2.5", "1E20", "72.5"}) {
        std::string file = padded(std::string("1,") + count, 22);
        for (int i = 0; i < 72; ++i) file += padded("5,5", 22);
        put_file("d/COUNTY.GEO", file);
        stored_polygon polygon = polygon_of(4);
        EXPECT_EQ(code_of([&] { read_polygon(files, screen.con, names, polygon, decimal(1)); }), "BD") << count;
        EXPECT_EQ(polygon.node_count, decimal(4));
        EXPECT_EQ(polygon.stored_x[1], decimal(2));
        EXPECT_FALSE(files.slots[1].open);
    }
}

// Each variable's block has one record more than the planned areas, and the first starts at record
// 2. With 12 areas, variable v starts at 2 + (v - 1) * 13, which gives 2, 15 and 28, and area a's
// value is a records further on: 15 + 5 = 20.
TEST_F(database_test, variable_file_record_arithmetic_and_its_tests) {
    const decimal planned(12);
    EXPECT_EQ(variable_block_start(planned, 1), 2);
    EXPECT_EQ(variable_value_record(planned, 1, 12), 14);
    EXPECT_EQ(variable_block_start(planned, 2), 15);
    EXPECT_EQ(variable_block_start(planned, 3), 28);
    const long long record = variable_value_record(planned, 2, 5);
    EXPECT_EQ(record, 20);
    // An area count from a damaged definition file places the block beyond any file.
    EXPECT_EQ(variable_block_start(decimal::parse("1E20"), 2), std::numeric_limits<long long>::max());
    // Here 1E18 still fits in a long long, but ten blocks of that size do not, so the product
    // needs the same limit as a count that is too large by itself.
    EXPECT_EQ(variable_value_record(decimal::parse("1E18"), 11, 5), std::numeric_limits<long long>::max());

    EXPECT_FALSE(variable_file_exists(files, names));
    create_record_file(files, "D:COUNTY.INF", variable_record_length, 1);
    write_items(files, 1, 1, {decimal(2)});
    close_record_file(files, 1);
    EXPECT_TRUE(variable_file_exists(files, names));
    EXPECT_EQ(file_size_kb(files, "D:COUNTY.INF"), 1);
    EXPECT_FALSE(variable_data_added(files, names));

    open_record_file(files, "D:COUNTY.INF", variable_record_length, 1);
    write_items(files, 1, record, {decimal::parse("3.25")});
    close_record_file(files, 1);
    // Record 20 starts at byte 19 * 27 = 513, as these records are 27 bytes long.
    EXPECT_EQ(bytes_of("d/COUNTY.INF").substr(513, 27), padded("3.25", 27));

    // The two sizes differ by one 128-byte block: 130048 bytes are exactly 127 KB and do not count
    // as added data, while one block more does.
    put_file("d/COUNTY.INF", std::string(130176, 'x'));
    EXPECT_TRUE(variable_data_added(files, names));
    put_file("d/COUNTY.INF", std::string(130048, 'x'));
    EXPECT_FALSE(variable_data_added(files, names));
}

// Even rounds use characters that occur in number and text items, so readers get further into the
// file; odd rounds use any byte. Whatever the bytes, a reader must succeed or fail with a known
// code, and slot 1 must be closed afterwards.
TEST_F(database_test, random_bytes_give_readings_or_codes_and_never_leave_a_file_open) {
    const std::set<std::string> codes = {"EF", "RE", "BD", "IR", "OE"};
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> length(0, 4000);
    const std::string alphabet = "0123456789.,-+E \"\r\n\x1A\x1Bxyz";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 60; ++round) {
        std::string bytes(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : bytes) c = round % 2 == 0 ? alphabet[pick(random)] : static_cast<char>(byte(random));
        for (const char* file : {"QUORIL", "d/COUNTY.DBD", "d/COUNTY.REC", "d/COUNTY.GEO"}) put_file(file, bytes);
        // A file of length 0 makes the status and polygon readers prompt before they fail with CU,
        // so returns are typed ahead for them to take.
        screen.keys.type("\r\r\r\r");
        const std::vector<std::function<void()>> readers = {
            [&] {
                settings s;
                read_settings(files, s);
            },
            [&] {
                definition d;
                read_definition(files, names, d);
            },
            [&] {
                area_record a;
                read_area_record(files, screen.con, names, a, decimal(round % 5));
            },
            [&] {
                stored_polygon p;
                read_polygon(files, screen.con, names, p, decimal(1 + round % 3));
            },
        };
        for (const auto& reader : readers) {
            const std::string code = code_of(reader);
            if (code != "none" && code != "CU") {
                EXPECT_TRUE(codes.count(code)) << code << " round " << round;
            }
            EXPECT_FALSE(files.slots[1].open);
        }
    }
}

// The system calls of one record read or write, counted on the disk double:
// a read moves the blocks the record lies in in one transfer, a write the
// record's own bytes in one transfer and reads nothing, the file is opened
// and closed once, its size asked only by a write (which makes the file when
// it is empty). Polygon 2's slot spans 14 blocks, an area record two.
TEST_F(database_test, a_record_moves_in_one_transfer_each_way) {
    using call = faulty_disk::call;
    stored_polygon polygon;
    polygon.node_count = decimal(72);
    for (std::size_t i = 1; i <= 72; ++i) {
        polygon.stored_x[i] = decimal(1000 + static_cast<int>(i));
        polygon.stored_y[i] = decimal(-500 - static_cast<int>(i));
    }
    // Neighbours are written on both sides, so the polygon and area used below lie inside their
    // files and a write there does not lengthen them.
    for (int p = 1; p <= 3; ++p) write_polygon(files, names, polygon, decimal(p));
    for (int k = 0; k <= 5; ++k)
        write_area_record(files, names, {"AREA", "1", decimal(k), decimal(2), decimal(3), decimal(4)}, decimal(k));
    const std::string geometry = bytes_of("d/COUNTY.GEO");

    struct counted {
        const char* what;
        std::function<void()> run;
        int reads, writes, sizes;
    };
    area_record record;
    // The order matters: each read fills the variable that the following write stores again, so
    // the writes put back what was there and the geometry file can be compared with its earlier
    // bytes at the end.
    const counted cases[] = {
        {"read_polygon", [&] { read_polygon(files, screen.con, names, polygon, decimal(2)); }, 1, 0, 0},
        {"write_polygon", [&] { write_polygon(files, names, polygon, decimal(2)); }, 0, 1, 1},
        {"read_area_record", [&] { read_area_record(files, screen.con, names, record, decimal(3)); }, 1, 0, 0},
        {"write_area_record", [&] { write_area_record(files, names, record, decimal(3)); }, 0, 1, 1},
    };
    for (const counted& c : cases) {
        // The disk counts from its creation on, so the totals are taken before each case and only
        // the differences are compared.
        const auto before = [&](call kind) { return disk_.transfers(kind); };
        const int reads = before(call::read_block), writes = before(call::write_block), opens = before(call::open),
                  closes = before(call::close), sizes = before(call::size_of), lists = before(call::list);
        c.run();
        EXPECT_EQ(disk_.transfers(call::read_block) - reads, c.reads) << c.what;
        EXPECT_EQ(disk_.transfers(call::write_block) - writes, c.writes) << c.what;
        EXPECT_EQ(disk_.transfers(call::open) - opens, 1) << c.what;
        EXPECT_EQ(disk_.transfers(call::close) - closes, 1) << c.what;
        EXPECT_EQ(disk_.transfers(call::size_of) - sizes, c.sizes) << c.what;
        EXPECT_EQ(disk_.transfers(call::list) - lists, 0) << c.what;
    }
    // The last node and a field of the area record show that the single transfers brought the
    // whole data: -500 - 72 = -572.
    EXPECT_EQ(polygon.stored_y[72], decimal(-572));
    EXPECT_EQ(record.area_max_x, decimal(2));
    EXPECT_EQ(bytes_of("d/COUNTY.GEO"), geometry);
}

}  // namespace
}  // namespace kestran::testing

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/record_file.h"
#include "support/db_fixture.h"

namespace kestran::testing {
namespace {

using record_file_test = db_test;

// A record write that fails is given back from the bytes kept before it: a
// record in the file, one past its end (the file cut back to its length,
// which need not be whole blocks), a record in a file that did not exist
// (the file removed), and the same kept as the reads of the records bring
// them in.
TEST_F(record_file_test, kept_bytes_put_back_leave_the_file_as_it_was) {
    struct example {
        const char* what;
        std::optional<std::string> file;  // nothing: no such file
        long long record;
    };
    const std::string odd = "+1.50,2E1" + spaces(9) + "\r\n";  // a 20-byte record
    const example examples[] = {
        {"a record inside the file", odd + odd + odd + eofs(68), 2},
        {"a record past the end", odd + odd + eofs(4), 3},
        {"a record past the end of whole blocks", odd + odd + eofs(88), 8},
        {"no file", std::nullopt, 2},
    };
    for (const example& e : examples) {
        for (const bool from_reads : {false, true}) {
            SCOPED_TRACE(std::string(e.what) + (from_reads ? ", kept by the reads" : ""));
            std::filesystem::remove(dir.path / "d" / "ODD.GEO");
            if (e.file) put_file("d/ODD.GEO", *e.file);
            const std::uint64_t offset = static_cast<std::uint64_t>(e.record - 1) * 20;
            kept_bytes kept;
            if (from_reads) {
                if (!e.file) continue;  // nothing to read
                const keeping_reads keep(files, 1, kept);
                open_record_file(files, "D:ODD.GEO", 20, 1);
                hold_records(files, 1, e.record, 1);
                close_record_file(files, 1);
            } else {
                kept = keep_bytes(files, "D:ODD.GEO", offset, 20);
            }
            open_record_file_to_write(files, "D:ODD.GEO", 20, 1);
            write_items(files, 1, e.record, {decimal(7), decimal(8)});
            close_record_file(files, 1);
            ASSERT_NE(bytes_of("d/ODD.GEO"), e.file.value_or(""));
            EXPECT_TRUE(put_back_bytes(files, kept));
            EXPECT_EQ(exists("d/ODD.GEO"), e.file.has_value());
            EXPECT_EQ(bytes_of("d/ODD.GEO"), e.file.value_or(""));
        }
    }
}

TEST_F(record_file_test, fixed_record_is_laid_out_in_place_between_untouched_neighbours) {
    // Area 3's status record: record 4 of a 70-byte file, bytes 210 to 279.
    put_file("d/AREAS.REC", std::string(384, '#'));
    open_record_file(files, "D:AREAS.REC", 70, 1);
    write_items(files, 1, 4,
                {"NORTH", "1", decimal::parse("10.5"), decimal(250), decimal(-3), decimal::parse("99.25")});
    close_record_file(files, 1);

    const std::string text = "\"NORTH\",\"1\",10.5,250,-3,99.25";
    ASSERT_EQ(text.size(), 29u);
    const std::string expected = std::string(210, '#') + text + spaces(39) + "\r\n" + std::string(104, '#');
    EXPECT_EQ(bytes_of("d/AREAS.REC"), expected);
}

TEST_F(record_file_test, record_in_a_new_file_pads_the_blocks_it_starts_with_end_of_file_bytes) {
    create_record_file(files, "D:NEW.REC", 70, 1);
    write_items(files, 1, 2, {"A"});
    close_record_file(files, 1);
    // Record 2 is bytes 70 to 139: block 0 is new (end-of-file bytes before
    // the record), block 1 likewise after it.
    EXPECT_EQ(bytes_of("d/NEW.REC"), eofs(70) + "\"A\"" + spaces(65) + "\r\n" + eofs(116));
}

// A record written past the end of a file completes the blocks it lies in
// with end-of-file bytes, as a file of whole blocks holds them, and leaves
// every byte the file held outside the record as it was.
TEST_F(record_file_test, a_record_past_the_end_of_a_file_completes_its_blocks_with_end_of_file_bytes) {
    struct example {
        const char* what;
        std::size_t file_length;
        long long record;
        std::string expected;
    };
    const auto record = [](const char* number) {
        return std::string(number) + spaces(20 - std::strlen(number)) + "\r\n";
    };
    const example examples[] = {
        {"a file of whole blocks", 128, 7, std::string(128, '#') + eofs(4) + record("7") + eofs(102)},
        {"a file ending before the record, in its block", 88, 6,
         std::string(88, '#') + eofs(22) + record("6") + eofs(124)},
        {"a file ending where the record ends", 154, 7, std::string(132, '#') + record("7") + eofs(102)},
        {"a file ending after the record, in its last block", 154, 6,
         std::string(110, '#') + record("6") + std::string(22, '#') + eofs(102)},
    };
    for (const example& e : examples) {
        put_file("d/F.DAT", std::string(e.file_length, '#'));
        open_record_file(files, "D:F.DAT", 22, 1);
        write_items(files, 1, e.record, {decimal(static_cast<int>(e.record))});
        close_record_file(files, 1);
        EXPECT_EQ(bytes_of("d/F.DAT"), e.expected) << e.what;
    }
}

// A run of number pairs reads as its records read one by one, whatever the
// bytes: plain items where they lie, anything else by the item rules, with
// the same values and the same failure.
TEST_F(record_file_test, number_pairs_read_as_their_records_read_one_by_one) {
    const std::vector<std::string> records = {
        "1234.5,-7.25",
        "\"12\",3",
        "1 2,3",
        "1E3,2e-2",
        "  7,8",
        ",",
        "5",
        "1,2\n",
        std::string("1\x1A,2"),
        "1,2,3",
        "0.,.5",
        "1\r\n2",
        "-0,+4",
        "12345678901234567,1",
        "1,2 3",
        "1.2.3,4",
        "-,5",
        ".,1",
        "00012.500,-0.0",
        "7-,1",
        "\"\",x",
        "9,",
        "1,\"2",
    };
    for (const std::string& text : records) {
        std::string record = text;
        record.resize(20, ' ');
        const std::string file = std::string(22, '#').replace(20, 2, "\r\n") + record + "\r\n" + eofs(84);
        std::array<decimal, 1> x{}, y{};
        put_file("d/P.DAT", file);
        open_record_file(files, "D:P.DAT", 22, 1);
        const std::string pair_code = code_of([&] { read_number_pairs(files, 1, 2, x, y); });
        close_all(files);
        decimal one_x, one_y;
        open_record_file(files, "D:P.DAT", 22, 1);
        const std::string one_code = code_of([&] { read_items(files, 1, 2, {&one_x, &one_y}); });
        close_all(files);
        EXPECT_EQ(pair_code, one_code) << text;
        if (one_code == "none") {
            EXPECT_EQ(x[0], one_x) << text;
            EXPECT_EQ(y[0], one_y) << text;
        }
    }
}

// A held run whose middle record is not plain reads as its records read one
// by one, and reading goes on at the record after the run.
TEST_F(record_file_test, a_held_run_reads_past_a_record_that_is_not_plain) {
    const auto record = [](std::string text) {
        text.resize(20, ' ');
        return text + "\r\n";
    };
    for (const std::string middle : {"3,4", "3 ,4", "1 2,3", "\"12\",3", "1E3,2e-2", "0.,.5"}) {
        const std::string file = record("1,2") + record(middle) + record("5,6") + record("7,8") + eofs(40);
        put_file("d/P.DAT", file);
        open_record_file(files, "D:P.DAT", 22, 1);
        std::array<decimal, 3> x{}, y{};
        hold_records(files, 1, 1, 3);
        read_number_pairs(files, 1, 1, x, y);
        decimal after_x, after_y;
        read_items(files, 1, std::nullopt, {&after_x, &after_y});
        close_all(files);
        open_record_file(files, "D:P.DAT", 22, 1);
        for (std::size_t i = 0; i < 3; ++i) {
            decimal one_x, one_y;
            read_items(files, 1, static_cast<long long>(i + 1), {&one_x, &one_y});
            EXPECT_EQ(x[i], one_x) << middle << " record " << i + 1;
            EXPECT_EQ(y[i], one_y) << middle << " record " << i + 1;
        }
        close_all(files);
        EXPECT_EQ(after_x, decimal(7)) << middle;
        EXPECT_EQ(after_y, decimal(8)) << middle;
    }
}

// A name opened again goes where its drive leads now: a drive moved to
// another folder, or left for the current folder, between two opens.
TEST_F(record_file_test, a_name_opened_again_follows_its_drive_to_where_it_leads_now) {
    std::filesystem::create_directory(dir.path / "e");
    put_file("d/F.DAT", "\"IN D\"\r\n" + eofs(120));
    put_file("e/F.DAT", "\"IN E\"\r\n" + eofs(120));
    put_file("F.DAT", "\"HERE\"\r\n" + eofs(120));
    const auto first_item = [&] {
        std::string text;
        open_record_file(files, "D:F.DAT", 0, 1);
        read_items(files, 1, next_record, {&text});
        close_record_file(files, 1);
        return text;
    };
    EXPECT_EQ(first_item(), "IN D");
    files.drives.directory['D' - 'A'] = (dir.path / "e").string();
    EXPECT_EQ(first_item(), "IN E");
    files.drives.directory['D' - 'A'].clear();
    EXPECT_EQ(first_item(), "HERE");
}

TEST_F(record_file_test, item_text_of_l_minus_2_fits_and_l_minus_1_fails_leaving_the_record) {
    struct example {
        std::size_t text_length;
        std::string code;
    };
    for (const example& e : {example{8, "none"}, example{9, "ER"}, example{30, "ER"}}) {
        put_file("d/T.DAT", eofs(128));
        open_record_file(files, "D:T.DAT", 10, 1);
        const std::string text(e.text_length - 2, 'x');  // plus two quotes
        EXPECT_EQ(code_of([&] { write_items(files, 1, 1, {text}); }), e.code) << e.text_length;
        close_record_file(files, 1);
        const std::string expected = e.code == "none" ? "\"" + text + "\"\r\n" + eofs(118) : eofs(128);
        EXPECT_EQ(bytes_of("d/T.DAT"), expected) << e.text_length;
    }
}

TEST_F(record_file_test, strings_keep_commas_and_stop_at_a_double_quote_keeping_later_items_in_step) {
    create_record_file(files, "D:Q.DAT", 30, 1);
    write_items(files, 1, 1, {"A,B", "X\"Y", decimal(5)});
    std::string first, second;
    decimal third;
    read_items(files, 1, 1, {&first, &second, &third});
    close_record_file(files, 1);
    EXPECT_EQ(first, "A,B");
    EXPECT_EQ(second, "X");
    EXPECT_EQ(third, decimal(5));
}

TEST_F(record_file_test, number_items_convert_leniently) {
    struct example {
        std::string text;
        std::string value;
    };
    const std::vector<example> examples = {
        {"12abc", "12"},
        {"", "0"},
        {"1.5E-04", "1.5E-04"},
        {" - 1 2 . 5 ", "-12.5"},
        {"abc", "0"},
        // 60 digits: the first 50 characters count, 14 digits are kept.
        {std::string(60, '9'), "1E50"},
        {"7" + std::string(59, '0'), "7E49"},
    };
    for (const example& e : examples) {
        put_file("N.DAT", e.text + "\r\n" + eofs(10));
        open_record_file(files, "N.DAT", 0, 1);
        decimal value(99);
        read_items(files, 1, next_record, {&value});
        close_record_file(files, 1);
        EXPECT_EQ(value.file_form(), e.value) << e.text;
    }
}

TEST_F(record_file_test, sequential_file_of_one_short_record_is_one_block) {
    create_record_file(files, "S.DAT", 0, 1);
    write_items(files, 1, next_record, {"AB", decimal(7)});
    close_record_file(files, 1);
    EXPECT_EQ(bytes_of("S.DAT"), "\"AB\",7\r\n" + eofs(120));
}

TEST_F(record_file_test, sequential_rewrite_over_a_longer_file_keeps_its_length) {
    put_file("S.DAT", std::string(300, 'z'));
    open_record_file(files, "S.DAT", 0, 1);
    write_items(files, 1, next_record, {decimal(1), decimal(2)});
    close_record_file(files, 1);
    EXPECT_EQ(bytes_of("S.DAT"), "1,2\r\n" + eofs(123) + std::string(172, 'z'));

    decimal a, b;
    open_record_file(files, "S.DAT", 0, 1);
    read_items(files, 1, next_record, {&a, &b});
    EXPECT_EQ(code_of([&] { read_items(files, 1, next_record, {&a}); }), "EF");
    close_record_file(files, 1);
    EXPECT_EQ(a, decimal(1));
    EXPECT_EQ(b, decimal(2));
}

TEST_F(record_file_test, a_number_item_reads_the_same_wherever_it_lies_in_the_blocks) {
    struct example {
        std::string text;
        std::string value;
    };
    const std::vector<example> examples = {
        {"1234.5", "1234.5"},
        {"-0.25", "-0.25"},
        {"12 34", "1234"},
        {"5    ", "5"},
        {"  6", "6"},
        {"1E5", "100000"},
        {"12\n3", "123"},
        {"7" + std::string(59, '0'), "7E49"},
        {std::string(50, '1') + " ", "1.11111111111E49"},
    };
    // A string item of every length in front moves the number across the
    // first block boundary at each of its bytes; the item after it stays in step.
    for (const example& e : examples) {
        for (std::size_t in_front = 100; in_front <= 130; ++in_front) {
            put_file("N.DAT", "\"" + std::string(in_front, 'x') + "\"," + e.text + ",7\r\n" + eofs(3));
            open_record_file(files, "N.DAT", 0, 1);
            std::string front;
            decimal value(99);
            decimal after;
            read_items(files, 1, next_record, {&front, &value, &after});
            close_record_file(files, 1);
            EXPECT_EQ(value.file_form(), e.value) << e.text << " after " << in_front;
            EXPECT_EQ(after, decimal(7)) << e.text << " after " << in_front;
        }
    }
    // In a fixed-length record the blanks up to its CR pad the last item.
    for (int record = 1; record <= 12; ++record) {
        const std::string text = "1.5,-2" + spaces(15) + "\r\n";
        std::string bytes;
        for (int r = 1; r <= 12; ++r) bytes += text;
        put_file("F.DAT", bytes);
        open_record_file(files, "F.DAT", 23, 1);
        decimal x;
        decimal y;
        read_items(files, 1, record, {&x, &y});
        close_record_file(files, 1);
        EXPECT_EQ(x, decimal::parse("1.5")) << record;
        EXPECT_EQ(y, decimal(-2)) << record;
    }
}

TEST_F(record_file_test, sequential_items_run_across_lines_and_skip_every_lf) {
    put_file("S.DAT", "\"ONE\",TWO\r\nTH\nREE\r\n\n\"FOUR\"junk,5\r\n" + eofs(3));
    open_record_file(files, "S.DAT", 0, 1);
    std::string one, two, three, four;
    decimal five;
    read_items(files, 1, next_record, {&one, &two});
    read_items(files, 1, next_record, {&three, &four, &five});
    close_record_file(files, 1);
    EXPECT_EQ(one, "ONE");
    EXPECT_EQ(two, "TWO");
    EXPECT_EQ(three, "THREE");
    EXPECT_EQ(four, "FOUR");
    EXPECT_EQ(five, decimal(5));
}

TEST_F(record_file_test, reading_past_the_last_record_meets_the_end_of_the_file) {
    create_record_file(files, "D:F.DAT", 22, 1);
    write_items(files, 1, 1, {decimal(1), decimal(2)});
    close_record_file(files, 1);
    decimal x, y;
    open_record_file(files, "D:F.DAT", 22, 1);
    read_items(files, 1, 1, {&x, &y});
    EXPECT_EQ(code_of([&] { read_items(files, 1, 2, {&x}); }), "EF");
    EXPECT_EQ(code_of([&] { read_items(files, 1, 1000000000000LL, {&x}); }), "EF");

    // With a handler the end of the file goes to the handler and the file stays open.
    set_end_of_file_handler(files, 1);
    EXPECT_THROW(read_items(files, 1, 2, {&x}), end_of_file_reached);
    EXPECT_TRUE(files.slots[1].open);
    close_record_file(files, 1);
    EXPECT_FALSE(files.slots[1].end_of_file_handler);
}

TEST_F(record_file_test, missing_file_goes_to_the_end_of_file_handler_when_one_is_set) {
    set_end_of_file_handler(files, 3);
    try {
        open_record_file(files, "ASSIGN.SYS", 0, 3);
        FAIL() << "opened a missing file";
    } catch (const end_of_file_reached& reached) {
        EXPECT_EQ(reached.file_number, 3);
    }
    EXPECT_FALSE(files.slots[3].open);
    EXPECT_FALSE(files.slots[3].end_of_file_handler);
    EXPECT_EQ(code_of([&] { open_record_file(files, "ASSIGN.SYS", 0, 3); }), "OE");
}

TEST_F(record_file_test, fixed_reads_stop_at_the_record_end_and_ask_for_more_items_fails) {
    // A record without CR or LF: the item ends with the record.
    put_file("d/R.DAT", std::string(10, 'A') + std::string(10, 'B'));
    open_record_file(files, "D:R.DAT", 10, 1);
    std::string first, second;
    read_items(files, 1, 1, {&first});
    EXPECT_EQ(first, std::string(10, 'A'));
    EXPECT_EQ(code_of([&] { read_items(files, 1, 2, {&first, &second}); }), "RE");
    EXPECT_EQ(first, std::string(10, 'B'));
    close_record_file(files, 1);

    // A CR ends the item; the LF left behind ends the record.
    put_file("d/R.DAT", "\"A\"" + spaces(5) + "\r\n" + eofs(118));
    open_record_file(files, "D:R.DAT", 10, 1);
    EXPECT_EQ(code_of([&] { read_items(files, 1, 1, {&first, &second}); }), "RE");
    close_record_file(files, 1);
}

TEST_F(record_file_test, a_long_item_keeps_its_first_255_bytes_and_later_items_stay_in_step) {
    struct example {
        std::string bytes;
        std::string first;   // what the string item keeps
        std::string second;  // the item after it
    };
    const std::vector<example> examples = {
        {std::string(600, 'x') + "\r\ny\r\n" + eofs(1), std::string(255, 'x'), "y"},
        {std::string(256, 'x') + ",y\r\n" + eofs(1), std::string(255, 'x'), "y"},
        {std::string(255, 'x') + ",y\r\n" + eofs(1), std::string(255, 'x'), "y"},
        {"\"" + std::string(300, 'q') + "\",\"y\"\r\n" + eofs(1), std::string(255, 'q'), "y"},
        {"\"" + std::string(300, 'q') + "\"" + std::string(300, ' ') + ",y\r\n" + eofs(1), std::string(255, 'q'), "y"},
        {std::string(300, 'x') + "\n" + std::string(300, 'z') + ",y\r\n" + eofs(1), std::string(255, 'x'), "y"},
    };
    for (const example& e : examples) {
        put_file("L.DAT", e.bytes);
        open_record_file(files, "L.DAT", 0, 1);
        std::string a, b;
        read_items(files, 1, next_record, {&a, &b});
        close_record_file(files, 1);
        EXPECT_EQ(a, e.first) << e.bytes.size();
        EXPECT_EQ(b, e.second) << e.bytes.size();
    }

    // An item that runs into the end of the file is cut off by it.
    put_file("L.DAT", std::string(600, 'x'));
    open_record_file(files, "L.DAT", 0, 1);
    std::string a;
    EXPECT_EQ(code_of([&] { read_items(files, 1, next_record, {&a}); }), "EF");
    EXPECT_EQ(a, std::string(255, 'x'));
    close_record_file(files, 1);

    // In a fixed-length file the record end still ends the item.
    put_file("F.DAT", std::string(298, 'x') + "\r\n" + "\"y\"" + spaces(295) + "\r\n");
    open_record_file(files, "F.DAT", 300, 1);
    read_items(files, 1, 1, {&a});
    EXPECT_EQ(a, std::string(255, 'x'));
    read_items(files, 1, 2, {&a});
    EXPECT_EQ(a, "y");
    close_record_file(files, 1);
}

TEST_F(record_file_test, a_sequential_rewrite_filling_its_last_block_still_marks_its_end) {
    struct example {
        std::size_t text_length;  // item text before CR LF
        std::string old_file;
        std::string expected;
    };
    const std::string old(384, '7');
    const std::string full(126, 'n');  // with CR LF exactly one block
    const std::string two(254, 'n');   // exactly two blocks
    const std::vector<example> examples = {
        // The old text after a full block is covered by end-of-file bytes.
        {126, old, "\"" + full.substr(2) + "\"\r\n" + eofs(128) + std::string(128, '7')},
        {254, old, "\"" + two.substr(2) + "\"\r\n" + eofs(128)},
        // Nothing after it: the file keeps its length and gains no block.
        {126, std::string(128, '7'), "\"" + full.substr(2) + "\"\r\n"},
        // A text ending inside a block is marked as before.
        {100, old, "\"" + std::string(98, 'n') + "\"\r\n" + eofs(26) + std::string(256, '7')},
    };
    for (const example& e : examples) {
        put_file("S.DAT", e.old_file);
        open_record_file(files, "S.DAT", 0, 1);
        write_items(files, 1, next_record, {std::string(e.text_length - 2, 'n')});
        close_record_file(files, 1);
        EXPECT_EQ(bytes_of("S.DAT"), e.expected) << e.text_length << "/" << e.old_file.size();

        // Reading it back finds the new text and then the end of the file.
        open_record_file(files, "S.DAT", 0, 1);
        std::string text;
        read_items(files, 1, next_record, {&text});
        EXPECT_EQ(text, std::string(e.text_length - 2, 'n'));
        EXPECT_EQ(code_of([&] { read_items(files, 1, next_record, {&text}); }), "EF");
        close_record_file(files, 1);
    }
    // A created file that fills its block exactly ends with it.
    create_record_file(files, "N.DAT", 0, 1);
    write_items(files, 1, next_record, {std::string(124, 'n')});
    close_record_file(files, 1);
    EXPECT_EQ(bytes_of("N.DAT"), "\"" + std::string(124, 'n') + "\"\r\n");
}

TEST_F(record_file_test, buffered_bytes_are_not_written_when_the_program_stops_on_an_error) {
    {
        posix_disk other;
        record_files abandoned(other, drives_of(dir));
        create_record_file(abandoned, "D:B.DAT", 22, 1);
        write_items(abandoned, 1, 1, {decimal(1), decimal(2)});
    }
    EXPECT_TRUE(exists("d/B.DAT"));
    EXPECT_EQ(bytes_of("d/B.DAT"), "");
}

TEST_F(record_file_test, every_error_code_has_its_trigger) {
    put_file("d/F.DAT", "1,2" + spaces(17) + "\r\n" + eofs(106));
    decimal x;
    std::string s;
    struct example {
        const char* code;
        std::function<void()> call;
    };
    const std::vector<example> examples = {
        {"EF",
         [&] {
             open_record_file(files, "D:F.DAT", 22, 1);
             read_items(files, 1, 2, {&x});
         }},
        {"OE", [&] { open_record_file(files, "D:NONE.DAT", 22, 1); }},
        {"ER",
         [&] {
             open_record_file(files, "D:F.DAT", 22, 1);
             write_items(files, 1, 1, {std::string(19, 'x')});
         }},
        {"RE",
         [&] {
             open_record_file(files, "D:F.DAT", 22, 1);
             read_items(files, 1, 1, {&x, &x, &x});
         }},
        {"IR",
         [&] {
             open_record_file(files, "D:F.DAT", 22, 1);
             read_items(files, 1, 0, {&x});
         }},
        {"RU",
         [&] {
             open_record_file(files, "D:F.DAT", 0, 1);
             write_items(files, 1, 1, {decimal(1)});
         }},
        {"FU", [&] { read_items(files, 5, next_record, {&s}); }},
        {"DF",
         [&] {
             open_record_file(files, "D:F.DAT", 22, 1);
             create_record_file(files, "D:G.DAT", 22, 1);
         }},
        {"NF", [&] { open_record_file(files, "D:F.DAT", 22, 21); }},
        {"CU", [&] { close_record_file(files, 4); }},
        {"CE",
         [&] {
             open_record_file(files, "D:F.DAT", 22, 1);
             disk_.fail_at(faulty_disk::call::close, 1, faulty_disk::fault::io_error);
             close_record_file(files, 1);
         }},
        {"ME",
         [&] {
             disk_.fail_at(faulty_disk::call::create, 1, faulty_disk::fault::no_room);
             create_record_file(files, "D:G.DAT", 22, 1);
         }},
        {"DW",
         [&] {
             open_record_file(files, "D:F.DAT", 22, 1);
             write_items(files, 1, 1, {decimal(3)});
             disk_.fail_at(faulty_disk::call::write_block, 1, faulty_disk::fault::disk_full);
             close_record_file(files, 1);
         }},
        {"IO",
         [&] {
             open_record_file(files, "D:F.DAT", 22, 1);
             disk_.fail_at(faulty_disk::call::read_block, 1, faulty_disk::fault::io_error);
             read_items(files, 1, 1, {&x});
         }},
        {"IF", [&] { open_record_file(files, "D:F?.DAT", 22, 1); }},
    };
    for (const example& e : examples) {
        EXPECT_EQ(code_of(e.call), e.code);
        disk_.heal();
        close_all(files);
        EXPECT_FALSE(files.slots[1].open) << e.code;
    }
    EXPECT_EQ(bytes_of("d/F.DAT"), "1,2" + spaces(17) + "\r\n" + eofs(106));
}

TEST_F(record_file_test, failures_carry_a_record_file_location) {
    try {
        open_record_file(files, "D:NONE.DAT", 0, 1);
        FAIL();
    } catch (const failure& error) {
        EXPECT_EQ(error.location() & 0xFF00, 0x0300);
    }
}

TEST_F(record_file_test, file_size_counts_blocks_rounded_up_to_kilobytes) {
    struct example {
        const char* name;
        std::size_t bytes;
        long long kb;
    };
    for (const example& e :
         {example{"EMPTY", 0, 0}, example{"ONE", 1, 1}, example{"FULL", 1024, 1}, example{"MORE", 1025, 2},
          example{"B1016", 130048, 127}, example{"B1017", 130049, 128}, example{"C1017", 130176, 128}}) {
        put_file(std::string("d/") + e.name, std::string(e.bytes, 'x'));
        EXPECT_EQ(file_size_kb(files, std::string("D:") + e.name), e.kb) << e.name;
    }
    EXPECT_EQ(file_size_kb(files, "D:MISSING"), 0);
}

TEST_F(record_file_test, wildcard_sizes_add_up_every_matching_file_in_whole_blocks) {
    put_file("d/A1.GEO", std::string(1, 'x'));             // 1 block
    put_file("d/a2.geo", std::string(129, 'x'));           // 2 blocks, lower case as copied from DOS
    put_file("d/B.GEO", std::string(640, 'x'));            // 5 blocks
    put_file("d/A3.REC", std::string(1024, 'x'));          // 8 blocks
    put_file("d/LONGERNAME.GEO", std::string(5000, 'x'));  // no DOS name: never seen
    struct example {
        const char* pattern;
        long long kb;
    };
    for (const example& e : {example{"D:*.GEO", 1}, example{"D:A?.*", 2}, example{"D:*.*", 2}, example{"D:A*.GEO", 1},
                             example{"D:?.GEO", 1}, example{"D:C*.*", 0}}) {
        EXPECT_EQ(file_size_kb(files, e.pattern), e.kb) << e.pattern;
    }
    // 8 blocks give 1; 8 + 1 + 2 + 5 = 16 blocks give 2; 17 give 3.
    put_file("d/A4.REC", std::string(1, 'x'));
    EXPECT_EQ(file_size_kb(files, "D:*.*"), 3);
}

TEST_F(record_file_test, size_of_a_file_of_several_gigabytes_is_exact) {
    const std::string path = (dir.path / "d" / "HUGE.INF").string();
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 5LL * 1024 * 1024 * 1024 + 1), 0);  // sparse
    ::close(fd);
    EXPECT_EQ(file_size_kb(files, "D:HUGE.INF"), 5LL * 1024 * 1024 + 1);

    // A record beyond 4 gigabytes is placed at its exact offset.
    open_record_file(files, "D:HUGE.INF", 27, 1);
    const long long record = 200'000'000;  // offset 5,399,999,973
    write_items(files, 1, record, {decimal(42)});
    decimal value;
    read_items(files, 1, record, {&value});
    close_record_file(files, 1);
    EXPECT_EQ(value, decimal(42));
    char buffer[27] = {};
    const int in = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::pread(in, buffer, 27, (record - 1) * 27LL), 27);
    ::close(in);
    EXPECT_EQ(std::string(buffer, 27), "42" + spaces(23) + "\r\n");
}

// Fixed-length records as whole-block writes leave them. The blocks a read
// or hold_records brings in take the writes inside them and go back whole;
// records written one after another, or over one another, elsewhere wait,
// and go as writes of the blocks they lie in (their bytes past the end of the
// file as it then is end-of-file bytes, their other bytes as they were) after
// those blocks, at the close or when the writing moves elsewhere; a read or
// hold elsewhere, or a write partly in the blocks brought in, writes
// everything first and lets those blocks go. The layer's file must hold
// these bytes after every close, whatever the order of the writes, reads and
// holds before it.
class whole_block_model {
public:
    explicit whole_block_model(std::string bytes) : disk_(std::move(bytes)) {}

    void write(std::uint64_t from, const std::string& bytes) {
        const std::uint64_t to = from + bytes.size();
        if (loaded_ && from >= begin() && to <= end()) {
            buffer_.replace(static_cast<std::size_t>(from - begin()), bytes.size(), bytes);
            dirty_ = true;
            return;
        }
        if (loaded_ && from < end() && to > begin()) {
            flush();
            loaded_ = false;
        }
        const bool joins =
            !waiting_.empty() && ((from == waiting_to_ && to - waiting_from_ <= std::uint64_t{1} << 20) ||
                                  (from >= waiting_from_ && to <= waiting_to_));
        if (!joins) {
            write_waiting();
            waiting_from_ = from;
            waiting_to_ = to;
        }
        waiting_to_ = std::max(waiting_to_, to);
        waiting_.emplace_back(from, bytes);
    }
    void load(std::uint64_t from, std::uint64_t to) {
        const std::uint64_t first = from / block_size * block_size;
        const std::uint64_t last = block_end(to);
        if (loaded_ && first >= begin() && last <= end()) return;
        flush();
        first_ = first;
        buffer_ = blocks(first, last);
        loaded_ = true;
    }
    void close() {
        flush();
        loaded_ = false;
    }
    const std::string& disk() const { return disk_; }

private:
    static std::uint64_t block_end(std::uint64_t at) { return (at + block_size - 1) / block_size * block_size; }
    std::uint64_t begin() const { return first_; }
    std::uint64_t end() const { return first_ + buffer_.size(); }
    // The blocks from..to as the disk holds them, end-of-file bytes past its end.
    std::string blocks(std::uint64_t from, std::uint64_t to) const {
        const auto at = static_cast<std::size_t>(from);
        std::string bytes = at < disk_.size() ? disk_.substr(at, static_cast<std::size_t>(to - from)) : "";
        bytes.resize(static_cast<std::size_t>(to - from), '\x1A');
        return bytes;
    }
    void put(std::uint64_t from, const std::string& bytes) {
        const auto at = static_cast<std::size_t>(from);
        if (disk_.size() < at + bytes.size()) disk_.resize(at + bytes.size(), '\0');
        disk_.replace(at, bytes.size(), bytes);
    }
    void flush() {
        if (dirty_) put(first_, buffer_);
        dirty_ = false;
        write_waiting();
    }
    void write_waiting() {
        for (const auto& [from, bytes] : waiting_) {
            const std::uint64_t first = from / block_size * block_size;
            std::string around = blocks(first, block_end(from + bytes.size()));
            around.replace(static_cast<std::size_t>(from - first), bytes.size(), bytes);
            put(first, around);
        }
        waiting_.clear();
    }

    std::string disk_;
    std::string buffer_;
    std::uint64_t first_ = 0;
    bool loaded_ = false;
    bool dirty_ = false;
    std::vector<std::pair<std::uint64_t, std::string>> waiting_;
    std::uint64_t waiting_from_ = 0;
    std::uint64_t waiting_to_ = 0;
};

// Seeded runs of writes (one by one and as number pairs), reads and holds on
// one file number, against the whole-block model: a short file of any
// length, records written out of order, over and beside one another, inside
// and across a held run, read back before the close; every record read gives
// what was last written to it, and the file after each close holds the
// model's bytes.
TEST_F(record_file_test, fixed_records_land_as_whole_block_writes_would_leave_them) {
    std::uint32_t state = 12345;
    const auto next = [&](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    const int lengths[] = {22, 70, 128, 200, 300};
    for (int run = 0; run < 300; ++run) {
        const int length = lengths[next(5)];
        const auto record_bytes = [&](int x, int y) {
            std::string text = decimal(x).file_form() + "," + decimal(y).file_form();
            text.resize(static_cast<std::size_t>(length) - 2, ' ');
            return text + "\r\n";
        };
        std::string start(next(3) == 0 ? 0 : next(700), '#');
        for (char& c : start) c = static_cast<char>('a' + next(26));
        put_file("d/M.DAT", start);
        whole_block_model model(start);
        std::map<long long, std::pair<int, int>> written;
        open_record_file_to_write(files, "D:M.DAT", length, 1);
        const std::string label = "run " + std::to_string(run);
        for (int step = 0; step < 40; ++step) {
            const long long record = 1 + next(30);
            const auto offset = static_cast<std::uint64_t>(record - 1) * static_cast<std::uint64_t>(length);
            switch (next(6)) {
            case 0: {
                const int x = static_cast<int>(next(200000)) - 100000;
                const int y = static_cast<int>(next(1000));
                write_items(files, 1, record, {decimal(x), decimal(y)});
                model.write(offset, record_bytes(x, y));
                written[record] = {x, y};
                break;
            }
            case 1: {
                const std::size_t count = 1 + next(8);
                std::vector<decimal> xs, ys;
                for (std::size_t i = 0; i < count; ++i) {
                    const auto n = record + static_cast<long long>(i);
                    const int x = static_cast<int>(next(2000)) - 1000;
                    const int y = static_cast<int>(next(100));
                    xs.emplace_back(x);
                    ys.emplace_back(y);
                    model.write(offset + i * static_cast<std::uint64_t>(length), record_bytes(x, y));
                    written[n] = {x, y};
                }
                write_number_pairs(files, 1, record, xs, ys);
                break;
            }
            case 2: {
                const auto count = static_cast<long long>(1 + next(10));
                hold_records(files, 1, record, count);
                model.load(offset, offset + static_cast<std::uint64_t>(count * length));
                break;
            }
            case 3: {
                const auto known = written.find(record);
                if (known == written.end()) break;
                decimal x, y;
                read_items(files, 1, record, {&x, &y});
                model.load(offset, offset + static_cast<std::uint64_t>(length));
                EXPECT_EQ(x, decimal(known->second.first)) << label << " record " << record;
                EXPECT_EQ(y, decimal(known->second.second)) << label << " record " << record;
                break;
            }
            case 4: {
                std::array<decimal, 3> xs{}, ys{};
                if (!written.contains(record) || !written.contains(record + 1) || !written.contains(record + 2)) break;
                read_number_pairs(files, 1, record, xs, ys);
                for (std::uint64_t i = 0; i < 3; ++i)
                    model.load(offset + i * static_cast<std::uint64_t>(length),
                               offset + (i + 1) * static_cast<std::uint64_t>(length));
                for (std::size_t i = 0; i < 3; ++i) {
                    const auto& pair = written[record + static_cast<long long>(i)];
                    EXPECT_EQ(xs[i], decimal(pair.first)) << label << " record " << record + static_cast<long long>(i);
                    EXPECT_EQ(ys[i], decimal(pair.second)) << label;
                }
                break;
            }
            default:
                close_record_file(files, 1);
                model.close();
                ASSERT_EQ(bytes_of("d/M.DAT"), model.disk()) << label << " step " << step;
                if (next(2) == 0) open_record_file(files, "D:M.DAT", length, 1);
                else open_record_file_to_write(files, "D:M.DAT", length, 1);
                break;
            }
        }
        close_record_file(files, 1);
        model.close();
        ASSERT_EQ(bytes_of("d/M.DAT"), model.disk()) << label;
    }
}

// Number pairs up to and past the last record number: the records lie
// beyond any file, the reads meet its end and the writes are refused by the
// disk, as each record alone would be.
TEST_F(record_file_test, number_pairs_at_the_last_record_numbers_fail_as_their_records_do) {
    constexpr long long last = std::numeric_limits<long long>::max();
    put_file("d/P.DAT", "1,2" + spaces(17) + "\r\n" + eofs(106));
    for (const long long first : {last - 1, last}) {
        std::array<decimal, 200> x{}, y{};
        open_record_file(files, "D:P.DAT", 22, 1);
        EXPECT_EQ(code_of([&] { read_number_pairs(files, 1, first, x, y); }), "EF") << first;
        close_all(files);
        open_record_file(files, "D:P.DAT", 22, 1);
        const std::string code = code_of([&] {
            write_number_pairs(files, 1, first, x, y);
            close_record_file(files, 1);
        });
        EXPECT_EQ(code, "DW") << first;
        close_after_failure(files, 1);
        EXPECT_EQ(bytes_of("d/P.DAT"), "1,2" + spaces(17) + "\r\n" + eofs(106)) << first;
    }
}

// A pass keeps its files open between their records and changes nothing
// that shows: seeded mixes of opens, writes, reads and closes of one short
// file on two file numbers at once, some opens making the file anew, leave
// the same bytes and read the same values inside a pass as outside one.
TEST_F(record_file_test, a_pass_over_one_file_on_two_file_numbers_leaves_the_bytes_of_opening_per_record) {
    const auto play = [&](std::uint32_t seed, bool in_pass) {
        std::uint32_t state = seed;
        const auto next = [&](std::uint32_t below) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % below;
        };
        put_file("d/T.DAT", std::string(150, '#'));
        std::string seen;
        std::optional<record_pass> pass;
        if (in_pass) pass.emplace(files);
        for (int step = 0; step < 60; ++step) {
            const int number = 1 + static_cast<int>(next(2));
            const long long record = 1 + next(20);
            file_slot& slot = files.slots[static_cast<std::size_t>(number)];
            switch (next(5)) {
            case 0:
                if (slot.open) close_record_file(files, number);
                else if (next(4) == 0) create_record_file(files, "D:T.DAT", 22, number);
                else open_record_file_to_write(files, "D:T.DAT", 22, number);
                break;
            case 1:
            case 2:
                if (slot.open)
                    write_items(files, number, record, {decimal(static_cast<int>(next(1000))), decimal(step)});
                break;
            default: {
                if (!slot.open) break;
                decimal x, y;
                seen += code_of([&] {
                            read_items(files, number, record, {&x, &y});
                        }) +
                        x.file_form() + "," + y.file_form() + ";";
            }
            }
        }
        close_all(files);
        if (pass) pass->finish();
        return seen + bytes_of("d/T.DAT");
    };
    for (std::uint32_t seed = 1; seed <= 100; ++seed) ASSERT_EQ(play(seed, true), play(seed, false)) << "seed " << seed;
}

// Inside a pass, a file whose bytes failed to reach the disk at its close
// is not kept: its handle is closed, the next open opens the file again and
// its writes land, as opening per record would have it.
TEST_F(record_file_test, inside_a_pass_a_file_whose_flush_failed_is_opened_again) {
    put_file("d/T.DAT", std::string(128, '\x1a'));
    record_pass pass(files);
    open_record_file_to_write(files, "D:T.DAT", 22, 1);
    write_items(files, 1, 1, {decimal(1), decimal(2)});
    disk_.fail_at(faulty_disk::call::write_block, 1, faulty_disk::fault::io_error);
    EXPECT_EQ(code_of([&] { close_record_file(files, 1); }), "DW");
    const int opens = disk_.calls(faulty_disk::call::open);
    const int closes = disk_.calls(faulty_disk::call::close);
    EXPECT_EQ(closes, 1);  // the failed handle went
    open_record_file_to_write(files, "D:T.DAT", 22, 1);
    EXPECT_EQ(disk_.calls(faulty_disk::call::open), opens + 1);
    write_items(files, 1, 1, {decimal(3), decimal(4)});
    close_record_file(files, 1);
    pass.finish();
    EXPECT_EQ(bytes_of("d/T.DAT").substr(0, 22), "3,4" + spaces(17) + "\r\n");
}

}  // namespace
}  // namespace kestran::testing

namespace kestran::testing {
namespace {

using call = faulty_disk::call;

// A pass reads a file in one transfer and its records from memory; a write
// in the pass goes to the disk in one transfer and is read back on another
// file number from memory; a file longer than the bound is read in windows
// of that many bytes.
TEST_F(record_file_test, a_pass_reads_each_file_once_and_a_longer_one_in_windows_of_the_bound) {
    const auto record = [](long long k) {
        const std::string text = std::to_string(k) + "," + std::to_string(2 * k);
        return text + std::string(126 - text.size(), ' ') + "\r\n";
    };
    std::string small;
    for (long long k = 1; k <= 40; ++k) small += record(k);
    put_file("d/S.DAT", small);
    const auto reads = [&] { return disk_.transfers(call::read_block); };
    const auto writes = [&] { return disk_.transfers(call::write_block); };
    {
        record_pass pass(files);
        const int before = reads();
        decimal x, y;
        open_record_file(files, "D:S.DAT", 128, 1);
        open_record_file(files, "D:S.DAT", 128, 2);
        for (long long k = 40; k >= 1; --k) {
            read_items(files, 1, k, {&x, &y});
            EXPECT_EQ(y, decimal(2 * static_cast<int>(k)));
        }
        const int written = writes();
        write_items(files, 1, 7, {decimal(70), decimal(77)});
        close_record_file(files, 1);
        EXPECT_EQ(writes() - written, 1);
        read_items(files, 2, 7, {&x, &y});
        EXPECT_EQ(x, decimal(70));
        EXPECT_EQ(y, decimal(77));
        close_record_file(files, 2);
        EXPECT_EQ(reads() - before, 2) << "one per file number's first read";
        pass.finish();
    }

    const long long count = static_cast<long long>(image_bound / 128) + 8;
    std::string large;
    large.reserve(static_cast<std::size_t>(count) * 128);
    for (long long k = 1; k <= count; ++k) large += record(k);
    put_file("d/L.DAT", large);
    record_pass pass(files);
    const int before = reads();
    open_record_file(files, "D:L.DAT", 128, 1);
    decimal x, y;
    for (const long long k : {1LL, count / 2, count - 8, count}) {
        read_items(files, 1, k, {&x, &y});
        EXPECT_EQ(x, decimal::from_integer(k));
    }
    close_record_file(files, 1);
    pass.finish();
    EXPECT_EQ(reads() - before, 2);
}

}  // namespace
}  // namespace kestran::testing

/*
 * Exercises console output and line input on a headless console, reading back screen cells, the
 * cursor, printed bytes and bells. Text, numbers, zones and tabs go through one output path that
 * select_printer switches between screen and printer. Printer text is gathered into a line and
 * sent when the line ends, so printer faults surface there. Input tests queue keys first and then
 * call the prompt, since an empty queue ends the input.
 */
#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/primitives.h"
#include "core/error.h"
#include "support/headless.h"

using namespace kestran;

namespace {

// Keeps the padding blanks, so tests can check the spaces printed around numbers.
std::string row(const headless_console& h, int r, int width = 30) {
    return h.row_text(r).substr(0, static_cast<std::size_t>(width));
}

}  // namespace

// A number that is not negative gets a blank in its sign place and another after it, so "A", 5 and
// "B" give "A 5 B". The cursor is packed as row times 256 plus column counted from 0, while
// output_column counts from 1.
TEST(printed_output, string_number_string) {
    headless_console h;
    put_text(h.con, "A");
    put_number(h.con, decimal(5));
    print_line(h.con, "B");
    EXPECT_EQ(row(h, 0, 6), "A 5 B ");
    EXPECT_EQ(get_cursor(h.con), 1 * 256);
    EXPECT_EQ(output_column(h.con), 1);
}

TEST(printed_output, negative_and_last_numbers) {
    headless_console h;
    put_number(h.con, decimal(-3));
    // The trailing zero of 12.50 is dropped. The two blanks before 12.5 are the one that follows
    // -3 and the empty sign place.
    put_last_number(h.con, decimal::parse("12.50"));
    new_line(h.con);
    EXPECT_EQ(row(h, 0, 8), "-3  12.5");
    EXPECT_EQ(h.row_text(0)[8], ' ');
}

TEST(printed_output, zones_and_tabs) {
    headless_console h;
    put_text(h.con, "AB");
    put_zone(h.con);
    put_text(h.con, "C");
    EXPECT_EQ(h.row_text(0).substr(19, 1), "C");  // next zone: 1-based column 20
    new_line(h.con);
    put_text(h.con, std::string(19, 'x'));  // counter already on 20: no blanks
    put_zone(h.con);
    put_text(h.con, "Y");
    EXPECT_EQ(h.row_text(1)[19], 'Y');
    new_line(h.con);
    put_text(h.con, "POLYGONS  :");
    put_tab(h.con, 30);
    put_text(h.con, "T");
    EXPECT_EQ(h.row_text(2)[29], 'T');
    new_line(h.con);
    put_text(h.con, std::string(35, 'z'));
    put_tab(h.con, 30);  // already past: line end, then 29 blanks
    put_text(h.con, "U");
    // The 35 characters filled row 3 past column 30, so the tab went on to row 4. The 29 blanks,
    // the U and 50 more blanks make up the 80 columns.
    EXPECT_EQ(h.row_text(4), std::string(29, ' ') + "U" + std::string(50, ' '));
}

TEST(printed_output, console_control_codes) {
    headless_console h;
    set_cursor(h.con, 3, 0);
    write_attr(h.con, "....", 0x17);
    set_cursor(h.con, 3, 0);
    // Backspace lets c overwrite b, the bell takes no cell, and the tab is stored as a character
    // instead of moving the cursor. X follows it, and the carriage return lets Z overwrite a.
    console_write(h.con, "ab\bc\a\tX\rZ");
    EXPECT_EQ(h.row_text(3).substr(0, 4), "Zc\tX");
    EXPECT_EQ(h.attribute(3, 1), 0x17);  // written characters keep the cell's attribute
    EXPECT_EQ(h.keys.bells, 1);
}

TEST(printed_output, line_feed_on_last_row_scrolls_up) {
    headless_console h;
    set_cursor(h.con, 0, 0);
    write_attr(h.con, "TOP", 0x07);
    set_cursor(h.con, 1, 0);
    write_attr(h.con, "SECOND", 0x07);
    set_cursor(h.con, 24, 0);
    console_write(h.con, "LAST\r\n");
    EXPECT_EQ(h.row_text(0).substr(0, 6), "SECOND");
    EXPECT_EQ(h.row_text(23).substr(0, 4), "LAST");
    EXPECT_EQ(h.row_text(24), std::string(80, ' '));
    EXPECT_EQ(get_cursor(h.con), 24 * 256);
}

TEST(printed_output, printer_gets_bytes_and_switching_ends_part_line) {
    headless_console h;
    put_text(h.con, "screen");
    // The switch moves the cursor to the start of row 1, so later screen output does not continue
    // the half-written line.
    select_printer(h.con, true);  // ends the partly written screen line
    EXPECT_EQ(get_cursor(h.con), 1 * 256);
    put_text(h.con, "HEAD");
    put_zone(h.con);
    put_number(h.con, decimal(7));
    select_printer(h.con, false);  // ends the printer line
    print_line(h.con, "\x0C");
    // HEAD and 15 blanks fill 19 columns, which puts the number at column 20, the same zone stop
    // as on the screen. The line end comes from switching back.
    EXPECT_EQ(h.printed.bytes(), "HEAD" + std::string(15, ' ') + " 7 \r\n");
    // On the screen a form feed is stored as a character and clears nothing.
    EXPECT_EQ(h.row_text(1)[0], '\x0C');
}

// A list device that takes a given number of writes and then fails.
struct breaking_printer : printer_port {
    // The number of writes that succeed before the device breaks. Once used up, every later write
    // fails too; with 0 even the first one does.
    int writes_left = 0;
    void write(std::string_view) override {
        if (writes_left-- <= 0) fail(codes::printer_fault, 0x0291);
    }
};

TEST(printed_output, output_returns_to_the_screen_when_the_printer_fails_mid_line) {
    headless_console h;
    breaking_printer printer;
    printer.writes_left = 0;  // the line goes out whole at its end: that write fails
    h.con.printer = &printer;
    select_printer(h.con, true);
    put_text(h.con, "HEAD");
    // put_text merely stored HEAD, so the fault appears when switching back ends the line. The
    // switch must still take effect although it throws, or later messages would go to the broken
    // printer.
    EXPECT_THROW(select_printer(h.con, false), failure);  // the line end fails
    EXPECT_FALSE(h.con.printer_selected);
    print_line(h.con, "BACK");
    EXPECT_EQ(row(h, 0, 5), "BACK ");
    EXPECT_NO_THROW(select_printer(h.con, false));
    select_printer(h.con, true);
    EXPECT_EQ(output_column(h.con), 1);  // the broken line is not continued
}

TEST(printed_output, each_printed_line_is_one_write_and_fails_on_its_own_line) {
    const auto print_rows = [](headless_console& h) {
        select_printer(h.con, true);
        for (int k = 1; k <= 3; ++k) {
            put_text(h.con, "AREA ");
            put_number(h.con, decimal(k));
            // One format serves both values in turn, so for k = 1 it prints "  1.0  10.0 ".
            put_using(h.con, "###.# ", {decimal(k), decimal(10 * k)});
            new_line(h.con);
        }
    };
    const std::string rows[] = {"AREA  1   1.0  10.0 \r\n", "AREA  2   2.0  20.0 \r\n", "AREA  3   3.0  30.0 \r\n"};
    {
        headless_console h;
        print_rows(h);
        // Four output calls build each row, but the printer sees one write per row.
        EXPECT_EQ(h.printed.writes, 3);
        EXPECT_EQ(h.printed.bytes(), rows[0] + rows[1] + rows[2]);
    }
    {
        // The second line's write fails: the failure comes at that line's
        // end, the first line is out whole, nothing of the second is.
        headless_console h;
        h.printed.failing_write = 2;
        select_printer(h.con, true);
        put_text(h.con, "AREA ");
        put_number(h.con, decimal(1));
        put_using(h.con, "###.# ", {decimal(1), decimal(10)});
        EXPECT_NO_THROW(new_line(h.con));
        put_text(h.con, "AREA ");
        put_number(h.con, decimal(2));
        // The failing line is still being gathered at this point, so nothing is thrown until its
        // line end.
        EXPECT_NO_THROW(put_using(h.con, "###.# ", {decimal(2), decimal(20)}));
        EXPECT_EQ(h.printed.writes, 1);
        try {
            new_line(h.con);
            ADD_FAILURE() << "the failed line was taken as printed";
        } catch (const failure& f) {
            EXPECT_EQ(f.code(), "PF");
        }
        EXPECT_EQ(h.printed.bytes(), rows[0]);
        // The broken line is gone: switching back needs no line end.
        EXPECT_EQ(output_column(h.con), 1);
        EXPECT_NO_THROW(select_printer(h.con, false));
        // The text of the failed line must be dropped, or it would be printed in front of the next
        // line.
        EXPECT_TRUE(h.con.printer_line.empty());
    }
}

TEST(printed_output, using_formats_go_to_the_device_in_use) {
    headless_console h;
    select_printer(h.con, true);
    put_using(h.con, "#######.## ", {decimal::parse("-12.5"), decimal(250)});
    new_line(h.con);
    EXPECT_EQ(h.printed.bytes(), "    -12.50     250.00 \r\n");
}

TEST(line_input, editing_keys_and_echo) {
    headless_console h;
    h.keys.type("ab\b");
    h.keys.press(scan::up);  // an extended key means nothing at a line prompt
    // Backspace has left "a", and c makes it "ac". Esc then wipes the whole entry, so just "xy" is
    // returned.
    h.keys.type("c\x1bxy\r");
    set_cursor(h.con, 2, 0);
    EXPECT_EQ(input_line(h.con, "NAME?"), "xy");
    EXPECT_EQ(h.row_text(2).substr(0, 10), "NAME? xy  ");
    EXPECT_EQ(get_cursor(h.con), 3 * 256);
    EXPECT_EQ(output_column(h.con), 1);
}

TEST(line_input, line_holds_at_most254_characters) {
    headless_console h;
    h.keys.type(std::string(260, 'q') + "\r");
    EXPECT_EQ(input_line(h.con, "?").size(), 254u);
    // The six characters beyond 254 are refused with a bell each, and Return is still accepted.
    EXPECT_EQ(h.keys.bells, 6);
}

TEST(line_input, break_and_end_of_input) {
    headless_console h;
    h.keys.type("12");
    h.keys.press_break();
    EXPECT_THROW(input_line(h.con, "?"), break_request);
    // The break discarded the "12" typed before it. This call therefore finds an empty queue and
    // reports the end of input instead of returning leftover text.
    EXPECT_THROW(input_line(h.con, "?"), input_ended);
    h.keys.press_break();
    EXPECT_EQ(read_key(h.con), 3);  // a single key has no break check
}

// Operator prompts must stay visible during a report and must not end up in its printed bytes.
TEST(line_input, prompt_goes_to_screen_while_printing) {
    headless_console h;
    select_printer(h.con, true);
    h.keys.type("\r");
    input_line(h.con, "PRESS RETURN TO CONTINUE");
    EXPECT_EQ(h.printed.bytes(), "");
    EXPECT_EQ(h.row_text(0).substr(0, 25), "PRESS RETURN TO CONTINUE ");
}

TEST(input_fields, splitting) {
    struct split_case {
        std::string line;
        int n;
        bool ok;
        std::vector<std::string> fields;
    };
    // The field count must match exactly. A line of blanks counts as one empty field, but an empty
    // line is refused even when one field is wanted. Quotes protect commas, a doubled quote stands
    // for one, and neither an unclosed quote nor text after a closing quote is accepted.
    const std::vector<split_case> cases = {
        {"5", 1, true, {"5"}},
        {"   5", 1, true, {"5"}},
        {"   ", 1, true, {""}},
        {"", 1, false, {}},
        {"1,5", 1, false, {}},
        {"1, 5", 2, true, {"1", "5"}},
        {"\"A,B\",C", 2, true, {"A,B", "C"}},
        {"\"SAY \"\"HI\"\"\"", 1, true, {"SAY \"HI\""}},
        {"\"OPEN", 1, false, {}},
        {"\"A\" x", 1, false, {}},
        {"a,", 2, true, {"a", ""}},
        {",", 2, true, {"", ""}},
    };
    for (const split_case& c : cases) {
        std::vector<std::string> fields;
        EXPECT_EQ(split_fields(c.line, c.n, fields), c.ok) << c.line;
        // Fields are compared for accepted lines only, so their content after a refusal is left
        // open.
        if (c.ok) {
            EXPECT_EQ(fields, c.fields) << c.line;
        }
    }
}

TEST(input_fields, bad_line_asks_again_without_prompt) {
    headless_console h;
    // Two entries are refused before 7 is taken: "1,5" holds two fields where one is wanted, and
    // the bare Return holds none. Row 2 stays blank because the prompt is not shown again.
    h.keys.type("1,5\r\r7\r");
    const auto fields = input_fields(h.con, "INPUT MINIMUM X VALUE >>>", 1);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0], "7");
    EXPECT_EQ(h.row_text(0).substr(0, 30), "INPUT MINIMUM X VALUE >>> 1,5 ");
    EXPECT_EQ(h.row_text(1).substr(0, 25), "improper input - reenter ");
    EXPECT_EQ(h.row_text(2).substr(0, 25), std::string(25, ' '));
    EXPECT_EQ(h.row_text(3).substr(0, 25), "improper input - reenter ");
    EXPECT_EQ(h.row_text(4).substr(0, 2), "7 ");
}

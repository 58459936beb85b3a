// The group dialogue (all, a list of up to ten, a range), its two BAD INPUT
// prompts and restarts, and the polygon data printout.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "display_fixture.h"
#include "graphics/area_group.h"

namespace kestran::testing {
namespace {

using kind = recording_driver::call::kind;

// Areas 1 to 5 stored, area 3 flagged as not digitised; the definition
// counts 4 loaded areas of 9 planned ones.
class group_dialogue : public display_test {
protected:
    group_dialogue() {
        def.loaded_count = 4;
        blank_status_file();
        store_area(1, "NORTH", {{"10", "10"}, {"30", "10"}, {"30", "30"}});
        store_area(2, "SOUTH", {{"-10", "5"}, {"12.5", "5"}, {"0", "-5.25"}});
        store_area(3, "EAST", {{"40", "0"}, {"50", "0"}, {"50", "10"}}, "0");
        store_area(4, "WEST", {{"60", "20"}, {"80", "20"}});
        store_area(5, "HILL", {{"1", "1"}, {"2", "2"}});
    }
    area_selection select(std::string_view keys) {
        hc.keys.type(keys);
        display_context c = context();
        return select_area_group(c);
    }
    void option(std::string_view mode, std::string_view keys) {
        hc.keys.type(keys);
        display_context c = context();
        area_group_option(c, mode);
    }
    std::string title_drawn() const {
        std::string out;
        for (const auto& c : rec.calls)
            if (c.what == kind::character && c.colour == 2) out += static_cast<char>(c.code);
        return out;
    }
    static void expect_selection(const area_selection& s, int first, int last, bool list_mode) {
        EXPECT_EQ(s.first, decimal(first));
        EXPECT_EQ(s.last, decimal(last));
        EXPECT_EQ(s.list_mode, list_mode);
    }
};

TEST_F(group_dialogue, lower_case_a_selects_the_loaded_areas_in_both_modes) {
    option("D", "a\r ");
    EXPECT_EQ(title_drawn(), "DISPLAYING POLYGONS GROUPS 1 TO 4");
    EXPECT_EQ(text_drawn().find('5'), std::string::npos);  // area 5 lies beyond the loaded count
    option("P", "a\r\r");
    EXPECT_NE(hc.printed.bytes().find("WEST"), std::string::npos);
    EXPECT_EQ(hc.printed.bytes().find("HILL"), std::string::npos);
    EXPECT_FALSE(hc.keys.keys_left());
}

TEST_F(group_dialogue, the_dialogue_screen) {
    const area_selection s = select("\r\r2,5\r");
    expect_selection(s, 2, 5, false);
    // The range answer clears the screen.
    EXPECT_EQ(trimmed(0), "");
    hc.keys.type("\r\r");
    display_context c = context();
    EXPECT_THROW(select_area_group(c), input_ended);
    const char* rows[] = {
        "DISPLAY POLYGONS IN GROUPS",
        "SPECIFY ALL OR CR FOR GROUP(A/CR)?",
        "YOU CAN SELECT UP TO TEN POLYGONS TO SHOW",
        "OR A STARTING AND ENDING NUMBER FOR ANY NUMBER",
        "OF POLYGONS",
        "",
        "WHEN PROMPTED, ENTER S FOR A START-END SEQUENCE",
        "OR L FOR A LIST OF POLYGONS",
        "ENTER S OR L",
        "ENTER THE STARTING # AND ENDING #",
    };
    for (int r = 0; r < 10; ++r) EXPECT_EQ(trimmed(r), rows[r]) << r;
    EXPECT_EQ(hc.row_text(4).substr(0, 12), "OF POLYGONS ");
    EXPECT_EQ(hc.row_text(8).substr(0, 14), "ENTER S OR L  ");
}

TEST_F(group_dialogue, list_asks_again_for_numbers_out_of_range) {
    const area_selection s = select("\rl\r0\r10\r4\r 1\r\r");
    expect_selection(s, 1, 2, true);
    EXPECT_EQ(editor.chosen_areas[1], "4");
    EXPECT_EQ(editor.chosen_areas[2], " 1");
    EXPECT_EQ(trimmed(9), "ENTER NO.  1  POLYGON NUMBER ? 0");
    EXPECT_EQ(trimmed(10), "ENTER NO.  1  POLYGON NUMBER ? 10");
    EXPECT_EQ(trimmed(11), "ENTER NO.  1  POLYGON NUMBER ? 4");
    EXPECT_EQ(trimmed(12), "ENTER NO.  2  POLYGON NUMBER ?  1");
    EXPECT_EQ(trimmed(13), "ENTER NO.  3  POLYGON NUMBER ?");
}

// A list entry may be a name: the one area it starts is taken by number;
// one that names none rings, says so, and is asked again.
TEST_F(group_dialogue, list_entries_found_by_name) {
    const area_selection s = select("\rl\rsouth\rH\rxyz\rw\r\r");
    expect_selection(s, 1, 3, true);
    EXPECT_EQ(editor.chosen_areas[1], "2");
    EXPECT_EQ(editor.chosen_areas[2], "5");
    EXPECT_EQ(editor.chosen_areas[3], "4");
    EXPECT_EQ(trimmed(9), "ENTER NO.  1  POLYGON NUMBER ? south");
    EXPECT_EQ(trimmed(10), "ENTER NO.  2  POLYGON NUMBER ? H");
    EXPECT_EQ(trimmed(11), "ENTER NO.  3  POLYGON NUMBER ? xyz");
    EXPECT_EQ(trimmed(12), "NO AREA NAMED xyz");
    EXPECT_EQ(trimmed(13), "ENTER NO.  3  POLYGON NUMBER ? w");
    EXPECT_EQ(hc.keys.bells, 1);
}

TEST_F(group_dialogue, list_ends_after_ten_entries) {
    const area_selection s = select("\rL\r1\r2\r3\r4\r5\r6\r7\r8\r9\r9\r");
    expect_selection(s, 1, 10, true);
    EXPECT_EQ(editor.chosen_areas[10], "9");
    EXPECT_FALSE(hc.keys.keys_left());
}

TEST_F(group_dialogue, empty_list_starts_again_from_the_title) {
    const area_selection s = select("\rL\r\rA\r");
    expect_selection(s, 1, 4, false);
    EXPECT_EQ(trimmed(0), "DISPLAY POLYGONS IN GROUPS");
    EXPECT_EQ(trimmed(1), "SPECIFY ALL OR CR FOR GROUP(A/CR)? A");
}

TEST_F(group_dialogue, bad_range_answers_show_their_prompt) {
    struct bad_case {
        const char* answer;
        const char* prompt;
    };
    const bad_case cases[] = {
        {"A,3", "BAD INPUT  -PRESS RETURN"},   {",3", "BAD INPUT  -PRESS RETURN"},
        {"3,", "BAD INPUT  -PRESS RETURN"},    {"+1,3", "BAD INPUT  -PRESS RETURN"},
        {"1,:", "BAD INPUT  -PRESS RETURN"},   {"0,3", "BAD INPUT   -PRESS RETURN"},
        {"1,10", "BAD INPUT   -PRESS RETURN"}, {"-2,3", "BAD INPUT   -PRESS RETURN"},
        {".5,3", "BAD INPUT   -PRESS RETURN"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.answer);
        hc.con.screen = video_screen{};
        hc.keys.type(std::string("\r\r") + c.answer + "\r");
        display_context ctx = context();
        EXPECT_THROW(select_area_group(ctx), input_ended);  // waiting at the prompt
        EXPECT_EQ(trimmed(10), c.prompt);
    }
}

// The prompt asks for Return and a bare Return is what it takes; the
// dialogue starts again.
TEST_F(group_dialogue, bad_range_then_an_answer_starts_again) {
    for (const char* bad : {"X,3", "0,3"}) {
        SCOPED_TRACE(bad);
        const area_selection s = select(std::string("\r\r") + bad + "\r\ra\r");
        expect_selection(s, 1, 4, false);
        EXPECT_EQ(trimmed(0), "DISPLAY POLYGONS IN GROUPS");
    }
}

TEST_F(group_dialogue, start_above_end_is_accepted) {
    const area_selection s = select("\rS\r5,3\r");
    expect_selection(s, 5, 3, false);
    option("P", "\r\r5,3\r\r");
    EXPECT_EQ(hc.printed.bytes(), "VALLEY TOWNS\r\n");
    EXPECT_EQ(trimmed(23), "PRESS RETURN TO PROCEED");
}

// Headings: one before the loop and one for every position, skipped ones
// included; each printed area ends with a form feed line. The whole printout
// is one print job, ended before the closing prompt.
TEST_F(group_dialogue, printout_bytes) {
    option("P", "\r\r1,4\r\r");
    const std::string heading = "VALLEY TOWNS\r\n";
    const std::string expected = heading + heading + "NORTH\r\n\r\n" +
                                 "<     1>        10.000          10.000  \r\n"
                                 "<     2>        30.000          10.000  \r\n"
                                 "<     3>        30.000          30.000  \r\n"
                                 "\f\r\n" +
                                 heading + "SOUTH\r\n\r\n" +
                                 "<     1>       -10.000           5.000  \r\n"
                                 "<     2>        12.500           5.000  \r\n"
                                 "<     3>         0.000          -5.250  \r\n"
                                 "\f\r\n" +
                                 heading +  // EAST: not digitised
                                 heading + "WEST\r\n\r\n" +
                                 "<     1>        60.000          20.000  \r\n"
                                 "<     2>        80.000          20.000  \r\n"
                                 "\f\r\n";
    EXPECT_EQ(hc.printed.bytes(), expected);
    EXPECT_FALSE(hc.con.printer_selected);
    EXPECT_EQ(hc.printed.jobs_ended, 1);
    EXPECT_EQ(diag.group_start, decimal(1));
    EXPECT_EQ(diag.group_end, decimal(4));
    EXPECT_FALSE(hc.keys.keys_left());
}

TEST_F(group_dialogue, printout_of_a_list_and_a_last_position_skipped) {
    option("P", "\rL\r4\r3\r\r\r");
    const std::string heading = "VALLEY TOWNS\r\n";
    EXPECT_EQ(hc.printed.bytes(), heading + heading + "WEST\r\n\r\n" +
                                      "<     1>        60.000          20.000  \r\n"
                                      "<     2>        80.000          20.000  \r\n"
                                      "\f\r\n" +
                                      heading);
    EXPECT_FALSE(hc.con.printer_selected);
    EXPECT_EQ(trimmed(23), "PRESS RETURN TO PROCEED");
}

// A number with a fraction names one area for both its status record and
// its polygon: cut off in a range, rounded in a list, as the display does.
TEST_F(group_dialogue, fractional_numbers_print_one_area_each) {
    struct fraction_case {
        const char* keys;
        bool north_first;
    };
    const fraction_case cases[] = {
        {"\r\r1.5,2.5\r\r", true},       // areas 1 and 2
        {"\rL\r1.6\r1.4\r\r\r", false},  // areas 2 and 1
    };
    for (const fraction_case& c : cases) {
        SCOPED_TRACE(c.keys);
        hc.printed.clear();
        option("P", c.keys);
        const std::string& bytes = hc.printed.bytes();
        const std::size_t north = bytes.find("NORTH\r\n\r\n");
        const std::size_t south = bytes.find("SOUTH\r\n\r\n");
        ASSERT_NE(north, std::string::npos);
        ASSERT_NE(south, std::string::npos);
        // Area 1's nodes under its name, area 2's under its own.
        EXPECT_EQ(bytes.substr(north + 9, 40), "<     1>        10.000          10.000  ");
        EXPECT_EQ(bytes.substr(south + 9, 40), "<     1>       -10.000           5.000  ");
        EXPECT_EQ(north < south, c.north_first);
        EXPECT_EQ(bytes.find("EAST"), std::string::npos);
    }
}

// Ten areas planned and stored, each a small square of its own, named
// AREA 1 to AREA 10.
class ten_areas : public group_dialogue {
protected:
    ten_areas() {
        def.area_count = def.planned_count = def.loaded_count = 10;
        for (int k = 1; k <= 10; ++k) {
            const std::string x0 = std::to_string(k * 9);
            const std::string x1 = std::to_string(k * 9 + 5);
            store_area(k, "AREA " + std::to_string(k),
                       {{x0.c_str(), "10"}, {x1.c_str(), "10"}, {x1.c_str(), "15"}, {x0.c_str(), "15"}});
        }
    }
    // The names the printout holds, in order.
    std::vector<std::string> names_printed() const {
        std::vector<std::string> names;
        std::istringstream lines(hc.printed.bytes());
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("AREA ")) names.push_back(line.substr(0, line.size() - 1));
        return names;
    }
    // The areas whose outlines were drawn, in order: each outline is four
    // sides, the first from the square's lower left corner, whose X tells
    // the area (X 9 k, with the window X 9 to 95 across the viewport's 280
    // units from 50, or X 81 to 95 for areas 9 and 10).
    std::vector<int> outlines_drawn(int first_area = 1) const {
        const double left = 9.0 * first_area;
        const double scale = 280.0 / (95 - left);
        std::vector<int> areas;
        const auto lines = calls_of(kind::line);
        for (std::size_t i = 0; i < lines.size(); i += 4)
            areas.push_back(static_cast<int>(std::lround(((lines[i].x0 - 50) / scale + left) / 9)));
        EXPECT_EQ(lines.size() % 4, 0U);
        return areas;
    }
};

// A list of ten areas, the most it takes, prints and draws every one of
// them, the tenth included.
TEST_F(ten_areas, a_list_of_ten_prints_and_draws_all_ten) {
    const std::string list = "\rL\r10\r9\r8\r7\r6\r5\r4\r3\r2\r1\r";
    option("P", list + "\r");
    EXPECT_EQ(names_printed(), (std::vector<std::string>{"AREA 10", "AREA 9", "AREA 8", "AREA 7", "AREA 6", "AREA 5",
                                                         "AREA 4", "AREA 3", "AREA 2", "AREA 1"}));
    option("D", list + " ");
    EXPECT_EQ(outlines_drawn(), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_FALSE(hc.keys.keys_left());
}

// A range that ends at the last planned area is taken: 9 to 10 of ten.
TEST_F(ten_areas, a_range_of_9_to_10_is_taken) {
    const area_selection s = select("\rS\r9,10\r");
    expect_selection(s, 9, 10, false);
    option("P", "\r\r9,10\r\r");
    EXPECT_EQ(names_printed(), (std::vector<std::string>{"AREA 9", "AREA 10"}));
    option("D", "\r\r9,10\r ");
    EXPECT_EQ(outlines_drawn(9), (std::vector<int>{9, 10}));
    EXPECT_FALSE(hc.keys.keys_left());
}

TEST_F(group_dialogue, display_of_a_list) {
    option("D", "\rL\r4\r1\r\r ");
    EXPECT_EQ(title_drawn(), "DISPLAYING SELECTED AREAS");
    EXPECT_FALSE(device_open(graphics));
}

}  // namespace
}  // namespace kestran::testing

// The working polygon display and the group display: the questions, the
// window and viewport they fit, what they draw and what they leave out.
#include <gtest/gtest.h>

#include <regex>

#include "console/keyboard.h"
#include "core/error.h"
#include "display_fixture.h"
#include "graphics/area_group.h"
#include "graphics/polygon_display.h"

namespace kestran::testing {
namespace {

using kind = recording_driver::call::kind;

class working_display : public display_test {
protected:
    working_display() {
        editor.current_name = "MILL END";
        editor.display_label = "7";
        work({{"10", "10"}, {"90", "10"}, {"50", "40"}});
    }
    void show(std::string_view keys) {
        hc.keys.type(keys);
        hc.keys.type(" ");  // the key that ends the drawing
        display_context c = context();
        show_working_polygon(c);
    }
};

// On a surface 400 by 300 the editor's viewport is x 0.125 to 0.775 (50 to
// 310), y 0 to 0.9 (0 to 270). Regular: the database's 0..100 by 0..50,
// squared to y -25..75.
TEST_F(working_display, regular_plot_fits_the_database) {
    show("R\r");
    const auto lines = calls_of(kind::line);
    ASSERT_EQ(lines.size(), 3u);
    expect_line(lines[0], 76, 94.5, 284, 94.5);
    expect_line(lines[1], 284, 94.5, 180, 175.5);
    expect_line(lines[2], 76, 94.5, 180, 175.5);  // the closing segment
    for (const auto& c : lines) EXPECT_EQ(c.colour, 1);
    EXPECT_EQ(text_drawn(), "");
    EXPECT_FALSE(device_open(graphics));
    EXPECT_EQ(rec.calls.back().what, kind::finish);
    // The question, then the console line of name and label in the next zone.
    EXPECT_EQ(trimmed(22), "REGULAR OR ZOOMED PLOTTING (R/CR) R");
    EXPECT_EQ(trimmed(23), "MILL END           7");
    EXPECT_EQ(trimmed(24), "");
    EXPECT_FALSE(hc.keys.keys_left());
}

// Zoomed: the nodes' 10..90 by 10..40, squared to y -15..65. Node numbers
// stand at the nodes, number 1 too, on the viewport's right edge.
TEST_F(working_display, zoomed_plot_fits_the_polygon_and_numbers_nodes) {
    show("\ry\r");
    const auto lines = calls_of(kind::line);
    ASSERT_EQ(lines.size(), 3u);
    expect_line(lines[0], 50, 84.375, 310, 84.375);
    expect_line(lines[1], 310, 84.375, 180, 185.625);
    expect_line(lines[2], 50, 84.375, 180, 185.625);
    const auto characters = calls_of(kind::character);
    ASSERT_EQ(characters.size(), 3u);
    EXPECT_EQ(characters[0].code, '0');
    EXPECT_NEAR(characters[0].x0, 50, 1e-9);
    EXPECT_NEAR(characters[0].y0, 84.375, 1e-9);
    EXPECT_EQ(characters[1].code, '1');
    EXPECT_NEAR(characters[1].x0, 310, 1e-9);
    EXPECT_NEAR(characters[1].y0, 84.375, 1e-9);
    EXPECT_EQ(characters[2].code, '2');
    EXPECT_NEAR(characters[2].x0, 180, 1e-9);
    EXPECT_NEAR(characters[2].y0, 185.625, 1e-9);
    EXPECT_EQ(characters[2].colour, 1);
    EXPECT_EQ(diag.loop_i, decimal(2));
    // The second question blanked the first one's rows before it was asked.
    EXPECT_EQ(trimmed(21), "");
    EXPECT_EQ(trimmed(22), "NUMBER NODES ? (Y/CR=NO) y");
    EXPECT_EQ(trimmed(23), "MILL END           7");
}

TEST_F(working_display, answers_choose_the_plot_and_the_numbers) {
    struct answer_case {
        const char* keys;
        bool zoomed;
        bool numbers;
    };
    const answer_case cases[] = {
        {"\r\r", true, false},       {"\rno\r", true, false},     {"\rNO\r", true, false}, {"\rN\r", true, true},
        {"\rYES\r", true, true},     {"\r NO\r", true, true},     {"z\r\r", true, false},  {"r\r", false, false},
        {"Regular\r", false, false}, {"RUBBISH\r", false, false}, {"x\ry\r", true, true},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.keys);
        rec.calls.clear();
        show(c.keys);
        const auto lines = calls_of(kind::line);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NEAR(lines[0].x0, c.zoomed ? 50 : 76, 1e-9);
        EXPECT_EQ(!calls_of(kind::character).empty(), c.numbers);
        EXPECT_FALSE(hc.keys.keys_left());
    }
}

TEST_F(working_display, one_node_regular_draws_only_a_zero_length_closing_segment) {
    work({{"50", "25"}});
    show("R\r");
    const auto lines = calls_of(kind::line);
    ASSERT_EQ(lines.size(), 1u);
    expect_line(lines[0], 180, 135, 180, 135);
}

TEST_F(working_display, no_nodes_draw_nothing) {
    editor.polygon.last_node = -1;
    show("R\r");
    EXPECT_TRUE(calls_of(kind::line).empty());
    EXPECT_FALSE(device_open(graphics));
}

// A zoomed window around one point has no extent: set_window refuses it and
// the device stays open for the error screen to close.
TEST_F(working_display, zoomed_one_node_fails_with_the_device_open) {
    work({{"50", "25"}});
    hc.keys.type("\r\r");
    display_context c = context();
    try {
        show_working_polygon(c);
        ADD_FAILURE() << "no failure";
    } catch (const failure& f) {
        EXPECT_EQ(f.code(), "GE");
        EXPECT_EQ(f.location(), 0x0505);
    }
    EXPECT_TRUE(device_open(graphics));
    EXPECT_TRUE(calls_of(kind::line).empty());
}

// The zoomed fit is a loop over the nodes: loop_i follows it, so that the
// error screen of a polygon whose nodes lie on one point shows its last
// node, not a slot left over from an earlier command.
TEST_F(working_display, zoomed_fit_on_one_point_leaves_loop_i_at_the_last_node) {
    work({{"50", "25"}, {"50", "25"}, {"50", "25"}});
    diag.loop_i = 9;
    hc.keys.type("\r\r");
    display_context c = context();
    EXPECT_THROW(show_working_polygon(c), failure);
    EXPECT_EQ(diag.loop_i, decimal(2));
    // Regular mode does not look at the nodes.
    close_device(graphics);
    diag.loop_i = 9;
    show("R\r");
    EXPECT_EQ(diag.loop_i, decimal(9));
}

// Nodes on a vertical line: a square window of width h centred on it.
TEST_F(working_display, vertical_line_gets_a_square_window) {
    work({{"40", "0"}, {"40", "80"}});
    show("\r\r");
    const auto lines = calls_of(kind::line);
    ASSERT_EQ(lines.size(), 2u);
    // Window x 0..80, y 0..80: x 40 is the viewport's middle, 180.
    expect_line(lines[0], 180, 0, 180, 270);
}

TEST_F(working_display, leaves_the_working_polygon_as_it_was) {
    const working_polygon before = editor.polygon;
    show("\ry\r");
    EXPECT_EQ(editor.polygon.last_node, before.last_node);
    EXPECT_EQ(editor.polygon.work_x, before.work_x);
    EXPECT_EQ(editor.polygon.work_y, before.work_y);
}

// The terminal driver of the headless console: 80 columns of 2 dots, 24
// rows of 4 dots (the bottom row is the console line), aspect 1 by 0.6, so
// the viewport is x 0.2..0.7 (dots 32 to 111), y 0..0.9 (dots 0 to 86). A
// square over the whole database runs round that viewport's edges.
TEST_F(working_display, screen_driver_draws_braille_cells) {
    graphics.fixed_driver = nullptr;
    def.max_y = 100;
    work({{"0", "0"}, {"100", "0"}, {"100", "100"}, {"0", "100"}});
    hc.keys.type("R\r");
    hc.keys.type(" ");
    display_context c = context();
    show_working_polygon(c);
    ASSERT_TRUE(hc.keys.last_overlay.has_value());
    const overlay& g = *hc.keys.last_overlay;
    ASSERT_EQ(g.rows, 25);
    ASSERT_EQ(g.columns, 80);
    // Cell columns 16 to 55; the top edge is dot row 1 of cell row 2, the
    // bottom edge dot row 3 of cell row 23.
    auto expected_row = [](int r) {
        std::u32string out(80, U' ');
        auto set = [&](int col, char32_t glyph) { out[static_cast<std::size_t>(col)] = glyph; };
        if (r == 2) {
            set(16, U'\u2856');
            for (int col = 17; col < 55; ++col) set(col, U'\u2812');
            set(55, U'\u28B2');
        } else if (r > 2 && r < 23) {
            set(16, U'\u2847');
            set(55, U'\u28B8');
        } else if (r == 23) {
            set(16, U'\u28C7');
            for (int col = 17; col < 55; ++col) set(col, U'\u28C0');
            set(55, U'\u28F8');
        }
        return out;
    };
    for (int r = 0; r < 24; ++r) {
        SCOPED_TRACE(r);
        std::u32string got;
        for (int col = 0; col < g.columns; ++col) got += g.at(r, col).glyph;
        EXPECT_EQ(got, expected_row(r));
    }
    EXPECT_EQ(g.at(23, 16).attribute, 0x0F);
    // Closed again: the text screen shows without the overlay.
    EXPECT_FALSE(hc.con.graphics.has_value());
}

// Zoomed with numbers on the same terminal driver: the nodes' 20..60 by
// 20..60 fill the viewport, so node 0 stands at its bottom left corner
// (dot 32, 0: cell row 23, column 16) and node 3 at (40, 40), dot 72, 43.2
// (cell row 13, column 36); nodes 1 and 2 lie on its right edge (dot 111.x,
// cell column 56), their numbers drawn there, beside the outline.
TEST_F(working_display, screen_driver_zoomed_with_numbers) {
    graphics.fixed_driver = nullptr;
    work({{"20", "20"}, {"60", "20"}, {"60", "60"}, {"40", "40"}});
    hc.keys.type("\rY\r ");
    display_context c = context();
    show_working_polygon(c);
    ASSERT_TRUE(hc.keys.last_overlay.has_value());
    const overlay& g = *hc.keys.last_overlay;
    EXPECT_EQ(g.at(23, 16).glyph, U'0');
    EXPECT_EQ(g.at(23, 16).attribute, 0x0F);
    EXPECT_EQ(g.at(13, 36).glyph, U'3');
    for (int col = 18; col < 55; ++col) EXPECT_EQ(g.at(23, col).glyph, U'\u28C0') << col;
    EXPECT_EQ(g.at(23, 55).glyph, U'\u28F8');
    for (int r = 3; r < 23; ++r) EXPECT_EQ(g.at(r, 55).glyph, U'\u28B8') << r;
    for (int r = 0; r < 24; ++r) {
        for (int col = 0; col < 80; ++col) {
            const char32_t glyph = g.at(r, col).glyph;
            if (col == 56 && r == 23) {
                EXPECT_EQ(glyph, U'1');
            } else if (col == 56 && r == 2) {
                EXPECT_EQ(glyph, U'2');
            } else if (col < 16 || col > 55 || r < 2) {
                EXPECT_EQ(glyph, U' ') << r << "," << col;
            }
        }
    }
}

// The same plots into an SVG of 800 by 600, laid out as a page: the frame
// x 30..770, y 59..532 from the bottom (SVG y runs downwards from 600), the
// map at one scale on both axes with three hundredths of its larger side
// round it, centred. Regular: the database's 0..100 by 0..50 widened to
// -3..103 (6.981132 units a pixel) by 25 -+ 33.877027. Zoomed: the nodes'
// 10..90 by 10..40 widened to 7.6..92.4 (8.726415 a pixel) by 25 -+ 27.101622.
TEST_F(working_display, svg_holds_the_hand_computed_points) {
    graphics.fixed_driver = nullptr;
    for (const char* keys : {"R\r", "\r\r"}) {
        SCOPED_TRACE(keys);
        hc.keys.type(keys);
        hc.keys.type(" ");
        folder.write("ASSIGN.SYS", "\"03 \",\"SVG\",\"        SVG PLOTS\"\r\n");
        graphics.active_device = 3;
        display_context c = context();
        show_working_polygon(c);
    }
    // The points of the polygon's paths, in blue (colour 1).
    const std::regex path(R"re(stroke:rgb\(0%,0%,80%\);[^"]*" d="([^"]*)")re");
    const std::regex number(R"re(-?[0-9.]+)re");
    auto points_of = [&](const std::string& name) {
        const std::string svg = folder.read(name);
        std::vector<std::vector<double>> out;
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
            const std::string d = (*it)[1];
            std::vector<double>& values = out.emplace_back();
            for (auto n = std::sregex_iterator(d.begin(), d.end(), number); n != std::sregex_iterator(); ++n)
                values.push_back(std::stod((*n)[0]));
        }
        return out;
    };
    auto expect_points = [](const std::vector<std::vector<double>>& got, const std::vector<std::vector<double>>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].size(), want[i].size());
            // cairo writes SVG coordinates in 256ths of a pixel.
            for (std::size_t k = 0; k < got[i].size(); ++k) EXPECT_NEAR(got[i][k], want[i][k], 1.0 / 256);
        }
    };
    // Regular: (10,10) -> (120.7547, 409.2170), (90,10) -> (679.2453, 409.2170),
    // (50,40) -> (400, 199.7830).
    expect_points(points_of("PLOT0001.SVG"),
                  {{120.7547, 409.2170, 679.2453, 409.2170, 400, 199.7830}, {120.7547, 409.2170, 400, 199.7830}});
    // Zoomed: (10,10) -> (50.9434, 435.3964), (90,10) -> (749.0566, 435.3964),
    // (50,40) -> (400, 173.6042).
    expect_points(points_of("PLOT0002.SVG"),
                  {{50.9434, 435.3964, 749.0566, 435.3964, 400, 173.6042}, {50.9434, 435.3964, 400, 173.6042}});
}

}  // namespace
}  // namespace kestran::testing

namespace kestran::testing {
namespace {

using kind = recording_driver::call::kind;

// Four stored areas: 1 a triangle; 2 symmetric about x = 0 (its X values
// add up to 0); 3 not digitised by its flag but stored; 4 with its first
// node repeated as its last. Extents x -10..80, y -5..40, squared to
// y -27.5..62.5 on the group viewport x 50..330, y 0..285.
class group_display : public display_test {
protected:
    group_display() {
        def.loaded_count = 4;
        blank_status_file();
        store_area(1, "NORTH", {{"10", "10"}, {"30", "10"}, {"30", "30"}});
        store_area(2, "SOUTH", {{"-10", "5"}, {"10", "5"}, {"0", "-5"}});
        store_area(3, "EAST", {{"40", "0"}, {"50", "0"}, {"50", "10"}}, "0");
        store_area(4, "WEST", {{"60", "20"}, {"80", "20"}, {"80", "40"}, {"60", "20"}});
    }
    void show(const char* first, const char* last, bool list_mode, std::string_view keys = " ") {
        hc.keys.type(keys);
        display_context c = context();
        show_area_group(c, d(first), d(last), list_mode);
    }
    // The drawing in order: "clear", "text<colour>:<characters>", "line<colour>".
    std::vector<std::string> outline() const {
        std::vector<std::string> out;
        for (const auto& c : rec.calls) {
            if (c.what == kind::clear) out.push_back("clear");
            if (c.what == kind::line) out.push_back("line" + std::to_string(c.colour));
            if (c.what == kind::character) {
                const std::string head = "text" + std::to_string(c.colour) + ":";
                if (out.empty() || out.back().rfind(head, 0) != 0) out.push_back(head);
                out.back() += static_cast<char>(c.code);
            }
        }
        return out;
    }
    static constexpr double x_of(double x) { return 50 + (x + 10) / 90 * 280; }
    static constexpr double y_of(double y) { return (y + 27.5) / 90 * 285; }
};

TEST_F(group_display, range_draws_label_then_outline_per_area) {
    show("1", "4", false);
    EXPECT_EQ(outline(), (std::vector<std::string>{"clear", "text2:DISPLAYING POLYGONS GROUPS 1 TO 4", "text1:1",
                                                   "line2", "line2", "line2", "text1:3", "line2", "line2", "line2",
                                                   "text1:4", "line2", "line2", "line2", "line2"}));
    EXPECT_EQ(rec.calls.back().what, kind::finish);
    // The title at the left edge, 94 hundredths up, twice the smallest text.
    const auto characters = calls_of(kind::character);
    EXPECT_NEAR(characters[0].x0, 0, 1e-9);
    EXPECT_NEAR(characters[0].y0, 282, 1e-9);
    EXPECT_EQ(characters[0].char_height, 20);
    // Area 1: its label at the mean of its nodes, then its outline.
    const auto& label = characters[33];
    EXPECT_EQ(label.code, '1');
    EXPECT_NEAR(label.x0, x_of(70.0 / 3), 1e-6);
    EXPECT_NEAR(label.y0, y_of(50.0 / 3), 1e-6);
    const auto lines = calls_of(kind::line);
    expect_line(lines[0], x_of(10), y_of(10), x_of(30), y_of(10));
    expect_line(lines[1], x_of(30), y_of(10), x_of(30), y_of(30));
    expect_line(lines[2], x_of(10), y_of(10), x_of(30), y_of(30));
    // Area 4: the repeated node weighs twice in the label and closes with a
    // segment of no length.
    EXPECT_NEAR(characters[35].x0, x_of(70), 1e-6);
    EXPECT_NEAR(characters[35].y0, y_of(25), 1e-6);
    expect_line(lines[9], x_of(60), y_of(20), x_of(60), y_of(20));
    EXPECT_EQ(diag.group_start, decimal(1));
    EXPECT_EQ(diag.group_end, decimal(4));
    EXPECT_FALSE(device_open(graphics));
    EXPECT_FALSE(files().slots[2].open);
    EXPECT_FALSE(hc.keys.keys_left());
}

TEST_F(group_display, list_mode_draws_in_list_order_and_twice_when_listed_twice) {
    editor.chosen_areas[1] = "4";
    editor.chosen_areas[2] = " 1.4";
    editor.chosen_areas[3] = "3.6";
    show("1", "3", true);
    EXPECT_EQ(outline(), (std::vector<std::string>{"clear", "text2:DISPLAYING SELECTED AREAS", "text1:4", "line2",
                                                   "line2", "line2", "line2", "text1:1", "line2", "line2", "line2",
                                                   "text1:4", "line2", "line2", "line2", "line2"}));
}

TEST_F(group_display, start_above_end_reads_nothing_and_draws_only_the_title) {
    std::filesystem::remove(folder.path / "TOWN.REC");
    show("5", "3", false);
    EXPECT_EQ(outline(), (std::vector<std::string>{"clear", "text2:DISPLAYING POLYGONS GROUPS 5 TO 3"}));
    EXPECT_FALSE(device_open(graphics));
}

TEST_F(group_display, no_geometry_file_says_so_and_draws_only_the_title) {
    std::filesystem::remove(folder.path / "TOWN.GEO");
    show("1", "2", false, "\r ");
    EXPECT_EQ(outline(), (std::vector<std::string>{"clear", "text2:DISPLAYING POLYGONS GROUPS 1 TO 2"}));
    EXPECT_EQ(trimmed(0), "SORRY NO DATA YET TO READ (PRESS CR)");
    EXPECT_FALSE(device_open(graphics));
    EXPECT_FALSE(hc.keys.keys_left());
}

TEST_F(group_display, area_without_nodes_is_skipped) {
    store_area(5, "LAKE", {});
    show("4", "5", false);
    EXPECT_EQ(outline(), (std::vector<std::string>{"clear", "text2:DISPLAYING POLYGONS GROUPS 4 TO 5", "text1:4",
                                                   "line2", "line2", "line2", "line2"}));
}

// Only the header and the node records are read: a geometry file that ends
// right after area 4's last node still draws area 4.
TEST_F(group_display, reads_only_the_records_each_polygon_holds) {
    const std::string geo = folder.read("TOWN.GEO");
    folder.write("TOWN.GEO", geo.substr(0, (3 * 73 + 5) * 22));
    show("4", "4", false);
    EXPECT_EQ(outline(), (std::vector<std::string>{"clear", "text2:DISPLAYING POLYGONS GROUPS 4 TO 4", "text1:4",
                                                   "line2", "line2", "line2", "line2"}));
}

// An area the geometry file does not hold fails; the file is closed, the
// device left open for the error screen.
TEST_F(group_display, polygon_beyond_the_file_fails_with_the_file_closed) {
    hc.keys.type(" ");
    display_context c = context();
    EXPECT_EQ(code_of([&] { show_area_group(c, d("4"), d("6"), false); }), "EF");
    EXPECT_FALSE(files().slots[2].open);
    EXPECT_TRUE(device_open(graphics));
    EXPECT_EQ(diag.loop_i, decimal(5));
}

// The group's display reads the status file once for the window's fit and
// the geometry file once for the drawing, and its printout each once, each
// whole in one transfer, however many areas it shows.
TEST_F(group_display, a_group_reads_each_file_once) {
    using call = faulty_disk::call;
    const auto reads = [&] { return disk.transfers(call::read_block); };
    const int before = reads();
    show("1", "4", false);
    EXPECT_EQ(reads() - before, 2);
    EXPECT_EQ(outline().size(), 15U);
    const int printing = reads();
    hc.keys.type("\r");
    display_context c = context();
    print_area_group(c, {d("1"), d("4"), false});
    EXPECT_EQ(reads() - printing, 2);
    EXPECT_NE(hc.printed.bytes().find("WEST"), std::string::npos);
    EXPECT_FALSE(files().slots[1].open);
    EXPECT_FALSE(files().slots[2].open);
}

// Every byte of the first polygon slot damaged in turn, with a digit, a
// letter, a separator, a quote and a control byte: the display draws or fails
// with a code, and leaves no file open either way.
TEST_F(group_display, damaged_bytes_never_break_the_display) {
    const std::string geo = folder.read("TOWN.GEO");
    const char replacements[] = {'9', 'Z', ',', '"', '\x1A', '\n', '-'};
    int failures = 0;
    for (std::size_t at = 0; at < 5 * polygon_record_length; ++at) {
        for (const char r : replacements) {
            std::string damaged = geo;
            damaged[at] = r;
            folder.write("TOWN.GEO", damaged);
            hc.keys.type(" ");
            display_context c = context();
            const std::string code = code_of([&] { show_area_group(c, d("1"), d("2"), false); });
            if (code != "none") {
                ++failures;
                close_device(graphics);
            }
            ASSERT_FALSE(device_open(graphics)) << at << " " << r;
            ASSERT_FALSE(files().slots[2].open) << at << " " << r;
            while (hc.keys.keys_left()) (void)read_key(hc.con);
        }
    }
    EXPECT_GT(failures, 0);
}

// A polygon of the most nodes a slot holds, 72, is drawn whole: 71 sides and
// the one that closes it back to node 1.
TEST_F(group_display, a_polygon_of_72_nodes_is_drawn_whole) {
    stored_polygon p;
    p.node_count = 72;
    for (int i = 1; i <= 72; ++i) {
        p.stored_x[static_cast<std::size_t>(i)] = decimal(i);
        p.stored_y[static_cast<std::size_t>(i)] = decimal(i % 2 == 0 ? 30 : 20);
    }
    write_polygon(files(), setup, p, 5);
    ASSERT_NO_THROW(write_area_record(files(), setup, area_record{"LONG", "1", 1, 72, 20, 30}, 5));
    def.loaded_count = 5;
    show("5", "5", false);
    EXPECT_EQ(text_drawn(), "DISPLAYING POLYGONS GROUPS 5 TO 55");
    const auto lines = calls_of(kind::line);
    ASSERT_EQ(lines.size(), 72U);
    // The window squares x 1..72, y 20..30 around its middle.
    const auto x_at = [](double x) { return 50 + (x - 1) / 71 * 280; };
    const auto y_at = [](double y) { return (y - 25 + 35.5) / 71 * 285; };
    expect_line(lines[0], x_at(1), y_at(20), x_at(2), y_at(30));
    expect_line(lines[70], x_at(71), y_at(20), x_at(72), y_at(30));
    expect_line(lines[71], x_at(1), y_at(20), x_at(72), y_at(30));
}

TEST_F(group_display, damaged_node_count_fails) {
    std::string geo = folder.read("TOWN.GEO");
    geo.replace(0, 6, " 1,99 ");
    folder.write("TOWN.GEO", geo);
    hc.keys.type(" ");
    display_context c = context();
    EXPECT_EQ(code_of([&] { show_area_group(c, d("1"), d("1"), false); }), "BD");
    EXPECT_FALSE(files().slots[2].open);
}

}  // namespace
}  // namespace kestran::testing

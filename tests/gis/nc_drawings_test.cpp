// The drawings of a crowded real layer: North Carolina's 100 counties (as
// Debian's r-cran-sf ships them) imported, then drawn whole on each file
// device, labelled by number and by name, and on the terminal. On a file no
// two labels meet, each lies inside its county's outline, and the page says
// how many were left out; on the terminal no label covers another's cells
// and row 23 says how many were left out. The calls of each file device are
// held to golden text, and the real files left in the build tree for a look.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "core/diagnostics.h"
#include "db/definition.h"
#include "db/settings.h"
#include "editor/editor_state.h"
#include "gis_fixture.h"
#include "graphics/drivers.h"
#include "graphics/label_place.h"
#include "graphics/polygon_display.h"
#include "support/headless.h"
#include "support/recording_driver.h"

// cairo's text goes through fontconfig, whose process-wide caches live until
// the process ends; they are not leaks of the drawing.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace kestran::testing {
namespace {

using kind = recording_driver::call::kind;

const std::filesystem::path golden = std::filesystem::path(KESTRAN_FIXTURES) / "gis" / "nc_pages.txt";
const std::filesystem::path kept = std::filesystem::path(KESTRAN_BINARY_DIR) / "drawings" / "nc";

// What a drawing drew, area by area: each outline (the polyline's points,
// ended by the closing segment back from its first point) and the label
// drawn after it, if any.
struct drawn_area {
    std::vector<page_point> ring;
    std::string label;
    page_box box;
};

std::vector<drawn_area> areas_drawn(const std::vector<recording_driver::call>& calls, const graphics_driver& driver) {
    std::vector<drawn_area> out;
    bool open = false;
    for (const recording_driver::call& c : calls) {
        if (c.what == kind::line && c.colour == 2) {
            if (!open) {
                out.emplace_back();
                out.back().ring.push_back({c.x0, c.y0});
                open = true;
            }
            drawn_area& a = out.back();
            // The closing segment runs from the first point to the last.
            if (a.ring.size() > 1 && c.x0 == a.ring.front().x && c.y0 == a.ring.front().y) open = false;
            else a.ring.push_back({c.x1, c.y1});
        } else if (c.what == kind::character && c.colour == 1 && !out.empty() && !open) {
            drawn_area& a = out.back();
            const double advance = driver.char_width(c.char_height);
            if (a.label.empty()) a.box = {c.x0, c.y0, c.x0, c.y0 + c.char_height};
            a.box.right = c.x0 + advance;
            append_utf8(a.label, c.glyph);
        }
    }
    return out;
}

class nc_drawings : public gis_test {
protected:
    void SetUp() override {
        std::string why_not;
        const std::string layer = north_carolina(why_not);
        if (layer.empty()) GTEST_SKIP() << why_not;
        where = root + "/nc";
        std::filesystem::create_directory(where);
        const command_result r = run("import", {layer, "--database", "NC.", "--name-field", "NAME"}, where);
        ASSERT_EQ(r.status, 0) << r.err;
        drives.current = where;
        files = std::make_unique<record_files>(disk, drives);
        setup.database_name = "NC.";
        read_definition(*files, setup, def);
    }

    display_context context() { return {graphics, hc.con, *files, setup, def, editor, diag}; }

    // All counties on the driver; the calls it recorded.
    void draw_all(graphics_driver& driver) {
        graphics.fixed_driver = &driver;
        hc.keys.type(" ");
        display_context c = context();
        show_area_group(c, 1, 100, false);
    }

    std::string where;
    posix_disk disk;
    drive_map drives;
    std::unique_ptr<record_files> files;
    headless_console hc;
    settings setup;
    definition def;
    editor_state editor;
    diagnostics diag;
    graphics_state graphics;
};

struct device_case {
    driver_kind kind;
    const char* name;
};
constexpr device_case devices[] = {{driver_kind::svg, "SVG"}, {driver_kind::png, "PNG"}, {driver_kind::pdf, "PDF"}};

TEST_F(nc_drawings, file_labels_lie_apart_inside_their_outlines_and_are_counted) {
    std::string drawn;
    for (const device_case& device : devices) {
        for (const bool names : {false, true}) {
            SCOPED_TRACE(std::string(device.name) + (names ? " by name" : " by number"));
            graphics.label_names = names;
            file_recording_driver page(device.kind);
            draw_all(page);
            const std::vector<drawn_area> areas = areas_drawn(page.calls, page);
            ASSERT_EQ(areas.size(), 100U);
            int labelled = 0;
            for (std::size_t i = 0; i < areas.size(); ++i) {
                if (areas[i].label.empty()) continue;
                ++labelled;
                EXPECT_TRUE(box_inside_ring(areas[i].box, areas[i].ring)) << areas[i].label;
                for (std::size_t j = 0; j < i; ++j) {
                    if (areas[j].label.empty()) continue;
                    EXPECT_FALSE(areas[i].box.meets(areas[j].box)) << areas[i].label << " " << areas[j].label;
                }
            }
            // The page's own count.
            const std::string text = calls_as_text(page.calls, page, true);
            const std::string said = std::to_string(labelled) + " labels drawn, " + std::to_string(100 - labelled) +
                                     " left out: no free place inside their outlines";
            EXPECT_NE(text.find(labelled == 100 ? std::string("'all 100 labels drawn'") : "'" + said + "'"),
                      std::string::npos)
                << labelled;
            // Numbers fit nearly every county; names, at the device's
            // smallest text, the larger ones.
            EXPECT_GE(labelled, names ? 10 : 85);
            drawn += std::string("device ") + device.name + (names ? ", by name\n" : ", by number\n") + text;
        }
    }
    if (drawn != file_bytes(golden))
        std::ofstream(std::filesystem::path(KESTRAN_BINARY_DIR) / "nc_pages.actual") << drawn;
    EXPECT_EQ(drawn, file_bytes(golden)) << "the calls drawn are in " << KESTRAN_BINARY_DIR << "/nc_pages.actual";
}

// The page names the database and shows a scale in degrees and in
// kilometres along the parallel through the map's middle.
TEST_F(nc_drawings, the_page_has_a_title_and_scales_from_the_crs) {
    file_recording_driver page(driver_kind::pdf);
    draw_all(page);
    const std::string text = calls_as_text(page.calls, page, true);
    EXPECT_NE(text.find("'NC \u2014 areas 1 to 100'"), std::string::npos);
    EXPECT_NE(text.find("'2 degrees'"), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("'[0-9]+ km at 35\\.[0-9]\u00b0 N'"))) << text;
}

TEST_F(nc_drawings, terminal_labels_never_cover_one_another) {
    recording_proxy screen(make_screen_driver(hc.con), hc.con);
    draw_all(screen);
    ASSERT_EQ(areas_drawn(screen.calls, screen).size(), 100U);
    // Every character drawn is still in its cell at the end: no later label
    // took it. A label is a run of characters in colour 1 (the terminal
    // draws it before its outline); no two stand in one cell or side by
    // side, where they would read as one number.
    int labelled = 0;
    bool in_label = false;
    std::map<std::pair<int, int>, int> label_of_cell;
    for (const recording_driver::call& c : screen.calls) {
        const bool label_character = c.what == kind::character && c.colour == 1;
        if (label_character && !in_label) ++labelled;
        in_label = label_character;
        if (c.what != kind::character) continue;
        const int column = static_cast<int>(std::floor(c.x0)) / 2;
        const int row = (screen.height() - 1 - static_cast<int>(std::floor(c.y0))) / 4;
        EXPECT_EQ(screen.left.at(row, column).glyph, c.glyph) << row << "," << column;
        if (!label_character) continue;
        EXPECT_EQ(label_of_cell.count({row, column}), 0U) << row << "," << column;
        for (const int beside : {column - 1, column + 1}) {
            const auto other = label_of_cell.find({row, beside});
            EXPECT_TRUE(other == label_of_cell.end() || other->second == labelled) << row << "," << column;
        }
        label_of_cell[{row, column}] = labelled;
    }
    EXPECT_LT(labelled, 100);  // on 80 by 24 cells the state is crowded
    EXPECT_GT(labelled, 20);
    EXPECT_EQ(hc.row_text(23).substr(0, 50),
              (std::to_string(100 - labelled) + " LABELS LEFT OUT (THEY WOULD COVER OR TOUCH OTHERS)")
                  .append(50, ' ')
                  .substr(0, 50));
}

// The real files, one per device, kept in the build tree for a look.
TEST_F(nc_drawings, real_files_of_each_device) {
    std::ofstream(where + "/ASSIGN.SYS") << "02\r\nSVG\r\n\"02 SVG  DRAWINGS\"\r\n03\r\nPNG\r\n\"03 PNG  "
                                            "PICTURES\"\r\n04\r\nPDF\r\n\"04 PDF  PAGES\"\r\n";
    std::filesystem::create_directories(kept);
    for (const bool names : {false, true}) {
        graphics.label_names = names;
        for (int device = 2; device <= 4; ++device) {
            graphics.active_device = device;
            hc.keys.type(" ");
            display_context c = context();
            show_area_group(c, 1, 100, false);
        }
    }
    for (const char* name :
         {"PLOT0001.SVG", "PLOT0001.PNG", "PLOT0001.PDF", "PLOT0002.SVG", "PLOT0002.PNG", "PLOT0002.PDF"}) {
        ASSERT_TRUE(std::filesystem::exists(where + "/" + name)) << name;
        std::filesystem::copy_file(where + "/" + name, kept / name, std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_NE(bytes_of(where + "/PLOT0001.SVG").find("</svg>"), std::string::npos);
}

}  // namespace
}  // namespace kestran::testing

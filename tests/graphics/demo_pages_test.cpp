// The file drawings of the bundled demo database as pages: a title naming
// the database and what is drawn, everything inside the margins, the map
// fitted to the frame, the frame's corners, a scale bar and the labels'
// count, call by call against golden text for each file device; and the
// real files of each device, left in the build tree to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "display_fixture.h"
#include "graphics/polygon_display.h"

namespace kestran::testing {
namespace {

using kind = recording_driver::call::kind;

const std::filesystem::path demo_folder = std::filesystem::path(KESTRAN_SOURCE_DIR) / "demo";
const std::filesystem::path golden = std::filesystem::path(KESTRAN_FIXTURES) / "graphics" / "demo_pages.txt";
// Where the real files of the drawings are left for a look.
const std::filesystem::path kept = std::filesystem::path(KESTRAN_BINARY_DIR) / "drawings" / "demo";

struct device_case {
    driver_kind kind;
    const char* name;
};
constexpr device_case devices[] = {{driver_kind::svg, "SVG"}, {driver_kind::png, "PNG"}, {driver_kind::pdf, "PDF"}};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

class demo_pages : public display_test {
protected:
    void SetUp() override {
        for (const char* name : {"VALLEY.DBD", "VALLEY.REC", "VALLEY.GEO"})
            std::filesystem::copy_file(demo_folder / name, folder.path / name);
        setup.database_name = "C:VALLEY.";
        read_definition(files(), setup, def);
    }

    // Area 2, HIGHGATE, in the editor with its seven nodes as the working polygon.
    void work_on_highgate() {
        editor.current_area = 2;
        editor.current_name = "HIGHGATE";
        work({{"310", "430"},
              {"340", "600"},
              {"330", "780"},
              {"640", "770"},
              {"660", "560"},
              {"620", "440"},
              {"470", "410"}});
    }

    // The drawings of one device: all digitised areas, one area, a list, the
    // same areas labelled by name, and a zoomed polygon with its nodes
    // numbered.
    std::string drawings_on(graphics_driver& driver, recording_driver& recorder) {
        std::string out;
        display_context c = context();
        const auto take = [&](const std::string& title) {
            out += title + "\n" + calls_as_text(recorder.calls, driver);
            recorder.calls.clear();
        };
        hc.keys.type(" ");
        show_area_group(c, 1, 5, false);
        take("areas 1 to 5");
        hc.keys.type(" ");
        show_area_group(c, 3, 3, false);
        take("area 3");
        editor.chosen_areas[1] = "4";
        editor.chosen_areas[2] = "2";
        hc.keys.type(" ");
        show_area_group(c, 1, 2, true);
        take("list 4, 2");
        graphics.label_names = true;
        hc.keys.type(" ");
        show_area_group(c, 1, 5, false);
        take("areas 1 to 5 by name");
        graphics.label_names = false;
        work_on_highgate();
        hc.keys.type("\ry\r ");
        show_working_polygon(c);
        take("zoomed area 2, nodes numbered");
        return out;
    }
};

TEST_F(demo_pages, each_device_draws_its_golden_calls) {
    std::string drawn;
    for (const device_case& device : devices) {
        file_recording_driver page(device.kind);
        graphics.fixed_driver = &page;
        drawn += std::string("device ") + device.name + "\n" + drawings_on(page, page);
    }
    const std::string expected = file_bytes(golden);
    if (drawn != expected) {
        std::ofstream(std::filesystem::path(KESTRAN_BINARY_DIR) / "demo_pages.actual") << drawn;
    }
    EXPECT_EQ(drawn, expected) << "the calls drawn are in " << KESTRAN_BINARY_DIR << "/demo_pages.actual";
}

// Whatever a page draws lies inside its margins (a twentieth of the page's
// shorter side), and its title, first at the top left, names the database.
TEST_F(demo_pages, everything_stands_inside_the_margins) {
    for (const device_case& device : devices) {
        SCOPED_TRACE(device.name);
        file_recording_driver page(device.kind);
        graphics.fixed_driver = &page;
        hc.keys.type(" ");
        display_context c = context();
        show_area_group(c, 1, 5, false);
        const double w = page.width();
        const double h = page.height();
        const double margin = std::round(std::min(w, h) / 20);
        for (const recording_driver::call& call : page.calls) {
            if (call.what == kind::line) {
                for (const double x : {call.x0, call.x1}) {
                    EXPECT_GE(x, margin);
                    EXPECT_LE(x, w - margin);
                }
                for (const double y : {call.y0, call.y1}) {
                    EXPECT_GE(y, margin);
                    EXPECT_LE(y, h - margin);
                }
            } else if (call.what == kind::character) {
                EXPECT_GE(call.x0, margin);
                EXPECT_LE(call.x0 + page.char_width(call.char_height), w - margin);
                EXPECT_GE(call.y0, margin);
                EXPECT_LE(call.y0 + call.char_height, h - margin);
            }
        }
        const std::string text = calls_as_text(page.calls, page);
        const std::string title = "text " + std::to_string(static_cast<int>(margin)) + ".00 ";
        EXPECT_EQ(text.substr(text.find("text "), title.size()), title);
        EXPECT_NE(text.find("'VALLEY \u2014 areas 1 to 5'"), std::string::npos);
        EXPECT_NE(text.find("map units'"), std::string::npos);
        EXPECT_NE(text.find("'all 5 labels drawn'"), std::string::npos);
    }
}

// The scale bars follow the CRS the database keeps beside it: none, one in
// feet with a bar in metres, one in metres alone, one in degrees (North
// Carolina's tests hold the bar in kilometres along a parallel), and one
// that cannot be read.
TEST_F(demo_pages, scale_bars_follow_the_crs_file) {
    struct example {
        const char* name;
        const char* prj;  // nullptr: no file
        std::vector<std::string> bars;
    };
    const example examples[] = {
        {"no CRS", nullptr, {"'200 map units'"}},
        {"US survey feet",
         R"(PROJCS["x",GEOGCS["g",DATUM["d",SPHEROID["s",6378137,298.257222101]],UNIT["degree",0.0174532925199433]],UNIT["US survey foot",0.304800609601219]])",
         {"'200 US survey feet'", "'50 m'"}},
        {"metres", R"(PROJCS["x",UNIT["metre",1]])", {"'200 m'"}},
        // The demo's y of about 410 is no latitude: no bar in kilometres.
        {"degrees, beyond the pole",
         R"(GEOGCS["g",DATUM["d",SPHEROID["s",6378137,298.257223563]],UNIT["degree",0.0174532925199433]])",
         {"'200 degrees'"}},
        {"unreadable", "PROJCS[", {"'200 map units (VALLEY.PRJ not read)'"}},
    };
    for (const example& e : examples) {
        SCOPED_TRACE(e.name);
        std::filesystem::remove(folder.path / "VALLEY.PRJ");
        if (e.prj != nullptr) folder.write("VALLEY.PRJ", e.prj);
        file_recording_driver page(driver_kind::svg);
        graphics.fixed_driver = &page;
        hc.keys.type(" ");
        display_context c = context();
        show_area_group(c, 1, 5, false);
        std::vector<std::string> bars;
        for (const std::string& line : lines_of(calls_as_text(page.calls, page)))
            if (line.rfind("text ", 0) == 0 && line.find(" 10 0 '") != std::string::npos &&
                (line.find(" m") != std::string::npos || line.find("units") != std::string::npos ||
                 line.find("feet") != std::string::npos || line.find("degrees") != std::string::npos))
                bars.push_back(line.substr(line.find('\'')));
        EXPECT_EQ(bars, e.bars);
    }
}

// The edges of a page: a database without polygons answers as on the
// terminal, over a page with its title and frame; a polygon without nodes
// is shown in the database's rectangle; a zoomed polygon on one point has
// no rectangle, refused as on the terminal.
TEST_F(demo_pages, pages_at_the_edges) {
    file_recording_driver page(driver_kind::svg);
    graphics.fixed_driver = &page;
    display_context c = context();

    folder.write("VALLEY.GEO", "");
    hc.keys.type("\r ");
    show_area_group(c, 1, 5, false);
    EXPECT_EQ(trimmed(0), "SORRY NO DATA YET TO READ (PRESS CR)");
    std::string text = calls_as_text(page.calls, page);
    EXPECT_NE(text.find("'VALLEY \u2014 areas 1 to 5'"), std::string::npos);
    EXPECT_EQ(text.find(" 2\n"), std::string::npos) << "no outline";
    EXPECT_FALSE(device_open(graphics));
    page.calls.clear();

    editor.current_area = 6;
    editor.current_name = "";
    editor.polygon.last_node = -1;
    hc.keys.type("\r\r ");
    show_working_polygon(c);
    text = calls_as_text(page.calls, page);
    EXPECT_NE(text.find("'VALLEY \u2014 area 6'"), std::string::npos) << text;
    // The database's 0..1000 by 0..800 with 30 round it, widened to the
    // frame's proportions: x 500 -+ 672.7.
    EXPECT_NE(text.find("'-173, -30'"), std::string::npos) << text;
    EXPECT_NE(text.find("'1173, 830'"), std::string::npos) << text;
    page.calls.clear();

    work({{"310", "430"}});
    hc.keys.type("\r\r ");
    try {
        show_working_polygon(c);
        FAIL() << "a window without extent";
    } catch (const failure& f) {
        EXPECT_EQ(f.code(), "GE");
    }
}

// The real files of each device, of all areas and of a zoomed polygon:
// whole files of their format, kept in the build tree for a look.
TEST_F(demo_pages, real_files_of_each_device) {
    graphics.fixed_driver = nullptr;
    folder.write(
        "ASSIGN.SYS",
        "02\r\nSVG\r\n\"02 SVG  DRAWINGS\"\r\n03\r\nPNG\r\n\"03 PNG  PICTURES\"\r\n04\r\nPDF\r\n\"04 PDF  PAGES\"\r\n");
    std::filesystem::create_directories(kept);
    work_on_highgate();
    for (int device = 2; device <= 4; ++device) {
        graphics.active_device = device;
        display_context c = context();
        hc.keys.type(" ");
        show_area_group(c, 1, 5, false);
        hc.keys.type("\ry\r ");  // zoomed, nodes numbered
        show_working_polygon(c);
    }
    const std::string svg = folder.read("PLOT0001.SVG");
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    const std::string png = folder.read("PLOT0001.PNG");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const std::string pdf = folder.read("PLOT0001.PDF");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("MediaBox [ 0 0 842 595 ]"), std::string::npos);
    for (const char* name :
         {"PLOT0001.SVG", "PLOT0001.PNG", "PLOT0001.PDF", "PLOT0002.SVG", "PLOT0002.PNG", "PLOT0002.PDF"})
        std::filesystem::copy_file(folder.path / name, kept / name, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace kestran::testing

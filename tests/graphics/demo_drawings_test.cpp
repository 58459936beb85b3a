// The drawings of the bundled demo database, call by call against golden
// text: the group display of every range of the digitised areas, and the
// zoomed plot of each digitised area. They hold how the map window fits data
// that lies within a few thousand units.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "db/polygon_geometry.h"
#include "display_fixture.h"
#include "graphics/polygon_display.h"

namespace kestran::testing {
namespace {

const std::filesystem::path demo_folder = std::filesystem::path(KESTRAN_SOURCE_DIR) / "demo";
const std::filesystem::path golden = std::filesystem::path(KESTRAN_FIXTURES) / "graphics" / "demo_drawings.txt";

class demo_drawings : public display_test {
protected:
    void SetUp() override {
        for (const char* name : {"VALLEY.DBD", "VALLEY.REC", "VALLEY.GEO"}) {
            std::filesystem::copy_file(demo_folder / name, folder.path / name);
        }
        setup.database_name = "C:VALLEY.";
        read_definition(files(), setup, def);
    }

    // The calls of the drawing so far, one line each, then forgets them.
    std::string take_calls(const std::string& title) {
        std::string out = title + "\n";
        for (const recording_driver::call& c : rec.calls) {
            char line[160];
            switch (c.what) {
            case recording_driver::call::kind::clear: std::snprintf(line, sizeof line, "clear\n"); break;
            case recording_driver::call::kind::finish: std::snprintf(line, sizeof line, "finish\n"); break;
            case recording_driver::call::kind::line:
                std::snprintf(line, sizeof line, "line %.4f %.4f %.4f %.4f %d\n", c.x0, c.y0, c.x1, c.y1, c.colour);
                break;
            case recording_driver::call::kind::character:
                std::snprintf(line, sizeof line, "char %.4f %.4f %c %d %d\n", c.x0, c.y0, c.code, c.colour,
                              c.char_height);
                break;
            }
            out += line;
        }
        rec.calls.clear();
        return out;
    }
};

TEST_F(demo_drawings, group_and_zoomed_drawings_match_their_golden_calls) {
    std::string drawn;
    display_context c = context();
    const long long areas = def.area_count.to_integer();
    constexpr long long digitised = 5;  // areas 1 to 5; area 6 has no polygon slot
    for (long long first = 1; first <= digitised; ++first) {
        for (long long last = first; last <= digitised; ++last) {
            hc.keys.type(" ");
            show_area_group(c, decimal::from_integer(first), decimal::from_integer(last), false);
            drawn += take_calls("group " + std::to_string(first) + " to " + std::to_string(last));
        }
    }
    for (long long k = 1; k <= areas; ++k) {
        area_record area;
        read_area_record(files(), hc.con, setup, area, decimal::from_integer(k));
        if (area.done_flag != "1") continue;
        stored_polygon stored;
        read_polygon(files(), hc.con, setup, stored, decimal::from_integer(k));
        const long long count = stored.node_count.to_integer();
        for (long long i = 1; i <= count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            editor.polygon.work_x[at - 1] = stored.stored_x[at];
            editor.polygon.work_y[at - 1] = stored.stored_y[at];
        }
        editor.polygon.last_node = stored.node_count - decimal(1);
        hc.keys.type("\r\r ");  // zoomed, no node numbers
        show_working_polygon(c);
        drawn += take_calls("zoomed " + std::to_string(k));
    }
    EXPECT_EQ(drawn, file_bytes(golden));
}

}  // namespace
}  // namespace kestran::testing

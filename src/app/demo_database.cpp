#include "app/demo_database.h"

#include <fstream>
#include <vector>

#include "core/error.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "db/settings.h"
#include "graphics/device_selection.h"

namespace kestran {
namespace {

// Nodes follow the outline in order, without repeating the first at the end. Neighbours list the
// nodes of a common border with identical coordinates: 310,430 belongs to four districts.
struct demo_area {
    const char* name;
    std::vector<std::pair<int, int>> nodes;  // empty: not digitised yet
};

// Six districts of a valley, three in the north and three in the south; the
// lake has not been digitised yet, so the status report shows it as NO.
const std::vector<demo_area>& demo_areas() {
    static const std::vector<demo_area> areas = {
        {"NORTHFIELD", {{40, 420}, {60, 760}, {330, 780}, {340, 600}, {310, 430}, {180, 400}}},
        {"HIGHGATE", {{310, 430}, {340, 600}, {330, 780}, {640, 770}, {660, 560}, {620, 440}, {470, 410}}},
        {"EASTBROOK", {{620, 440}, {660, 560}, {640, 770}, {960, 740}, {950, 460}}},
        {"MILLTOWN", {{40, 420}, {180, 400}, {310, 430}, {300, 210}, {250, 40}, {30, 60}}},
        {"SOUTHMOOR", {{310, 430}, {470, 410}, {620, 440}, {650, 250}, {560, 50}, {250, 40}, {300, 210}}},
        {"LAKESIDE", {}},
    };
    return areas;
}

// The demo must be complete: a status record that could not be written
// stops the generator.
void store_demo_record(record_files& files, const settings& values, const area_record& record, const decimal& k) {
    write_area_record(files, values, record, k);
}

}  // namespace

void write_settings_file(record_files& files, const settings& values) {
    create_record_file(files, settings_file_name, 0, 1);
    // The order of the items is the layout of the file; the secondary device stands before the
    // primary one.
    write_items(files, 1, next_record,
                {values.database_name, values.reserved_setting, values.secondary_device, values.primary_device,
                 values.printer_heading, values.editor_device});
    close_record_file(files, 1);
}

// The reserved setting is not assigned here and keeps the default of the settings type.
settings bundled_settings(std::string database_name, std::string printer_heading) {
    settings values;
    values.database_name = std::move(database_name);
    values.secondary_device = "04";
    values.primary_device = "02";
    values.printer_heading = std::move(printer_heading);
    values.editor_device = "01";
    return values;
}

void write_demo_workspace(record_files& files) {
    const settings values = bundled_settings("VALLEY.", "VALLEY DEMONSTRATION MAP");
    write_settings_file(files, values);

    // The unnamed stream is closed at the end of this statement, so the list is written out before
    // the database is begun. Binary mode keeps its line ends unchanged.
    std::ofstream(std::string(device_list_name), std::ios::binary) << bundled_device_list();

    const auto& areas = demo_areas();
    definition def;
    def.area_count = static_cast<int>(areas.size());
    def.min_x = 0;
    def.max_x = 1000;
    def.min_y = 0;
    def.max_y = 800;

    // Record 0 belongs to no area: it carries the collective name of the areas, so the areas
    // themselves are numbered from 1.
    area_record title{"DISTRICT", "0", 0, 0, 0, 0};
    store_demo_record(files, values, title, 0);
    int loaded = 0;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const decimal number = static_cast<int>(i + 1);
        // The bounds go in as minimum and maximum x, then minimum and maximum y. An area without
        // nodes keeps these map-wide values.
        area_record record{areas[i].name, "0", def.min_x, def.max_x, def.min_y, def.max_y};
        if (!areas[i].nodes.empty()) {
            stored_polygon polygon;
            polygon.node_count = static_cast<int>(areas[i].nodes.size());
            // Starting values beyond any coordinate in the table, so the first node replaces all
            // four. NORTHFIELD ends with x from 40 to 340 and y from 400 to 780.
            record.area_min_x = record.area_min_y = 1000000;
            record.area_max_x = record.area_max_y = -1;
            for (std::size_t n = 0; n < areas[i].nodes.size(); ++n) {
                const decimal x = areas[i].nodes[n].first;
                const decimal y = areas[i].nodes[n].second;
                // Node slots count from 1: six nodes fill slots 1 to 6, and slot 0 is left as it
                // was created.
                polygon.stored_x[n + 1] = x;
                polygon.stored_y[n + 1] = y;
                if (x < record.area_min_x) record.area_min_x = x;
                if (x > record.area_max_x) record.area_max_x = x;
                if (y < record.area_min_y) record.area_min_y = y;
                if (y > record.area_max_y) record.area_max_y = y;
            }
            write_polygon(files, values, polygon, number);
            record.done_flag = "1";
            ++loaded;
        }
        store_demo_record(files, values, record, number);
    }
    // Counts the digitised areas only, here 5 of the 6 in the area count.
    def.loaded_count = loaded;
    write_definition(files, values, def);
}

}  // namespace kestran

// A small map database on a scratch disk for the whole-database operations:
// the status file with its title record and one record per area, and the
// geometry file with a slot per area, all written through the db layer.
#pragma once

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "editor/editor_context.h"
#include "support/db_fixture.h"
#include "support/headless.h"
#include "support/values.h"

namespace kestran::testing {

// One area as stored: its status record and its polygon's nodes.
struct stored_area {
    std::string done_flag = "1";
    std::vector<std::pair<decimal, decimal>> nodes;
    std::string name = "AREA";
};

inline stored_polygon polygon_of(const std::vector<std::pair<decimal, decimal>>& nodes) {
    stored_polygon polygon;
    polygon.node_count = decimal(static_cast<int>(nodes.size()));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        polygon.stored_x[i + 1] = nodes[i].first;
        polygon.stored_y[i + 1] = nodes[i].second;
    }
    return polygon;
}

class stored_database_test : public db_test {
protected:
    stored_database_test() { names.database_name = "D:COUNTY."; }

    // Writes the areas (area k is areas[k - 1]) with stored extents 1, 2, 3, 4
    // whatever their nodes, so that a rewrite shows.
    void store(const std::vector<stored_area>& areas) { store_in(files, areas); }

    void store_in(record_files& into, const std::vector<stored_area>& areas) const {
        write_area_record(into, names, {"COUNTY", "0", {}, {}, {}, {}}, decimal(0));
        for (std::size_t k = 1; k <= areas.size(); ++k) {
            const stored_area& a = areas[k - 1];
            write_area_record(into, names, {a.name, a.done_flag, decimal(1), decimal(2), decimal(3), decimal(4)},
                              decimal(static_cast<int>(k)));
            stored_polygon polygon = polygon_of(a.nodes);
            write_polygon(into, names, polygon, decimal(static_cast<int>(k)));
        }
        def.area_count = def.planned_count = decimal(static_cast<int>(areas.size()));
    }

    std::string status_bytes() const { return bytes_of("d/COUNTY.REC"); }
    std::string geometry_bytes() const { return bytes_of("d/COUNTY.GEO"); }
    // The bytes of area k's status record and of its polygon slot.
    static std::string status_record(const std::string& file, int k) {
        return file.substr(static_cast<std::size_t>(k) * area_record_length, area_record_length);
    }
    static std::string polygon_slot(const std::string& file, int k) {
        constexpr std::size_t slot = polygon_slot_records * polygon_record_length;
        return file.substr(static_cast<std::size_t>(k - 1) * slot, slot);
    }

    area_record status_of(int k) {
        area_record record;
        read_area_record(files, h.con, names, record, decimal(k));
        return record;
    }
    stored_polygon polygon_at(int k) {
        stored_polygon polygon;
        read_polygon(files, h.con, names, polygon, decimal(k));
        return polygon;
    }

    std::string row(int r) const {
        std::string text = h.row_text(r);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    settings names;
    mutable definition def;
    headless_console h;
    area_record area;
    stored_polygon stored;
    diagnostics diag;
    colour_scheme colours;
    graphics_state graphics;
    editor_state editor;
    editor_context ctx{h.con, colours, files, names, def, area, stored, graphics, editor, diag};
};

}  // namespace kestran::testing

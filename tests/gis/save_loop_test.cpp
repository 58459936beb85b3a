// An export while another process saves one area over and over, on the real
// disk: every round reads each polygon whole, as one save or the other left
// it, never a slot part old and part new, and the definition's loaded count
// and the status records agree with it.
#include <gdal.h>
#include <ogr_api.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "db/locks.h"
#include "editor/editor_context.h"
#include "editor/node_editor.h"
#include "gis/gis_fixture.h"
#include "support/editor_parts.h"
#include "support/headless.h"

namespace kestran::testing {
namespace {

using vertex_set = std::set<std::pair<double, double>>;

// Area 2 of the demo as stored, and the other polygon the saver stores.
const std::vector<std::pair<int, int>> highgate = {{310, 430}, {340, 600}, {330, 780}, {640, 770},
                                                   {660, 560}, {620, 440}, {470, 410}};
const std::vector<std::pair<int, int>> other_highgate = {{311, 431}, {345, 605}, {330, 780},
                                                         {640, 770}, {660, 560}, {620, 440}};

vertex_set vertices_of(const std::vector<std::pair<int, int>>& nodes) {
    vertex_set set;
    for (const auto& [x, y] : nodes) set.insert({x, y});
    return set;
}

// Each exported feature's vertices, in the layer's order.
std::vector<vertex_set> exported_vertices(const std::string& path) {
    std::vector<vertex_set> features;
    GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (dataset == nullptr) return features;
    OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        vertex_set set;
        OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
        if (geometry != nullptr && OGR_G_GetGeometryCount(geometry) > 0) {
            OGRGeometryH ring = OGR_G_GetGeometryRef(geometry, 0);
            for (int i = 0; i < OGR_G_GetPointCount(ring); ++i) set.insert({OGR_G_GetX(ring, i), OGR_G_GetY(ring, i)});
        }
        features.push_back(std::move(set));
        OGR_F_Destroy(feature);
    }
    GDALClose(dataset);
    return features;
}

// Saves area 2 as one polygon, then the other, a moment apart, until killed.
[[noreturn]] void save_in_a_loop(const std::string& folder, int ready) {
    posix_disk disk;
    drive_map drives;
    drives.current = folder;
    record_files files(disk, drives);
    headless_console h;
    editor_parts parts;
    parts.setup.database_name = "VALLEY.";
    editor_context ctx = parts.context_over(h.con, files);
    read_definition(files, parts.setup, parts.def);
    lock_holder holder;
    if (take_area(files, parts.setup, 2, holder) != lock_answer::granted) ::_exit(2);
    parts.editor.stored_as_loaded = stored_area_bytes(files);
    parts.editor.current_area = 2;
    parts.editor.current_name = "HIGHGATE";
    parts.editor.current_done = 1;
    (void)!::write(ready, "y", 1);
    for (long long round = 0;; ++round) {
        const auto& nodes = round % 2 == 0 ? other_highgate : highgate;
        working_polygon& p = parts.editor.polygon;
        p = working_polygon{};
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            p.work_x[i] = decimal(nodes[i].first);
            p.work_y[i] = decimal(nodes[i].second);
        }
        p.last_node = decimal(static_cast<int>(nodes.size()) - 1);
        if (!save_polygon(ctx)) ::_exit(3);
        // An operator's saves come apart in time; a writer that never lets
        // go of the write lock would keep every reader waiting.
        ::usleep(2000);
    }
}

class save_loop_test : public gis_test {
protected:
    // Each feature's vertices in a fresh export of the demo database.
    std::vector<vertex_set> exported_vertices_after_export() {
        const std::string path = root + "/round" + std::to_string(exports_++) + ".geojson";
        const command_result r = run("export", {path});
        EXPECT_EQ(r.status, 0) << r.err;
        return exported_vertices(path);
    }
    int exports_ = 0;
};

TEST_F(save_loop_test, an_export_while_a_save_runs_in_a_loop_reads_every_polygon_whole) {
    const std::vector<vertex_set> first = exported_vertices_after_export();
    ASSERT_EQ(first.size(), 5U);
    ASSERT_EQ(first[1], vertices_of(highgate));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        ::close(ready[0]);
        save_in_a_loop(folder, ready[1]);
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    std::set<bool> versions_seen;
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<vertex_set> now = exported_vertices_after_export();
        ASSERT_EQ(now.size(), first.size());
        for (std::size_t k = 0; k < now.size(); ++k) {
            if (k == 1) continue;
            EXPECT_EQ(now[k], first[k]) << "area " << k + 1;
        }
        const bool other = now[1] == vertices_of(other_highgate);
        EXPECT_TRUE(other || now[1] == vertices_of(highgate)) << "area 2 was read half saved";
        versions_seen.insert(other);
        const gis::database_contents db = loaded(folder, "VALLEY.");
        EXPECT_EQ(db.values.loaded_count, decimal(5));
        ASSERT_EQ(db.areas.size(), 6U);
        ASSERT_TRUE(db.polygons[1]);
        // The status record's extents are those of the polygon read with it.
        const decimal smallest_x = db.polygons[1]->stored_x[1];
        EXPECT_EQ(db.areas[1].area_min_x, smallest_x);
    }
    ::kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped with status " << WEXITSTATUS(status);
    EXPECT_EQ(versions_seen.size(), 2U) << "the exports did not meet both saves";
}

}  // namespace
}  // namespace kestran::testing

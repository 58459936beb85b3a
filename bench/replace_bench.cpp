// Global replace figures: `global_search_replace` over a full database of
// 1000 digitised areas with 72-node polygons, once with every polygon
// changing (each area's status record and polygon read and written again)
// and once with nothing matching (every area read only). Beside each, in the
// same iteration, its floor: plain C making the same system calls
// (replace_floor.c), with nothing else.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/diagnostics.h"
#include "db/area_status.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "disk_trace.h"
#include "editor/editor_context.h"
#include "editor/global_replace.h"
#include "replace_floor.h"
#include "support/editor_parts.h"
#include "support/headless.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

constexpr int areas = 1000;

// A scratch database of 1000 areas, each polygon holding X 4321 at node 1.
struct replace_database : editor_parts {
    scratch_folder folder;
    posix_disk real;
    tracing_disk tracer{real};
    record_files files{tracer, drives_at(folder.path)};
    headless_console screen;
    editor_context ctx{context_over(screen.con, files)};

    replace_database() {
        setup.database_name = "D:BENCH.";
        def.area_count = def.planned_count = decimal(areas);
        write_bench_areas(files, setup, "BENCH", areas);
    }

    std::string path_of(const char* suffix) const { return (folder.path / "BENCH.").string() + suffix; }

    // One global replace of X `from` by `to`, as typed at the option's questions.
    void replace(const char* from, const char* to) {
        screen.keys.type(std::string(from) + "\r\r" + to + "\r");
        global_search_replace(ctx);
    }
};

// Times the replace and its floor in every iteration; `turn` chooses the
// values so that an iteration finds what the one before left.
void measure(benchmark::State& state, bool changing) {
    replace_database db;
    const std::string status = db.path_of("REC");
    const std::string geometry = db.path_of("GEO");
    auto pass = [&](std::size_t turn) {
        if (!changing) db.replace("1", "2");
        else if (turn % 2 == 0) db.replace("4321", "4322");
        else db.replace("4322", "4321");
    };

    // The floor must make the very calls the layer makes.
    db.tracer.counts = {};
    pass(0);
    pass(1);
    const disk_call_counts layer = db.tracer.counts;
    replace_floor_calls floor{};
    if (replace_floor_pass(status.c_str(), geometry.c_str(), areas, changing ? 1 : 0, &floor) != 0 ||
        replace_floor_pass(status.c_str(), geometry.c_str(), areas, changing ? 1 : 0, &floor) != 0) {
        state.SkipWithError("the floor's system calls failed");
        return;
    }
    if (layer.size_ofs != floor.stats || layer.opens != floor.opens || layer.reads != floor.reads ||
        layer.writes != floor.writes || layer.closes != floor.closes || layer.creates != 0 || layer.others != 0) {
        state.SkipWithError("the floor does not make the layer's system calls");
        return;
    }

    double layer_seconds = 0;
    double floor_seconds = 0;
    std::size_t turn = 0;
    replace_floor_calls unused{};
    for (auto _ : state) {
        const auto start = clock_type::now();
        pass(turn++);
        const auto middle = clock_type::now();
        replace_floor_pass(status.c_str(), geometry.c_str(), areas, changing ? 1 : 0, &unused);
        const auto end = clock_type::now();
        const double layer_time = std::chrono::duration<double>(middle - start).count();
        layer_seconds += layer_time;
        floor_seconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(layer_time);
    }
    state.counters["floor_ms"] = benchmark::Counter(floor_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_seconds > 0 ? layer_seconds / floor_seconds : 0;
    state.counters["opens"] = static_cast<double>(layer.opens / 2);
    state.counters["block_reads"] = static_cast<double>(layer.reads / 2);
    state.counters["block_writes"] = static_cast<double>(layer.writes / 2);
}

void global_replace_every_polygon_changing(benchmark::State& state) { measure(state, true); }
void global_replace_nothing_matching(benchmark::State& state) { measure(state, false); }

BENCHMARK(global_replace_every_polygon_changing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(global_replace_nothing_matching)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestran

// Global replace figures: `global_search_replace` over a full database of
// 1000 digitised areas with 72-node polygons, once with every polygon
// changing (each area's status record and polygon read and written again)
// and once with nothing matching (every area read only). Beside each, in the
// same iteration, its floors: plain C moving the same records with the same
// result (record_floor.c), opening the files per record, keeping them open
// for the pass, and reading each file whole in one call with the records
// parsed from memory; every floor writes each changed record in one pwrite.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "core/diagnostics.h"
#include "db/area_status.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "disk_trace.h"
#include "editor/editor_context.h"
#include "editor/global_replace.h"
#include "record_floor.h"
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

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Times the replace and its two floors in every iteration. Each pass, the
// layer's or a floor's, replaces what the files hold: 4321 by 4322, or back.
void measure(benchmark::State& state, bool changing) {
    replace_database db;
    const std::string status = db.path_of("REC");
    const std::string geometry = db.path_of("GEO");
    bool holds_4321 = true;
    auto pass = [&] {
        if (!changing) db.replace("1", "2");
        else if (holds_4321) db.replace("4321", "4322");
        else db.replace("4322", "4321");
        if (changing) holds_4321 = !holds_4321;
    };
    auto floor_pass = [&](floor_pass_kind kind) {
        const floor_number a{4321, 0}, b{4322, 0}, one{1, 0}, two{2, 0};
        const floor_number from = !changing ? one : holds_4321 ? a : b;
        const floor_number to = !changing ? two : holds_4321 ? b : a;
        if (changing) holds_4321 = !holds_4321;
        return floor_replace_pass(status.c_str(), geometry.c_str(), areas, from, to, kind);
    };

    // The floors must leave the bytes the layer leaves.
    db.tracer.counts = {};
    pass();
    const disk_call_counts layer = db.tracer.counts;
    const std::string status_after = bytes_of(status), geometry_after = bytes_of(geometry);
    pass();
    const std::string status_back = bytes_of(status), geometry_back = bytes_of(geometry);
    if (floor_pass(floor_per_record) != 0 || bytes_of(status) != status_after || bytes_of(geometry) != geometry_after ||
        floor_pass(floor_kept_open) != 0 || bytes_of(status) != status_back || bytes_of(geometry) != geometry_back ||
        floor_pass(floor_whole_files) != 0 || bytes_of(status) != status_after ||
        bytes_of(geometry) != geometry_after) {
        state.SkipWithError("a floor leaves other bytes than the layer's");
        return;
    }

    double layer_seconds = 0, floor_seconds = 0, open_seconds = 0, whole_seconds = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        pass();
        const auto after_layer = clock_type::now();
        const int failed = floor_pass(floor_per_record);
        const auto after_floor = clock_type::now();
        const int failed_open = floor_pass(floor_kept_open);
        const auto after_open = clock_type::now();
        const int failed_whole = floor_pass(floor_whole_files);
        const auto end = clock_type::now();
        if (failed != 0 || failed_open != 0 || failed_whole != 0) {
            state.SkipWithError("a floor's system call failed");
            return;
        }
        const double layer_time = std::chrono::duration<double>(after_layer - start).count();
        layer_seconds += layer_time;
        floor_seconds += std::chrono::duration<double>(after_floor - after_layer).count();
        open_seconds += std::chrono::duration<double>(after_open - after_floor).count();
        whole_seconds += std::chrono::duration<double>(end - after_open).count();
        state.SetIterationTime(layer_time);
    }
    count_floors(state, layer_seconds, floor_seconds, open_seconds);
    state.counters["whole_floor_ms"] = benchmark::Counter(whole_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["whole_ratio"] = whole_seconds > 0 ? layer_seconds / whole_seconds : 0;
    state.counters["opens"] = static_cast<double>(layer.opens + layer.creates);
    state.counters["reads"] = static_cast<double>(layer.reads);
    state.counters["writes"] = static_cast<double>(layer.writes);
    state.counters["size_look_ups"] = static_cast<double>(layer.size_ofs);
}

void global_replace_every_polygon_changing(benchmark::State& state) { measure(state, true); }
void global_replace_nothing_matching(benchmark::State& state) { measure(state, false); }

BENCHMARK(global_replace_every_polygon_changing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(global_replace_nothing_matching)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestran

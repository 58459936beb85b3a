// Database file figures on a full database of 1000 areas with 72-node
// polygons: each operation over every area, next to the bare system calls the
// same operation makes (its size look-ups, opens, 128-byte block reads and
// writes and closes, replayed straight from a trace), and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "db/area_status.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "disk_trace.h"
#include "support/headless.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

constexpr int areas = 1000;

// A scratch database: status records and polygons of every area.
struct database {
    scratch_folder folder;
    posix_disk real;
    tracing_disk recorder{real};
    record_files files{recorder, drives_at(folder.path)};
    settings names;
    headless_console screen;

    database() {
        names.database_name = "D:BENCH.";
        write_bench_areas(files, names, "AREA", areas);
    }

    // One pass of a global replace of X `from` by `to` over every area.
    void global_replace(const decimal& from, const decimal& to) {
        area_record record;
        stored_polygon polygon;
        for (int p = 1; p <= areas; ++p) {
            read_area_record(files, screen.con, names, record, decimal(p));
            if (decimal::parse(record.done_flag).is_zero()) continue;
            read_polygon(files, screen.con, names, polygon, decimal(p));
            bool changed = false;
            const auto count = static_cast<std::size_t>(polygon.node_count.to_integer());
            for (std::size_t i = 1; i <= count; ++i) {
                if (polygon.stored_x[i] == from) {
                    polygon.stored_x[i] = to;
                    changed = true;
                }
            }
            if (!changed) continue;
            record.area_min_x = record.area_min_y = decimal(32000);
            record.area_max_x = record.area_max_y = decimal(-32000);
            for (std::size_t i = 1; i <= count; ++i) {
                if (polygon.stored_x[i] < record.area_min_x) record.area_min_x = polygon.stored_x[i];
                if (polygon.stored_x[i] > record.area_max_x) record.area_max_x = polygon.stored_x[i];
                if (polygon.stored_y[i] < record.area_min_y) record.area_min_y = polygon.stored_y[i];
                if (polygon.stored_y[i] > record.area_max_y) record.area_max_y = polygon.stored_y[i];
            }
            write_area_record(files, names, record, decimal(p));
            write_polygon(files, names, polygon, decimal(p));
        }
    }
};

// Times the layer's operation per iteration and, in the same iteration, the
// replay of its bare system calls.
template <typename Operation>
void measure(benchmark::State& state, const std::vector<std::vector<disk_call>>& traces, Operation&& operation) {
    double layer_seconds = 0;
    double floor_seconds = 0;
    std::size_t turn = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        operation(turn);
        const auto middle = clock_type::now();
        replay(traces[turn % traces.size()]);
        const auto end = clock_type::now();
        const double layer = std::chrono::duration<double>(middle - start).count();
        layer_seconds += layer;
        floor_seconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(layer);
        ++turn;
    }
    const trace_tally tally = tally_of(traces.front());
    state.counters["syscalls_ms"] = benchmark::Counter(floor_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_seconds > 0 ? layer_seconds / floor_seconds : 0;
    state.counters["opens"] = static_cast<double>(tally.opens);
    state.counters["block_reads"] = static_cast<double>(tally.reads);
    state.counters["block_writes"] = static_cast<double>(tally.writes);
}

void write_polygon_every_area(benchmark::State& state) {
    database db;
    std::vector<stored_polygon> polygons;
    for (int p = 1; p <= areas; ++p) polygons.push_back(bench_polygon(p));
    auto operation = [&](std::size_t) {
        for (int p = 1; p <= areas; ++p)
            write_polygon(db.files, db.names, polygons[static_cast<std::size_t>(p - 1)], decimal(p));
    };
    const auto trace = trace_of(db.recorder, [&] { operation(0); });
    measure(state, {trace}, operation);
}

void read_polygon_every_area(benchmark::State& state) {
    database db;
    stored_polygon polygon;
    auto operation = [&](std::size_t) {
        for (int p = 1; p <= areas; ++p) read_polygon(db.files, db.screen.con, db.names, polygon, decimal(p));
        benchmark::DoNotOptimize(polygon);
    };
    const auto trace = trace_of(db.recorder, [&] { operation(0); });
    measure(state, {trace}, operation);
}

void read_area_record_every_area(benchmark::State& state) {
    database db;
    area_record record;
    auto operation = [&](std::size_t) {
        for (int p = 1; p <= areas; ++p) read_area_record(db.files, db.screen.con, db.names, record, decimal(p));
        benchmark::DoNotOptimize(record);
    };
    const auto trace = trace_of(db.recorder, [&] { operation(0); });
    measure(state, {trace}, operation);
}

void global_replace_every_area(benchmark::State& state) {
    database db;
    const decimal a(4321);
    const decimal b(4322);
    // Every polygon changes on every pass: a to b, then b back to a.
    auto operation = [&](std::size_t turn) {
        if (turn % 2 == 0) db.global_replace(a, b);
        else db.global_replace(b, a);
    };
    const auto forth = trace_of(db.recorder, [&] { operation(0); });
    const auto back = trace_of(db.recorder, [&] { operation(1); });
    measure(state, {forth, back}, operation);
}

BENCHMARK(write_polygon_every_area)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(read_polygon_every_area)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(read_area_record_every_area)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(global_replace_every_area)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestran

BENCHMARK_MAIN();

// Database file figures on a full database of 1000 areas with 72-node
// polygons: each operation over every area, next to two honest floors in
// plain C (record_floor.c) that move the same records with the same result,
// one opening and closing the file per record as the layer does, one keeping
// it open for the pass, and next to the replay of the layer's own system
// calls (its size look-ups, opens, reads, writes and closes, from a trace).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/area_status.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "disk_trace.h"
#include "record_floor.h"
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

    std::string path_of(const char* suffix) const { return (folder.path / "BENCH.").string() + suffix; }
    std::string bytes_of(const char* suffix) const {
        std::ifstream in(path_of(suffix), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// The floors of one benchmark: a pass over every area opening the file per
// record, and one keeping it open; each returns 0 when every call worked.
struct floors {
    std::function<int()> per_record;
    std::function<int()> kept_open;
};

// The floors of reading every area's status record or polygon from `path` in
// plain C: `read_at` opening the file per area, `read_open` from a descriptor
// kept open for the pass.
template <typename Record>
floors reading_floors(std::string path, int (*read_open)(int, long, Record*),
                      int (*read_at)(const char*, long, Record*)) {
    const auto pass = [path = std::move(path), read_open, read_at](bool open) {
        Record read{};
        const int fd = open ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        int failed = 0;
        for (int p = 1; p <= areas; ++p) failed |= open ? read_open(fd, p, &read) : read_at(path.c_str(), p, &read);
        if (open) ::close(fd);
        benchmark::DoNotOptimize(read);
        return failed;
    };
    return {[pass] { return pass(false); }, [pass] { return pass(true); }};
}

double seconds_of(const clock_type::time_point& from, const clock_type::time_point& to) {
    return std::chrono::duration<double>(to - from).count();
}

// Times, in every iteration, the layer's operation, the replay of its
// system calls (the trace of the turn just run), and the two plain C floors.
template <typename Operation>
void measure(benchmark::State& state, const std::vector<std::vector<disk_call>>& traces, Operation&& operation,
             const floors& floor) {
    double layer = 0, replayed = 0, per_record = 0, kept_open = 0;
    std::size_t turn = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        const std::size_t trace = operation(turn);
        const auto after_layer = clock_type::now();
        replay(traces[trace % traces.size()]);
        const auto after_replay = clock_type::now();
        const int failed = floor.per_record();
        const auto after_floor = clock_type::now();
        const int failed_open = floor.kept_open();
        const auto end = clock_type::now();
        if (failed != 0 || failed_open != 0) {
            state.SkipWithError("a floor's system call failed");
            return;
        }
        layer += seconds_of(start, after_layer);
        replayed += seconds_of(after_layer, after_replay);
        per_record += seconds_of(after_replay, after_floor);
        kept_open += seconds_of(after_floor, end);
        state.SetIterationTime(seconds_of(start, after_layer));
        ++turn;
    }
    const trace_tally tally = tally_of(traces.front());
    count_floors(state, layer, per_record, kept_open);
    state.counters["replay_ms"] = milliseconds_per_iteration(replayed);
    state.counters["replay_ratio"] = replayed > 0 ? layer / replayed : 0;
    state.counters["opens"] = static_cast<double>(tally.opens);
    state.counters["reads"] = static_cast<double>(tally.reads);
    state.counters["writes"] = static_cast<double>(tally.writes);
}

std::string text_of(const floor_number& n) {
    std::array<char, 32> text{};
    return {text.data(), floor_format_number(text.data(), n)};
}

// The floor's polygons, read by the floor itself; false when they differ
// from what the layer reads.
bool floor_polygons(database& db, std::vector<floor_polygon>& out) {
    out.resize(areas + 1);
    stored_polygon polygon;
    for (int p = 1; p <= areas; ++p) {
        auto& f = out[static_cast<std::size_t>(p)];
        if (floor_read_polygon_at(db.path_of("GEO").c_str(), p, &f) != 0) return false;
        read_polygon(db.files, db.screen.con, db.names, polygon, decimal(p));
        for (std::size_t i = 1; i <= 72; ++i)
            if (text_of(f.x[i]) != polygon.stored_x[i].file_form() ||
                text_of(f.y[i]) != polygon.stored_y[i].file_form())
                return false;
    }
    return true;
}

void write_polygon_every_area(benchmark::State& state) {
    database db;
    std::vector<stored_polygon> polygons;
    for (int p = 1; p <= areas; ++p) polygons.push_back(bench_polygon(p));
    auto operation = [&](std::size_t) {
        for (int p = 1; p <= areas; ++p)
            write_polygon(db.files, db.names, polygons[static_cast<std::size_t>(p - 1)], decimal(p));
        return std::size_t{0};
    };
    const auto trace = trace_of(db.recorder, [&] { operation(0); });
    std::vector<floor_polygon> fp;
    if (!floor_polygons(db, fp)) return state.SkipWithError("the floor reads other numbers than the layer");
    const std::string geometry = db.path_of("GEO");
    const std::string written = db.bytes_of("GEO");
    const auto pass = [&](bool open) {
        const int fd = open ? ::open(geometry.c_str(), O_WRONLY | O_CLOEXEC) : -1;
        int failed = 0;
        for (int p = 1; p <= areas; ++p) {
            const floor_polygon* polygon = &fp[static_cast<std::size_t>(p)];
            failed |= open ? floor_write_polygon(fd, p, polygon) : floor_write_polygon_at(geometry.c_str(), p, polygon);
        }
        if (open) ::close(fd);
        return failed;
    };
    // The floor's file must be the layer's, byte for byte, but for the
    // end-of-file bytes the layer's whole blocks end on.
    std::filesystem::resize_file(geometry, 0);
    const int failed = pass(false);
    const std::string floor_bytes = db.bytes_of("GEO");
    if (failed != 0 || written.compare(0, floor_bytes.size(), floor_bytes) != 0 ||
        written.find_first_not_of('\x1A', floor_bytes.size()) != std::string::npos ||
        written.size() - floor_bytes.size() >= block_size)
        return state.SkipWithError("the floor writes other bytes");
    operation(0);
    measure(state, {trace}, operation, {[&] { return pass(false); }, [&] { return pass(true); }});
}

void read_polygon_every_area(benchmark::State& state) {
    database db;
    stored_polygon polygon;
    auto operation = [&](std::size_t) {
        for (int p = 1; p <= areas; ++p) read_polygon(db.files, db.screen.con, db.names, polygon, decimal(p));
        benchmark::DoNotOptimize(polygon);
        return std::size_t{0};
    };
    const auto trace = trace_of(db.recorder, [&] { operation(0); });
    std::vector<floor_polygon> fp;
    if (!floor_polygons(db, fp)) return state.SkipWithError("the floor reads other numbers than the layer");
    measure(state, {trace}, operation, reading_floors(db.path_of("GEO"), floor_read_polygon, floor_read_polygon_at));
}

void read_area_record_every_area(benchmark::State& state) {
    database db;
    area_record record;
    auto operation = [&](std::size_t) {
        for (int p = 1; p <= areas; ++p) read_area_record(db.files, db.screen.con, db.names, record, decimal(p));
        benchmark::DoNotOptimize(record);
        return std::size_t{0};
    };
    const auto trace = trace_of(db.recorder, [&] { operation(0); });
    const std::string status = db.path_of("REC");
    floor_area check{};
    if (floor_read_area_at(status.c_str(), 7, &check) != 0 || check.name != record.area_name ||
        text_of(check.max_y) != record.area_max_y.file_form())
        return state.SkipWithError("the floor reads another record than the layer");
    measure(state, {trace}, operation, reading_floors(status, floor_read_area, floor_read_area_at));
}

BENCHMARK(write_polygon_every_area)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(read_polygon_every_area)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(read_area_record_every_area)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestran

BENCHMARK_MAIN();

// Polygon editor figures: loading a stored 72-node polygon into the working
// polygon, and saving the working polygon (its geometry slot, the definition's
// loaded count and the area's status record). Each runs next to its floor in
// the same iteration: plain C making the system calls the operation makes
// (its size look-ups, opens, 128-byte block reads and writes and closes,
// recorded once and replayed straight), with nothing else.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "db/area_status.h"
#include "db/definition.h"
#include "db/locks.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "disk_trace.h"
#include "editor/editor_context.h"
#include "editor/editor_menu.h"
#include "editor/node_editor.h"
#include "support/editor_parts.h"
#include "support/headless.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

constexpr int areas = 100;
constexpr int edited_area = 57;  // the polygon loaded and saved
constexpr int nodes = 72;

// A scratch database of `areas` areas, each with a stored 72-node polygon,
// and the editor's state over it.
struct editor_bench_state : editor_parts {
    scratch_folder folder;
    posix_disk real;
    tracing_disk tracer{real};
    record_files files{tracer, drives_at(folder.path)};
    headless_console h;
    editor_context ctx{context_over(h.con, files)};

    editor_bench_state() {
        setup.database_name = "C:BENCH.";
        def = definition{areas, areas, 0, 100000, 0, 100000, areas};
        write_definition(files, setup, def);
        write_area_record(files, setup, {"MAP", "0", {}, {}, {}, {}}, decimal(0));
        for (int p = 1; p <= areas; ++p) {
            stored_polygon polygon;
            polygon.node_count = nodes;
            for (std::size_t i = 1; i <= nodes; ++i) {
                polygon.stored_x[i] = decimal::parse("51234.5") + decimal(static_cast<int>(i) * 10 + p);
                polygon.stored_y[i] = decimal::parse("40678.25") - decimal(static_cast<int>(i));
            }
            write_polygon(files, setup, polygon, decimal(p));
            write_area_record(files, setup, {"DISTRICT NAME", "1", 51000, 52000, 40000, 41000}, decimal(p));
        }
        editor.max_node_number = 71;
        editor.current_area = edited_area;
        editor.current_name = "DISTRICT NAME";
        editor.current_done = 1;
        load_working_polygon(ctx);
    }
    editor_bench_state(const editor_bench_state&) = delete;
    editor_bench_state& operator=(const editor_bench_state&) = delete;
};

// Times the operation per iteration and, in the same iteration, the replay of
// the system calls it made when traced once.
template <typename Operation>
void measure(benchmark::State& state, editor_bench_state& b, Operation&& operation) {
    const std::vector<disk_call> trace = trace_of(b.tracer, operation);
    double layer_seconds = 0;
    double floor_seconds = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        operation();
        const auto middle = clock_type::now();
        replay(trace);
        const auto end = clock_type::now();
        const double layer = std::chrono::duration<double>(middle - start).count();
        layer_seconds += layer;
        floor_seconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(layer);
    }
    const trace_tally tally = tally_of(trace);
    state.counters["syscalls_us"] = benchmark::Counter(floor_seconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_seconds > 0 ? layer_seconds / floor_seconds : 0;
    state.counters["opens"] = static_cast<double>(tally.opens);
    state.counters["block_reads"] = static_cast<double>(tally.reads);
    state.counters["block_writes"] = static_cast<double>(tally.writes);
}

void load_stored_polygon(benchmark::State& state) {
    editor_bench_state b;
    measure(state, b, [&] {
        load_working_polygon(b.ctx);
        benchmark::DoNotOptimize(b.editor.polygon);
    });
}

void save_working_polygon(benchmark::State& state) {
    editor_bench_state b;
    measure(state, b, [&] { save_polygon(b.ctx); });
}

// The plain C floor of a save's locks: the write lock (one byte of the
// holder file) taken and given back with fcntl, and the area's slot and
// status record read in one pread each before the writes and again after.
struct lock_floor {
    int holder = -1;
    int geometry = -1;
    int status = -1;
    std::vector<char> bytes = std::vector<char>(polygon_slot_records * polygon_record_length);

    lock_floor(const std::string& folder, const std::string& name) {
        holder = ::open((folder + "/" + name + ".LCK").c_str(), O_RDWR | O_CLOEXEC);
        geometry = ::open((folder + "/" + name + ".GEO").c_str(), O_RDONLY | O_CLOEXEC);
        status = ::open((folder + "/" + name + ".REC").c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~lock_floor() {
        ::close(holder);
        ::close(geometry);
        ::close(status);
    }
    lock_floor(const lock_floor&) = delete;
    lock_floor& operator=(const lock_floor&) = delete;

    bool lock(short type) const {
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = 0;
        range.l_len = 1;
        return ::fcntl(holder, F_OFD_SETLK, &range) == 0;
    }
    void read_area() {
        const auto slot = static_cast<off_t>((edited_area - 1) * polygon_slot_records * polygon_record_length);
        benchmark::DoNotOptimize(::pread(geometry, bytes.data(), bytes.size(), slot));
        benchmark::DoNotOptimize(::pread(status, bytes.data(), area_record_length, edited_area * area_record_length));
    }
    void run() {
        if (!lock(F_WRLCK)) std::abort();
        read_area();
        read_area();
        (void)lock(F_UNLCK);
    }
};

// What the locks add to one save, on the real disk with the area held by
// this editor: the write lock taken and given back, the stored slot and
// status record read to compare before the writes and read again after.
// Beside it in each iteration, the plain C floor of the same (lock_floor)
// and the whole save with its locks.
void save_locks(benchmark::State& state) {
    editor_bench_state b;
    record_files locked{b.real, drives_at(b.folder.path)};
    editor_context ctx{b.context_over(b.h.con, locked)};
    lock_holder holder;
    if (take_area(locked, b.setup, edited_area, holder) != lock_answer::granted) {
        state.SkipWithError("the area could not be locked");
        return;
    }
    b.editor.stored_as_loaded = stored_area_bytes(locked);
    lock_floor floor(b.folder.path.string(), "BENCH");
    double locks_seconds = 0;
    double floor_seconds = 0;
    double save_seconds = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        {
            const database_gate gate(locked, b.setup, lock_mode::exclusive);
            benchmark::DoNotOptimize(stored_area_bytes(locked) == b.editor.stored_as_loaded);
        }
        benchmark::DoNotOptimize(stored_area_bytes(locked));
        const auto locks_done = clock_type::now();
        floor.run();
        const auto floor_done = clock_type::now();
        save_polygon(ctx);
        const auto end = clock_type::now();
        const double locks = std::chrono::duration<double>(locks_done - start).count();
        locks_seconds += locks;
        floor_seconds += std::chrono::duration<double>(floor_done - locks_done).count();
        save_seconds += std::chrono::duration<double>(end - floor_done).count();
        state.SetIterationTime(locks);
    }
    state.counters["floor_us"] = benchmark::Counter(floor_seconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["save_us"] = benchmark::Counter(save_seconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_seconds > 0 ? locks_seconds / floor_seconds : 0;
    state.counters["share_of_save"] = save_seconds > 0 ? locks_seconds / save_seconds : 0;
}

BENCHMARK(load_stored_polygon)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(save_working_polygon)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(save_locks)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
}  // namespace kestran

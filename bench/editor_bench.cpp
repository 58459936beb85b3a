// Polygon editor figures: loading a stored 72-node polygon into the working
// polygon, and saving the working polygon (its geometry slot, the definition's
// loaded count and the area's status record). Each runs next to its floor in
// the same iteration: plain C making the system calls the operation makes
// (its size look-ups, opens, 128-byte block reads and writes and closes,
// recorded once and replayed straight), with nothing else.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/area_status.h"
#include "db/definition.h"
#include "db/disk.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "editor/editor_context.h"
#include "editor/editor_menu.h"
#include "editor/node_editor.h"
#include "support/headless.h"

namespace kestran {
namespace {

constexpr int areas = 100;
constexpr int area = 57;  // the polygon loaded and saved
constexpr int nodes = 72;

struct disk_call {
    enum kind_t { size_of, open, create, read, write, close, other } kind;
    std::string path;
    std::uint64_t block = 0;
    block_bytes bytes{};
};

// Passes every call on, noting it while a trace is attached.
class tracing_disk : public disk {
public:
    explicit tracing_disk(disk& inner) : inner_(inner) {}
    std::vector<disk_call>* trace = nullptr;

    disk_status open(const std::string& path, int& handle) override {
        note({disk_call::open, path});
        return inner_.open(path, handle);
    }
    disk_status create(const std::string& path, int& handle) override {
        note({disk_call::create, path});
        return inner_.create(path, handle);
    }
    disk_status read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) override {
        note({disk_call::read, {}, block});
        return inner_.read_block(handle, block, bytes, count);
    }
    disk_status write_block(int handle, std::uint64_t block, const block_bytes& bytes) override {
        note({disk_call::write, {}, block, bytes});
        return inner_.write_block(handle, block, bytes);
    }
    disk_status close(int handle) override {
        note({disk_call::close, {}});
        return inner_.close(handle);
    }
    disk_status remove(const std::string& path) override {
        note({disk_call::other, path});
        return inner_.remove(path);
    }
    disk_status size_of(const std::string& path, std::uint64_t& size) override {
        note({disk_call::size_of, path});
        return inner_.size_of(path, size);
    }
    disk_status list(const std::string& directory, std::vector<directory_entry>& entries) override {
        note({disk_call::other, directory});
        return inner_.list(directory, entries);
    }

private:
    void note(disk_call call) {
        if (trace != nullptr) trace->push_back(std::move(call));
    }
    disk& inner_;
};

// The floor: the same system calls in plain C.
void replay(const std::vector<disk_call>& calls) {
    int fd = -1;
    block_bytes buffer{};
    struct stat info {};
    for (const disk_call& call : calls) {
        switch (call.kind) {
            case disk_call::size_of:
                benchmark::DoNotOptimize(::stat(call.path.c_str(), &info));
                break;
            case disk_call::open:
                fd = ::open(call.path.c_str(), O_RDWR | O_CLOEXEC);
                break;
            case disk_call::create:
                fd = ::open(call.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                break;
            case disk_call::read:
                benchmark::DoNotOptimize(
                    ::pread(fd, buffer.data(), block_size, static_cast<off_t>(call.block * block_size)));
                break;
            case disk_call::write:
                benchmark::DoNotOptimize(
                    ::pwrite(fd, call.bytes.data(), block_size, static_cast<off_t>(call.block * block_size)));
                break;
            case disk_call::close:
                ::close(fd);
                break;
            case disk_call::other:
                break;
        }
    }
}

// A scratch database of `areas` areas, each with a stored 72-node polygon,
// and the editor's state over it.
struct editor_bench_state {
    std::string folder;
    posix_disk real;
    tracing_disk tracer{real};
    record_files files;
    headless_console h;
    colour_scheme colours;
    settings setup;
    definition def;
    area_record record;
    stored_polygon stored;
    graphics_state graphics;
    editor_state editor;
    diagnostics diag;
    editor_context ctx{h.con, colours, files, setup, def, record, stored, graphics, editor, diag};

    static std::string make_folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestran-bench-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }
    static drive_map drives(const std::string& dir) {
        drive_map map;
        map.current = dir;
        return map;
    }

    editor_bench_state() : folder(make_folder()), files(tracer, drives(folder)) {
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
        editor.current_area = area;
        editor.current_name = "DISTRICT NAME";
        editor.current_done = 1;
        load_working_polygon(ctx);
    }
    ~editor_bench_state() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    editor_bench_state(const editor_bench_state&) = delete;
    editor_bench_state& operator=(const editor_bench_state&) = delete;
};

using clock_type = std::chrono::steady_clock;

// Times the operation per iteration and, in the same iteration, the replay of
// the system calls it made when traced once.
template <typename Operation>
void measure(benchmark::State& state, editor_bench_state& b, Operation&& operation) {
    std::vector<disk_call> trace;
    b.tracer.trace = &trace;
    operation();
    b.tracer.trace = nullptr;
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
    std::size_t reads = 0, writes = 0, opens = 0;
    for (const disk_call& call : trace) {
        reads += call.kind == disk_call::read;
        writes += call.kind == disk_call::write;
        opens += call.kind == disk_call::open || call.kind == disk_call::create;
    }
    state.counters["syscalls_us"] = benchmark::Counter(floor_seconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_seconds > 0 ? layer_seconds / floor_seconds : 0;
    state.counters["opens"] = static_cast<double>(opens);
    state.counters["block_reads"] = static_cast<double>(reads);
    state.counters["block_writes"] = static_cast<double>(writes);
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

BENCHMARK(load_stored_polygon)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(save_working_polygon)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
}  // namespace kestran

// Database file figures on a full database of 1000 areas with 72-node
// polygons: each operation over every area, next to the bare system calls the
// same operation makes (its size look-ups, opens, 128-byte block reads and
// writes and closes, replayed straight from a trace), and their ratio.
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
#include "support/headless.h"

namespace kestran {
namespace {

constexpr int areas = 1000;

// The disk calls of one run of an operation, with the bytes of each write.
struct trace_step {
    enum kind_t { size_of, open, read, write, close, other } kind;
    std::string path;
    std::uint64_t block = 0;
    block_bytes bytes{};
};

class recording_disk : public disk {
public:
    explicit recording_disk(disk& inner) : inner_(inner) {}
    std::vector<trace_step>* trace = nullptr;

    disk_status open(const std::string& path, int& handle) override {
        note({trace_step::open, path});
        return inner_.open(path, handle);
    }
    disk_status create(const std::string& path, int& handle) override {
        note({trace_step::other, path});
        return inner_.create(path, handle);
    }
    disk_status read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) override {
        note({trace_step::read, {}, block});
        return inner_.read_block(handle, block, bytes, count);
    }
    disk_status write_block(int handle, std::uint64_t block, const block_bytes& bytes) override {
        note({trace_step::write, {}, block, bytes});
        return inner_.write_block(handle, block, bytes);
    }
    disk_status close(int handle) override {
        note({trace_step::close, {}});
        return inner_.close(handle);
    }
    disk_status remove(const std::string& path) override {
        note({trace_step::other, path});
        return inner_.remove(path);
    }
    disk_status size_of(const std::string& path, std::uint64_t& size) override {
        note({trace_step::size_of, path});
        return inner_.size_of(path, size);
    }
    disk_status list(const std::string& directory, std::vector<directory_entry>& entries) override {
        note({trace_step::other, directory});
        return inner_.list(directory, entries);
    }

private:
    void note(trace_step step) {
        if (trace != nullptr) trace->push_back(std::move(step));
    }
    disk& inner_;
};

// The bare system calls of a trace.
void replay(const std::vector<trace_step>& steps) {
    int fd = -1;
    block_bytes buffer{};
    struct stat info {};
    for (const trace_step& step : steps) {
        switch (step.kind) {
        case trace_step::size_of: benchmark::DoNotOptimize(::stat(step.path.c_str(), &info)); break;
        case trace_step::open: fd = ::open(step.path.c_str(), O_RDWR | O_CLOEXEC); break;
        case trace_step::read:
            benchmark::DoNotOptimize(::pread(fd, buffer.data(), block_size, static_cast<off_t>(step.block * block_size)));
            break;
        case trace_step::write:
            benchmark::DoNotOptimize(
                ::pwrite(fd, step.bytes.data(), block_size, static_cast<off_t>(step.block * block_size)));
            break;
        case trace_step::close: ::close(fd); break;
        case trace_step::other: break;
        }
    }
}

// A scratch database: status records and polygons of every area.
struct database {
    std::string directory;
    posix_disk real;
    recording_disk recorder{real};
    record_files files;
    settings names;
    headless_console screen;

    static drive_map drives(const std::string& dir) {
        drive_map map;
        map.current = dir;
        map.directory['D' - 'A'] = dir;
        return map;
    }
    static std::string make_directory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestran-bench-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }

    database() : directory(make_directory()), files(recorder, drives(directory)) {
        names.database_name = "D:BENCH.";
        write_area_record(files, names, {"AREA", "0", {}, {}, {}, {}}, decimal(0));
        for (int p = 1; p <= areas; ++p) {
            stored_polygon polygon = polygon_of(p);
            write_polygon(files, names, polygon, decimal(p));
            write_area_record(files, names, {"AREA NAME", "1", decimal(1000), decimal(9000), decimal(2000), decimal(8000)},
                              decimal(p));
        }
    }
    ~database() {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    static stored_polygon polygon_of(int p) {
        stored_polygon polygon;
        polygon.node_count = decimal(72);
        for (std::size_t i = 1; i <= 72; ++i) {
            polygon.stored_x[i] = decimal::parse("1234.5") + decimal(static_cast<int>(i) * 10 + p % 7);
            polygon.stored_y[i] = decimal::parse("5678.25") - decimal(static_cast<int>(i));
        }
        polygon.stored_x[1] = decimal(4321);  // the value a global replace looks for
        return polygon;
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

using clock_type = std::chrono::steady_clock;

template <typename Operation>
std::vector<trace_step> trace_of(database& db, Operation&& operation) {
    std::vector<trace_step> trace;
    db.recorder.trace = &trace;
    operation();
    db.recorder.trace = nullptr;
    return trace;
}

// Times the layer's operation per iteration and, in the same iteration, the
// replay of its bare system calls.
template <typename Operation>
void measure(benchmark::State& state, const std::vector<std::vector<trace_step>>& traces,
             Operation&& operation) {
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
    const auto& trace = traces.front();
    std::size_t reads = 0, writes = 0, opens = 0;
    for (const trace_step& step : trace) {
        reads += step.kind == trace_step::read;
        writes += step.kind == trace_step::write;
        opens += step.kind == trace_step::open;
    }
    state.counters["syscalls_ms"] = benchmark::Counter(floor_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_seconds > 0 ? layer_seconds / floor_seconds : 0;
    state.counters["opens"] = static_cast<double>(opens);
    state.counters["block_reads"] = static_cast<double>(reads);
    state.counters["block_writes"] = static_cast<double>(writes);
}

void write_polygon_every_area(benchmark::State& state) {
    database db;
    std::vector<stored_polygon> polygons;
    for (int p = 1; p <= areas; ++p) polygons.push_back(database::polygon_of(p));
    auto operation = [&](std::size_t) {
        for (int p = 1; p <= areas; ++p)
            write_polygon(db.files, db.names, polygons[static_cast<std::size_t>(p - 1)], decimal(p));
    };
    const auto trace = trace_of(db, [&] { operation(0); });
    measure(state, {trace}, operation);
}

void read_polygon_every_area(benchmark::State& state) {
    database db;
    stored_polygon polygon;
    auto operation = [&](std::size_t) {
        for (int p = 1; p <= areas; ++p) read_polygon(db.files, db.screen.con, db.names, polygon, decimal(p));
        benchmark::DoNotOptimize(polygon);
    };
    const auto trace = trace_of(db, [&] { operation(0); });
    measure(state, {trace}, operation);
}

void read_area_record_every_area(benchmark::State& state) {
    database db;
    area_record record;
    auto operation = [&](std::size_t) {
        for (int p = 1; p <= areas; ++p) read_area_record(db.files, db.screen.con, db.names, record, decimal(p));
        benchmark::DoNotOptimize(record);
    };
    const auto trace = trace_of(db, [&] { operation(0); });
    measure(state, {trace}, operation);
}

void global_replace_every_area(benchmark::State& state) {
    database db;
    const decimal a(4321);
    const decimal b(4322);
    // Every polygon changes on every pass: a to b, then b back to a.
    auto operation = [&](std::size_t turn) {
        if (turn % 2 == 0)
            db.global_replace(a, b);
        else
            db.global_replace(b, a);
    };
    const auto forth = trace_of(db, [&] { operation(0); });
    const auto back = trace_of(db, [&] { operation(1); });
    measure(state, {forth, back}, operation);
}

BENCHMARK(write_polygon_every_area)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(read_polygon_every_area)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(read_area_record_every_area)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(global_replace_every_area)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestran

BENCHMARK_MAIN();

// What the benchmarks share: a disk that notes the calls the layer makes, the
// replay of those calls as bare system calls (the floor a figure is held
// against), the counters of a figure beside its floors, and the drives and
// polygons of the scratch databases.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/disk.h"
#include "db/polygon_slot.h"
#include "db/record_file.h"
#include "db/settings.h"

namespace kestran {

using clock_type = std::chrono::steady_clock;

// One disk call of an operation: a read or a write moves `length` bytes
// from byte `offset` on (a block, a run of them, or a record's bytes), with
// the bytes of a write; `handle` is the file it moved them in (or the one an
// open made), or the file whose size is asked.
struct disk_call {
    enum kind_t { size_of, size_of_open, open, create, read, write, close, other } kind;
    std::string path;
    std::uint64_t offset = 0;
    std::size_t length = 0;
    std::vector<std::uint8_t> bytes{};
    int handle = -1;
};

// How many calls of each kind went through a tracing disk.
struct disk_call_counts {
    long size_ofs = 0;
    long opens = 0;
    long creates = 0;
    long reads = 0;
    long writes = 0;
    long closes = 0;
    long others = 0;
};

// Passes every call on and counts it; while a trace is attached, also notes
// it there (a call's note, with the bytes of a write, is made only then, so
// that a timed run pays the counts alone).
class tracing_disk : public disk {
public:
    explicit tracing_disk(disk& inner) : inner_(inner) {}
    std::vector<disk_call>* trace = nullptr;
    disk_call_counts counts;

    disk_status open(const std::string& path, int& handle) override;
    disk_status create(const std::string& path, int& handle) override;
    disk_status read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) override;
    disk_status write_block(int handle, std::uint64_t block, const block_bytes& bytes) override;
    disk_status read_blocks(int handle, std::uint64_t first, std::span<std::uint8_t> bytes,
                            std::size_t& count) override;
    disk_status write_blocks(int handle, std::uint64_t first, std::span<const std::uint8_t> bytes) override;
    disk_status write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    disk_status truncate(int handle, std::uint64_t size) override;
    disk_status close(int handle) override;
    disk_status remove(const std::string& path) override;
    disk_status size_of(const std::string& path, std::uint64_t& size) override;
    disk_status size_of_open(int handle, std::uint64_t& size) override;
    disk_status list(const std::string& directory, std::vector<directory_entry>& entries) override;
    disk_status sync(int handle) override;
    disk_status rename(const std::string& from, const std::string& to) override;
    disk_status rename_new(const std::string& from, const std::string& to) override;
    disk_status sync_folder(const std::string& directory) override;

private:
    void note(disk_call call);
    disk& inner_;
};

// The trace of one run of `operation` through `tracer`.
template <typename Operation>
std::vector<disk_call> trace_of(tracing_disk& tracer, Operation&& operation) {
    std::vector<disk_call> trace;
    tracer.trace = &trace;
    operation();
    tracer.trace = nullptr;
    return trace;
}

// The bare system calls of a trace: size look-ups (stat, lseek), opens and creates, reads
// and writes of the same byte runs, closes. Several files may be open at once (the
// status file inside the geometry file's loop, both files of a pass), so each
// call goes to the descriptor the replay opened for the call's handle.
void replay(const std::vector<disk_call>& calls);

// The opens (creates among them), reads and writes (system calls) of a trace.
struct trace_tally {
    std::size_t opens = 0;
    std::size_t reads = 0;
    std::size_t writes = 0;
};
trace_tally tally_of(const std::vector<disk_call>& calls);

// Seconds summed over the iterations as milliseconds an iteration.
benchmark::Counter milliseconds_per_iteration(double seconds);

// The layer's time held against its two floors, from the seconds summed over
// the iterations: each floor's milliseconds an iteration (floor_ms,
// open_floor_ms) and the layer's time as a multiple of it (ratio, open_ratio).
void count_floors(benchmark::State& state, double layer_seconds, double per_record_seconds, double kept_open_seconds);

// Drives C: (the current folder) and D: both leading to `folder`.
drive_map drives_at(const std::filesystem::path& folder);

// Area p's 72-node polygon of the full benchmark database, X 4321 at node 1
// (the value a global replace looks for).
stored_polygon bench_polygon(int p);

// The full benchmark database's status file and geometry file: a title
// record named `title`, then areas 1 to `areas`, each done, with
// bench_polygon as its polygon.
void write_bench_areas(record_files& files, const settings& names, const std::string& title, int areas);

}  // namespace kestran

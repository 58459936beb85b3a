/*
 * Wraps another disk so that calls can be counted and, while a trace vector is attached, recorded,
 * then runs such a trace again straight against the operating system. Each forwarding method bumps
 * a counter, notes the call if tracing is on and hands the inner disk's status back unchanged. The
 * trace then feeds replay, which maps recorded handles to descriptors of its own, and tally_of,
 * which sums it up. The remaining functions turn summed seconds into benchmark counters and fill a
 * scratch database with the same content on every run.
 */
#include "disk_trace.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "core/decimal.h"
#include "db/area_status.h"
#include "db/polygon_geometry.h"

namespace kestran {

disk_status tracing_disk::open(const std::string& path, int& handle) {
    ++counts.opens;
    const disk_status status = inner_.open(path, handle);
    // Noted after the inner call, since the handle that later reads and writes refer to is known
    // only then. A failed open is noted as well.
    if (trace != nullptr) note({disk_call::open, path, 0, 0, {}, handle});
    return status;
}
disk_status tracing_disk::create(const std::string& path, int& handle) {
    ++counts.creates;
    const disk_status status = inner_.create(path, handle);
    if (trace != nullptr) note({disk_call::create, path, 0, 0, {}, handle});
    return status;
}
disk_status tracing_disk::read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) {
    ++counts.reads;
    // The length is the whole block asked for; the count that came back is not recorded, so the
    // replay asks for a full block even at the end of a file.
    if (trace != nullptr) note({disk_call::read, {}, block * block_size, block_size, {}, handle});
    return inner_.read_block(handle, block, bytes, count);
}
disk_status tracing_disk::write_block(int handle, std::uint64_t block, const block_bytes& bytes) {
    ++counts.writes;
    // The bytes are copied into the note, so the trace stays valid after the caller reuses its
    // block.
    if (trace != nullptr)
        note({disk_call::write, {}, block * block_size, block_size, {bytes.begin(), bytes.end()}, handle});
    return inner_.write_block(handle, block, bytes);
}
disk_status tracing_disk::read_blocks(int handle, std::uint64_t first, std::span<std::uint8_t> bytes,
                                      std::size_t& count) {
    // A run of blocks is one call and counts as one read, however many blocks it spans.
    ++counts.reads;
    if (trace != nullptr) note({disk_call::read, {}, first * block_size, bytes.size(), {}, handle});
    return inner_.read_blocks(handle, first, bytes, count);
}
disk_status tracing_disk::write_blocks(int handle, std::uint64_t first, std::span<const std::uint8_t> bytes) {
    ++counts.writes;
    if (trace != nullptr)
        note({disk_call::write, {}, first * block_size, bytes.size(), {bytes.begin(), bytes.end()}, handle});
    return inner_.write_blocks(handle, first, bytes);
}
disk_status tracing_disk::write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    ++counts.writes;
    if (trace != nullptr) note({disk_call::write, {}, offset, bytes.size(), {bytes.begin(), bytes.end()}, handle});
    return inner_.write_bytes(handle, offset, bytes);
}
disk_status tracing_disk::truncate(int handle, std::uint64_t size) {
    ++counts.others;
    // The new size goes into the offset field, but the kind is `other`, which replay passes over.
    if (trace != nullptr) note({disk_call::other, {}, size, 0, {}, handle});
    return inner_.truncate(handle, size);
}
disk_status tracing_disk::close(int handle) {
    ++counts.closes;
    if (trace != nullptr) note({disk_call::close, {}, 0, 0, {}, handle});
    return inner_.close(handle);
}
disk_status tracing_disk::remove(const std::string& path) {
    ++counts.others;
    if (trace != nullptr) note({disk_call::other, path});
    return inner_.remove(path);
}
disk_status tracing_disk::size_of(const std::string& path, std::uint64_t& size) {
    ++counts.size_ofs;
    if (trace != nullptr) note({disk_call::size_of, path});
    return inner_.size_of(path, size);
}
disk_status tracing_disk::size_of_open(int handle, std::uint64_t& size) {
    ++counts.size_ofs;
    if (trace != nullptr) note({disk_call::size_of_open, {}, 0, 0, {}, handle});
    return inner_.size_of_open(handle, size);
}
disk_status tracing_disk::list(const std::string& directory, std::vector<directory_entry>& entries) {
    ++counts.others;
    if (trace != nullptr) note({disk_call::other, directory});
    return inner_.list(directory, entries);
}
disk_status tracing_disk::sync(int handle) {
    ++counts.others;
    if (trace != nullptr) note({disk_call::other, {}});
    return inner_.sync(handle);
}
disk_status tracing_disk::rename(const std::string& from, const std::string& to) {
    ++counts.others;
    if (trace != nullptr) note({disk_call::other, from});
    return inner_.rename(from, to);
}

disk_status tracing_disk::rename_new(const std::string& from, const std::string& to) {
    ++counts.others;
    if (trace != nullptr) note({disk_call::other, from});
    return inner_.rename_new(from, to);
}
disk_status tracing_disk::sync_folder(const std::string& directory) {
    ++counts.others;
    if (trace != nullptr) note({disk_call::other, directory});
    return inner_.sync_folder(directory);
}

// Needs an attached trace: the pointer is not tested here, so each caller checks it first.
void tracing_disk::note(disk_call call) { trace->push_back(std::move(call)); }

void replay(const std::vector<disk_call>& calls) {
    // Descriptor of each traced handle (handles are small numbers).
    std::vector<int> fd_of;
    // Grows the table on demand with -1 for handles not opened yet: handle 5 on an empty table
    // makes six entries. The max keeps a negative handle from turning into a huge index. The
    // reference holds only until the next growth, so use it at once.
    const auto fd = [&](int handle) -> int& {
        const auto at = static_cast<std::size_t>(std::max(handle, 0));
        if (at >= fd_of.size()) fd_of.resize(at + 1, -1);
        return fd_of[at];
    };
    std::vector<std::uint8_t> buffer(1 << 16);
    struct stat info {};
    for (const disk_call& call : calls) {
        switch (call.kind) {
        case disk_call::size_of: benchmark::DoNotOptimize(::stat(call.path.c_str(), &info)); break;
        // Seeking to the end yields the size but moves the file position; pread and pwrite carry
        // their own offsets, so later calls are unaffected.
        case disk_call::size_of_open: benchmark::DoNotOptimize(::lseek(fd(call.handle), 0, SEEK_END)); break;
        case disk_call::open: fd(call.handle) = ::open(call.path.c_str(), O_RDWR | O_CLOEXEC); break;
        case disk_call::create:
            fd(call.handle) = ::open(call.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            break;
        case disk_call::read:
            // The min keeps a long run from being read past the end of the 65536-byte buffer.
            benchmark::DoNotOptimize(::pread(fd(call.handle), buffer.data(), std::min(call.length, buffer.size()),
                                             static_cast<off_t>(call.offset)));
            break;
        case disk_call::write:
            benchmark::DoNotOptimize(
                ::pwrite(fd(call.handle), call.bytes.data(), call.length, static_cast<off_t>(call.offset)));
            break;
        case disk_call::close:
            ::close(fd(call.handle));
            // The system may give the closed number to another file, so the slot must not keep it.
            fd(call.handle) = -1;
            break;
        // Truncates, removes, renames, syncs and listings are not replayed, so their cost is
        // absent from the replayed time.
        case disk_call::other: break;
        }
    }
}

trace_tally tally_of(const std::vector<disk_call>& calls) {
    trace_tally tally;
    for (const disk_call& call : calls) {
        // Each comparison adds 0 or 1. Size look-ups and closes are left out of the tally.
        tally.opens += call.kind == disk_call::open || call.kind == disk_call::create;
        tally.reads += call.kind == disk_call::read;
        tally.writes += call.kind == disk_call::write;
    }
    return tally;
}

benchmark::Counter milliseconds_per_iteration(double seconds) {
    // kAvgIterations divides by the iteration count when reporting: 0.5 seconds over 100
    // iterations shows as 5.
    return benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations);
}

void count_floors(benchmark::State& state, double layer_seconds, double per_record_seconds, double kept_open_seconds) {
    state.counters["floor_ms"] = milliseconds_per_iteration(per_record_seconds);
    // Both sums cover the same iterations, so their quotient needs no averaging: 0.3 s against 0.1
    // s gives 3. A floor of zero time reports 0 instead of dividing by it.
    state.counters["ratio"] = per_record_seconds > 0 ? layer_seconds / per_record_seconds : 0;
    state.counters["open_floor_ms"] = milliseconds_per_iteration(kept_open_seconds);
    state.counters["open_ratio"] = kept_open_seconds > 0 ? layer_seconds / kept_open_seconds : 0;
}

drive_map drives_at(const std::filesystem::path& folder) {
    drive_map map;
    map.current = folder.string();
    // Directories are indexed by drive letter counted from A, so D is entry 3.
    map.directory['D' - 'A'] = folder.string();
    return map;
}

stored_polygon bench_polygon(int p) {
    stored_polygon polygon;
    polygon.node_count = decimal(72);
    for (std::size_t i = 1; i <= 72; ++i) {
        // Nodes count from 1. For p = 8 and i = 2, X is 1234.5 + 20 + 1 = 1255.5 and Y is 5678.25
        // - 2 = 5676.25. The remainder varies X between neighbouring areas; areas seven apart get
        // equal polygons.
        polygon.stored_x[i] = decimal::parse("1234.5") + decimal(static_cast<int>(i) * 10 + p % 7);
        polygon.stored_y[i] = decimal::parse("5678.25") - decimal(static_cast<int>(i));
    }
    // Must follow the loop, which would otherwise overwrite node 1.
    polygon.stored_x[1] = decimal(4321);
    return polygon;
}

void write_bench_areas(record_files& files, const settings& names, const std::string& title, int areas) {
    // Record 0 holds the title, which is why the areas start at 1.
    write_area_record(files, names, {title, "0", {}, {}, {}, {}}, decimal(0));
    for (int p = 1; p <= areas; ++p) {
        stored_polygon polygon = bench_polygon(p);
        write_polygon(files, names, polygon, decimal(p));
        // The limits are fixed numbers, not computed from the polygon; they are wide enough to
        // enclose every one that bench_polygon makes.
        write_area_record(files, names, {"AREA NAME", "1", decimal(1000), decimal(9000), decimal(2000), decimal(8000)},
                          decimal(p));
    }
}

}  // namespace kestran

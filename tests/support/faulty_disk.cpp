/*
 * Stands in front of another disk, counts the calls and makes chosen ones fail. Each operation
 * first asks trips, which counts the call and decides; only a call that is let through is noted in
 * the journal and handed to the inner disk. Runs of blocks are counted block by block, so a fault
 * can fall in the middle of one, while a separate counter takes the whole run as one transfer. The
 * path of each handle is remembered from open or create until close, so that the journal can name
 * files.
 */
#include "support/faulty_disk.h"

#include <algorithm>
#include <filesystem>

namespace kestran {

std::string faulty_disk::name_of(call kind) {
    // The value of the call is the index here, so the names must stand in the order of the
    // enumeration; a value past the end gives its number instead.
    static constexpr std::array<const char*, 13> names = {
        "open", "create", "read_block", "write_block", "close",    "remove", "size_of",
        "list", "sync",   "rename",     "sync_folder", "truncate", "link"};
    const auto at = static_cast<std::size_t>(kind);
    return at < names.size() ? names[at] : "call " + std::to_string(at);
}

std::string faulty_disk::name_of(fault how) {
    static constexpr std::array<const char*, 4> names = {"disk_full", "io_error", "no_room", "short_write"};
    const auto at = static_cast<std::size_t>(how);
    return at < names.size() ? names[at] : "fault " + std::to_string(at);
}

void faulty_disk::fail_at(call kind, int nth, fault how, bool sticky) {
    armed_ = true;
    any_kind_ = false;
    sticky_ = sticky;
    tripped_ = false;
    kind_ = kind;
    // Counted from now, not from the start: if calls(kind) gives 5 and nth is 1, trip_at_ is 6 and
    // the next call of that kind fails.
    trip_at_ = calls(kind) + nth;
    how_ = how;
}

// Like fail_at, but nth runs over the calls of all kinds together; kind_ keeps its old value,
// which trips does not look at in this mode.
void faulty_disk::fail_any_at(int nth, fault how, bool sticky) {
    armed_ = true;
    any_kind_ = true;
    sticky_ = sticky;
    tripped_ = false;
    trip_at_ = total_ + nth;
    how_ = how;
}

// Only disarms: the counters go on, and tripped_ still tells whether the fault was met.
void faulty_disk::heal() { armed_ = false; }

bool faulty_disk::trips(call kind, fault& how) {
    // Block reads and writes are left out here because their public methods count a transfer
    // themselves, one for a whole run.
    if (kind != call::read_block && kind != call::write_block) ++transfers_[static_cast<std::size_t>(kind)];
    // Counting comes before the test of armed_, so calls made while no fault is set still move the
    // base that fail_at starts from.
    const int n = ++counts_[static_cast<std::size_t>(kind)];
    const int total = ++total_;
    const int counted = any_kind_ ? total : n;
    if (!armed_ || (!any_kind_ && kind != kind_)) return false;
    // With trip_at_ 6, a plain fault fails call 6 alone; a sticky one fails 6, 7 and so on until
    // heal or a new fault.
    if (counted == trip_at_ || (sticky_ && counted > trip_at_)) {
        how = how_;
        // Half a block only makes sense for a write, so for other kinds the fault turns into a
        // full disk.
        if (how == fault::short_write && kind != call::write_block) how = fault::disk_full;
        tripped_ = true;
        return true;
    }
    return false;
}

namespace {
disk_status status_of_fault(faulty_disk::fault how) {
    switch (how) {
    case faulty_disk::fault::io_error: return disk_status::io_error;
    case faulty_disk::fault::no_room: return disk_status::no_room;
    case faulty_disk::fault::disk_full:
    case faulty_disk::fault::short_write: break;
    }
    // A short write also reports a full disk; the half that got through is the business of the
    // write methods.
    return disk_status::disk_full;
}
}  // namespace

namespace {

// A path through a folder held open (/proc/self/fd/N/...) as the path of
// that folder, so that a journal names the folders as a reader knows them.
std::string as_named(const std::string& path) {
    constexpr std::string_view held = "/proc/self/fd/";
    if (!path.starts_with(held)) return path;
    // For /proc/self/fd/7/a.txt the link /proc/self/fd/7 is read and "/a.txt" is put behind its
    // target. Without a further slash the whole path is the link, and if it cannot be read the
    // path stays as given.
    const std::size_t slash = path.find('/', held.size());
    std::error_code problem;
    const std::filesystem::path folder = std::filesystem::read_symlink(path.substr(0, slash), problem);
    if (problem) return path;
    return folder.string() + (slash == std::string::npos ? "" : path.substr(slash));
}

}  // namespace

void faulty_disk::note(const char* kind, const std::string& what) {
    if (journal != nullptr) journal->push_back(std::string(kind) + " " + what);
}

void faulty_disk::note(const char* kind, const std::string& path, const std::string& other) {
    // An empty second path adds no blank at the end, as the journal's readers compare whole lines.
    note(kind, as_named(path) + (other.empty() ? "" : " " + as_named(other)));
}

std::string faulty_disk::path_of(int handle) const {
    const auto found = paths_.find(handle);
    // A handle not opened through this object, or already closed, shows as "?".
    return found == paths_.end() ? std::string("?") : found->second;
}

disk_status faulty_disk::open(const std::string& path, int& handle) {
    fault how{};
    if (trips(call::open, how)) return status_of_fault(how);
    const disk_status status = inner_.open(path, handle);
    // The name is worked out now, while the folder it was reached through is still held open.
    if (status == disk_status::ok) paths_[handle] = as_named(path);
    return status;
}

disk_status faulty_disk::create(const std::string& path, int& handle) {
    fault how{};
    if (trips(call::create, how)) return status_of_fault(how);
    const disk_status status = inner_.create(path, handle);
    if (status == disk_status::ok) {
        paths_[handle] = as_named(path);
        note("create", path, "");
    }
    return status;
}

disk_status faulty_disk::one_block_read(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) {
    fault how{};
    if (trips(call::read_block, how)) {
        // The inner disk is not called on this path, so the count has to be cleared here.
        count = 0;
        return status_of_fault(how);
    }
    return inner_.read_block(handle, block, bytes, count);
}

disk_status faulty_disk::one_block_write(int handle, std::uint64_t block, const block_bytes& bytes) {
    fault how{};
    if (trips(call::write_block, how)) {
        if (how == fault::short_write) {
            // Half the block reaches the disk over what it held before; a block
            // that did not exist keeps end-of-file bytes in its second half.
            block_bytes merged{};
            std::size_t count = 0;
            merged.fill(0x1A);
            (void)inner_.read_block(handle, block, merged, count);
            // Must follow the read, which would otherwise put the old bytes back over the new
            // half.
            for (std::size_t i = 0; i < block_size / 2; ++i) merged[i] = bytes[i];
            (void)inner_.write_block(handle, block, merged);
        }
        return status_of_fault(how);
    }
    note("write", path_of(handle));
    return inner_.write_block(handle, block, bytes);
}

disk_status faulty_disk::read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) {
    ++transfers_[static_cast<std::size_t>(call::read_block)];
    return one_block_read(handle, block, bytes, count);
}

disk_status faulty_disk::write_block(int handle, std::uint64_t block, const block_bytes& bytes) {
    ++transfers_[static_cast<std::size_t>(call::write_block)];
    return one_block_write(handle, block, bytes);
}

disk_status faulty_disk::read_blocks(int handle, std::uint64_t first, std::span<std::uint8_t> bytes,
                                     std::size_t& count) {
    ++transfers_[static_cast<std::size_t>(call::read_block)];
    count = 0;
    block_bytes block{};
    // The run is taken in whole blocks, so the size of the span must be a multiple of block_size.
    for (std::size_t at = 0; at < bytes.size(); at += block_size) {
        std::size_t got = 0;
        if (const disk_status status = one_block_read(handle, first + at / block_size, block, got);
            status != disk_status::ok) {
            count = 0;
            return status;
        }
        // The rest of the run is still counted, as one transfer reads it all.
        if (count == at) {
            std::copy_n(block.begin(), got, bytes.begin() + static_cast<std::ptrdiff_t>(at));
            count += got;
        }
    }
    return disk_status::ok;
}

disk_status faulty_disk::write_blocks(int handle, std::uint64_t first, std::span<const std::uint8_t> bytes) {
    ++transfers_[static_cast<std::size_t>(call::write_block)];
    block_bytes block{};
    // Blocks before the failing one stay written. As in read_blocks, the span must hold whole
    // blocks.
    for (std::size_t at = 0; at < bytes.size(); at += block_size) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), block_size, block.begin());
        if (const disk_status status = one_block_write(handle, first + at / block_size, block);
            status != disk_status::ok)
            return status;
    }
    return disk_status::ok;
}

disk_status faulty_disk::write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    ++transfers_[static_cast<std::size_t>(call::write_block)];
    std::size_t done = 0;
    // The loop only counts and notes the blocks touched; the data goes out in one write after it.
    // A part ends at a block edge: 30 bytes starting 10 before an edge make parts of 10 and 20, if
    // a block holds at least 20.
    while (done < bytes.size()) {
        const std::uint64_t at = offset + done;
        const std::size_t part = std::min(block_size - static_cast<std::size_t>(at % block_size), bytes.size() - done);
        fault how{};
        if (trips(call::write_block, how)) {
            // What came before the failing part still reaches the disk. If the part of 20 above
            // trips as a short write, reached is 10 + 10 = 20; with another fault it is 10.
            const std::size_t reached = done + (how == fault::short_write ? part / 2 : 0);
            if (reached > 0) (void)inner_.write_bytes(handle, offset, bytes.first(reached));
            return status_of_fault(how);
        }
        note("write", path_of(handle));
        done += part;
    }
    return inner_.write_bytes(handle, offset, bytes);
}

disk_status faulty_disk::truncate(int handle, std::uint64_t size) {
    fault how{};
    if (trips(call::truncate, how)) return status_of_fault(how);
    note("truncate", path_of(handle));
    return inner_.truncate(handle, size);
}

disk_status faulty_disk::close(int handle) {
    fault how{};
    // Forgotten before the fault is decided, since the handle is closed in both cases and its
    // number may be given out again.
    paths_.erase(handle);
    if (trips(call::close, how)) {
        (void)inner_.close(handle);  // the handle is gone either way
        return status_of_fault(how);
    }
    return inner_.close(handle);
}

disk_status faulty_disk::remove(const std::string& path) {
    fault how{};
    if (trips(call::remove, how)) return status_of_fault(how);
    note("remove", path, "");
    return inner_.remove(path);
}

disk_status faulty_disk::size_of(const std::string& path, std::uint64_t& size) {
    fault how{};
    if (trips(call::size_of, how)) return status_of_fault(how);
    return inner_.size_of(path, size);
}

disk_status faulty_disk::size_of_open(int handle, std::uint64_t& size) {
    fault how{};
    // Shares its counter with size_of, so nth runs over both ways of asking.
    if (trips(call::size_of, how)) return status_of_fault(how);
    return inner_.size_of_open(handle, size);
}

disk_status faulty_disk::list(const std::string& directory, std::vector<directory_entry>& entries) {
    fault how{};
    if (trips(call::list, how)) return status_of_fault(how);
    return inner_.list(directory, entries);
}

disk_status faulty_disk::sync(int handle) {
    fault how{};
    if (trips(call::sync, how)) return status_of_fault(how);
    note("sync", path_of(handle));
    return inner_.sync(handle);
}

disk_status faulty_disk::rename(const std::string& from, const std::string& to) {
    fault how{};
    if (trips(call::rename, how)) return status_of_fault(how);
    note("rename", from, to);
    // Runs after the fault is ruled out and just before the real rename, so a test can act between
    // the two.
    if (before_rename) before_rename(from, to);
    return inner_.rename(from, to);
}

disk_status faulty_disk::rename_new(const std::string& from, const std::string& to) {
    fault how{};
    // Counted as a rename too, so a fault on that kind can hit either form; only the journal tells
    // them apart.
    if (trips(call::rename, how)) return status_of_fault(how);
    note("rename_new", from, to);
    if (before_rename) before_rename(from, to);
    return inner_.rename_new(from, to);
}

disk_status faulty_disk::second_name(const std::string& from, const std::string& to) {
    fault how{};
    if (trips(call::link, how)) return status_of_fault(how);
    note("link", from, to);
    return inner_.second_name(from, to);
}

disk_status faulty_disk::sync_folder(const std::string& directory) {
    fault how{};
    if (trips(call::sync_folder, how)) return status_of_fault(how);
    note("sync_folder", directory, "");
    return inner_.sync_folder(directory);
}

}  // namespace kestran

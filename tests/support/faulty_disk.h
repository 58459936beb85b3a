// The disk double for tests: the real disk behind it, any one call failed on
// demand.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/disk.h"

namespace kestran {

// A disk that passes every call to another one and fails the Nth call of one
// kind on demand: disk full, an I/O error, or a short write (the first half
// of the block reaches the disk, then the write reports the disk full). With
// a journal attached it also notes, in order, each call that makes, changes,
// flushes or renames a file, as "kind path" ("rename from to").
class faulty_disk : public disk {
public:
    enum class call : std::uint8_t {
        open,
        create,
        read_block,
        write_block,
        close,
        remove,
        size_of,
        list,
        sync,
        rename,
        sync_folder,
        truncate,
        link,
    };
    enum class fault : std::uint8_t { disk_full, io_error, no_room, short_write };

    explicit faulty_disk(disk& inner) : inner_(inner) {}

    // A call's and a fault's name as a sweep's label shows it ("write_block",
    // "short_write").
    static std::string name_of(call kind);
    static std::string name_of(fault how);

    // Fails the nth call (1-based, counted from now) of the given kind; with
    // `sticky` every later call of that kind fails as well.
    void fail_at(call kind, int nth, fault how, bool sticky = false);
    // Fails the nth call of any kind (1-based, counted from now), and with
    // `sticky` every call after it; a short write fails a call other than a
    // block write as a full disk.
    void fail_any_at(int nth, fault how, bool sticky = false);
    void heal();
    // Calls of a kind; a run of blocks counts as one read_block or
    // write_block call per block, as the faults are counted.
    int calls(call kind) const { return counts_[static_cast<std::size_t>(kind)]; }
    // System calls of a kind: a run of blocks moved in one transfer counts once.
    int transfers(call kind) const { return transfers_[static_cast<std::size_t>(kind)]; }
    // Whether a fault has fired since the last fail_at or fail_any_at.
    bool tripped() const { return tripped_; }
    // Where the calls are noted, when set.
    std::vector<std::string>* journal = nullptr;
    // Run just before each rename passes on (either kind), with its two
    // paths: another process's file made at the last moment.
    std::function<void(const std::string& from, const std::string& to)> before_rename;

    disk_status open(const std::string& path, int& handle) override;
    disk_status create(const std::string& path, int& handle) override;
    disk_status read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) override;
    disk_status write_block(int handle, std::uint64_t block, const block_bytes& bytes) override;
    // A run fails at the block whose count the fault names: a read returns
    // nothing, a write leaves the blocks before it written.
    disk_status read_blocks(int handle, std::uint64_t first, std::span<std::uint8_t> bytes,
                            std::size_t& count) override;
    disk_status write_blocks(int handle, std::uint64_t first, std::span<const std::uint8_t> bytes) override;
    // Counted as a write_block call for every block the bytes touch, failed
    // at the block the fault names as a run is: the bytes before that block
    // are written (a short write adds the first half of that block's part).
    disk_status write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    disk_status truncate(int handle, std::uint64_t size) override;
    disk_status close(int handle) override;
    disk_status remove(const std::string& path) override;
    disk_status size_of(const std::string& path, std::uint64_t& size) override;
    // Counted and failed as a size_of call: a size look-up either way.
    disk_status size_of_open(int handle, std::uint64_t& size) override;
    disk_status list(const std::string& directory, std::vector<directory_entry>& entries) override;
    disk_status sync(int handle) override;
    void start_sync(int handle) override { inner_.start_sync(handle); }
    disk_status rename(const std::string& from, const std::string& to) override;
    // Counted and failed as a rename call, noted as "rename_new from to".
    disk_status rename_new(const std::string& from, const std::string& to) override;
    disk_status sync_folder(const std::string& directory) override;
    // Counted and failed as a link call, noted as "link from to".
    disk_status second_name(const std::string& from, const std::string& to) override;

private:
    // The fault for this call, if it is the one to fail.
    bool trips(call kind, fault& how);
    disk_status one_block_read(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count);
    disk_status one_block_write(int handle, std::uint64_t block, const block_bytes& bytes);
    void note(const char* kind, const std::string& what);
    // The same for one or two paths, a folder held open named by its path.
    void note(const char* kind, const std::string& path, const std::string& other);
    std::string path_of(int handle) const;

    disk& inner_;
    std::array<int, 13> counts_{};
    std::array<int, 13> transfers_{};
    std::map<int, std::string> paths_;  // open handles, for the journal
    bool armed_ = false;
    bool any_kind_ = false;
    bool tripped_ = false;
    int total_ = 0;
    bool sticky_ = false;
    call kind_ = call::open;
    int trip_at_ = 0;
    fault how_ = fault::disk_full;
};

}  // namespace kestran

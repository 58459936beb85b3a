// A disk held in memory: files are byte strings keyed by path, in the
// folders the disk is made with. It behaves as the POSIX disk does for the
// calls the record file layer makes: a block written or bytes written past
// the end grow the file (a gap reads as zero bytes), a read past the end
// gives fewer bytes or none, a folder lists the files made in it.
//
// An import builds a new database's files on one, record by record without
// a system call, and then puts each file out to the real disk whole
// (put_out_whole in durable_move.h). The fuzz targets run the record layer
// on one, so that their millions of runs touch no real file system.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/disk.h"

namespace kestran {

class memory_disk : public disk {
public:
    // The folder a disk made without folders holds its files in.
    static constexpr const char* directory = "/memory";
    // The longest file that disk takes: far beyond what a fuzz input makes,
    // so that a record number near the end of the address range is refused
    // as a full disk and costs no memory.
    static constexpr std::uint64_t bounded_file = std::uint64_t{1} << 24;

    memory_disk() = default;
    // Files may be made in `folders` (paths as the record layer resolves
    // them), each up to `largest_file` bytes; a file that memory cannot hold
    // is refused as a full disk.
    memory_disk(std::vector<std::string> folders, std::uint64_t largest_file);

    disk_status open(const std::string& path, int& handle) override;
    disk_status create(const std::string& path, int& handle) override;
    disk_status read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) override;
    disk_status write_block(int handle, std::uint64_t block, const block_bytes& bytes) override;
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

    // The bytes of the file at `path`; nullptr when there is none.
    const std::string* file_at(const std::string& path) const;

    // By name in the folder of a disk made without folders: the file made
    // or replaced whole, its bytes (empty when there is none), whether it is
    // there.
    void put(const std::string& name, const std::string& bytes);
    std::string bytes_of(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Handles given out and not yet closed.
    std::size_t open_handles() const { return handles_.size(); }

private:
    bool holds_folder(const std::string& folder) const;
    // The file open on `handle`; nullptr for a handle not given out.
    std::string* open_file(int handle);
    // `file` made at least `end` bytes long (zero bytes added); false when
    // that is past the largest file or more than memory holds.
    bool reach(std::string& file, std::uint64_t end) const;

    std::vector<std::string> folders_{directory};
    std::uint64_t largest_file_ = bounded_file;
    std::map<std::string, std::string> files_;  // path to bytes
    std::map<int, std::string> handles_;        // handle to path
    int next_handle_ = 3;
};

}  // namespace kestran

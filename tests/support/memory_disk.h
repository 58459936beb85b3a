// The disk double held in memory: files are byte strings keyed by path, so
// the fuzz targets' millions of runs touch no real file system. It behaves as the
// POSIX disk does for the calls the record file layer makes: a block written
// or bytes written past the end grow the file (a gap reads as zero bytes), a read past the
// end gives fewer bytes or none.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/disk.h"

namespace kestran {

class memory_disk : public disk {
public:
    // The directory every drive and the current directory stand for.
    static constexpr const char* directory = "/memory";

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

    // The file of a name in the directory, made or replaced whole.
    void put(const std::string& name, const std::string& bytes);
    // The bytes of a file; empty when there is none.
    std::string bytes_of(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Handles given out and not yet closed.
    std::size_t open_handles() const { return handles_.size(); }

private:
    std::map<std::string, std::string> files_;  // path to bytes
    std::map<int, std::string> handles_;        // handle to path
    int next_handle_ = 3;
};

}  // namespace kestran

// A disk that passes each call every disk must answer to another one: the
// base of the doubles that change a few calls (a slow write, a signal at a
// write). The calls a disk need not answer itself (runs of blocks, locks)
// stay the disk's own, block by block and granting every lock, unless a
// double passes them on too.
#pragma once

#include <string>
#include <vector>

#include "db/disk.h"

namespace kestran {

class passing_disk : public disk {
public:
    explicit passing_disk(disk& inner) : inner_(inner) {}
    disk_status open(const std::string& path, int& handle) override { return inner_.open(path, handle); }
    disk_status create(const std::string& path, int& handle) override { return inner_.create(path, handle); }
    disk_status read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) override {
        return inner_.read_block(handle, block, bytes, count);
    }
    disk_status write_block(int handle, std::uint64_t block, const block_bytes& bytes) override {
        return inner_.write_block(handle, block, bytes);
    }
    disk_status write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        return inner_.write_bytes(handle, offset, bytes);
    }
    disk_status truncate(int handle, std::uint64_t size) override { return inner_.truncate(handle, size); }
    disk_status close(int handle) override { return inner_.close(handle); }
    disk_status remove(const std::string& path) override { return inner_.remove(path); }
    disk_status size_of(const std::string& path, std::uint64_t& size) override { return inner_.size_of(path, size); }
    disk_status size_of_open(int handle, std::uint64_t& size) override { return inner_.size_of_open(handle, size); }
    disk_status list(const std::string& directory, std::vector<directory_entry>& entries) override {
        return inner_.list(directory, entries);
    }
    disk_status sync(int handle) override { return inner_.sync(handle); }
    void start_sync(int handle) override { inner_.start_sync(handle); }
    disk_status rename(const std::string& from, const std::string& to) override { return inner_.rename(from, to); }
    disk_status rename_new(const std::string& from, const std::string& to) override {
        return inner_.rename_new(from, to);
    }
    disk_status sync_folder(const std::string& directory) override { return inner_.sync_folder(directory); }
    disk_status second_name(const std::string& from, const std::string& to) override {
        return inner_.second_name(from, to);
    }

protected:
    disk& inner_;
};

}  // namespace kestran

// A disk that sends the process SIGTERM as its Nth block write begins, as a
// kill arriving while files are written (a write of bytes counts a write for
// every block it touches); every call passes to another disk.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "db/disk.h"

namespace kestran {

class signalling_disk : public disk {
public:
    signalling_disk(disk& inner, int nth) : inner_(inner), nth_(nth) {}
    disk_status open(const std::string& path, int& handle) override { return inner_.open(path, handle); }
    disk_status create(const std::string& path, int& handle) override { return inner_.create(path, handle); }
    disk_status read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) override {
        return inner_.read_block(handle, block, bytes, count);
    }
    disk_status write_block(int handle, std::uint64_t block, const block_bytes& bytes) override {
        if (++writes_ == nth_) std::raise(SIGTERM);
        return inner_.write_block(handle, block, bytes);
    }
    disk_status write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        const auto blocks =
            bytes.empty() ? 0 : static_cast<int>((offset + bytes.size() - 1) / block_size - offset / block_size + 1);
        if (writes_ < nth_ && writes_ + blocks >= nth_) std::raise(SIGTERM);
        writes_ += blocks;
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
    disk_status rename(const std::string& from, const std::string& to) override { return inner_.rename(from, to); }
    disk_status rename_new(const std::string& from, const std::string& to) override {
        return inner_.rename_new(from, to);
    }
    disk_status sync_folder(const std::string& directory) override { return inner_.sync_folder(directory); }

private:
    disk& inner_;
    int nth_;
    int writes_ = 0;
};

}  // namespace kestran

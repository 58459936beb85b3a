// A disk whose block writes are slow: each write (of a block or of bytes)
// waits `delay` first, and the first of them writes one byte to `notify_fd`
// as it begins, so that another process can act while a write is under way
// (a kill arriving in the middle of an area's writes). Every call passes to
// another disk.
#pragma once

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "db/disk.h"

namespace kestran {

class slow_disk : public disk {
public:
    slow_disk(disk& inner, std::chrono::milliseconds delay, int notify_fd)
        : inner_(inner), delay_(delay), notify_fd_(notify_fd) {}
    disk_status open(const std::string& path, int& handle) override { return inner_.open(path, handle); }
    disk_status create(const std::string& path, int& handle) override { return inner_.create(path, handle); }
    disk_status read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) override {
        return inner_.read_block(handle, block, bytes, count);
    }
    disk_status read_blocks(int handle, std::uint64_t first, std::span<std::uint8_t> bytes,
                            std::size_t& count) override {
        return inner_.read_blocks(handle, first, bytes, count);
    }
    disk_status write_blocks(int handle, std::uint64_t first, std::span<const std::uint8_t> bytes) override {
        wait();
        return inner_.write_blocks(handle, first, bytes);
    }
    disk_status write_block(int handle, std::uint64_t block, const block_bytes& bytes) override {
        wait();
        return inner_.write_block(handle, block, bytes);
    }
    disk_status write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        wait();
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
    void wait() {
        if (!notified_) {
            notified_ = true;
            const char byte = 'w';
            [[maybe_unused]] const ssize_t n = ::write(notify_fd_, &byte, 1);
        }
        // sleep_for sleeps the whole time, through the signals that come.
        std::this_thread::sleep_for(delay_);
    }

    disk& inner_;
    std::chrono::milliseconds delay_;
    int notify_fd_;
    bool notified_ = false;
};

}  // namespace kestran

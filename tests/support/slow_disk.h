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
#include "support/passing_disk.h"

namespace kestran {

class slow_disk : public passing_disk {
public:
    slow_disk(disk& inner, std::chrono::milliseconds delay, int notify_fd)
        : passing_disk(inner), delay_(delay), notify_fd_(notify_fd) {}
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

    std::chrono::milliseconds delay_;
    int notify_fd_;
    bool notified_ = false;
};

}  // namespace kestran

// A disk that sends the process SIGTERM as its Nth block write begins, as a
// kill arriving while files are written (a write of bytes counts a write for
// every block it touches); every call passes to another disk.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "db/disk.h"
#include "support/passing_disk.h"

namespace kestran {

class signalling_disk : public passing_disk {
public:
    signalling_disk(disk& inner, int nth) : passing_disk(inner), nth_(nth) {}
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

private:
    int nth_;
    int writes_ = 0;
};

}  // namespace kestran

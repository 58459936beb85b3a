#include "support/memory_disk.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kestran {

namespace {

// Gives "/memory" for "/memory/A", and "." for a path without a slash.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Files far beyond what a fuzz input can make are refused as a full disk, so
// a record number near the end of the address range costs no memory.
constexpr std::uint64_t largest_file = std::uint64_t{1} << 24;

}  // namespace

disk_status memory_disk::open(const std::string& path, int& handle) {
    if (files_.find(path) == files_.end()) return disk_status::not_found;
    handle = next_handle_++;
    handles_[handle] = path;
    return disk_status::ok;
}

disk_status memory_disk::create(const std::string& path, int& handle) {
    if (directory_of(path) != directory) return disk_status::io_error;
    // Indexing the map makes the file when it is new; clearing it empties one that was already
    // there.
    files_[path].clear();
    handle = next_handle_++;
    handles_[handle] = path;
    return disk_status::ok;
}

disk_status memory_disk::read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) {
    count = 0;
    const auto open = handles_.find(handle);
    if (open == handles_.end()) return disk_status::io_error;
    const std::string& file = files_[open->second];
    // Tested before the multiplication below, which could wrap round for a huge block number.
    // Reading past the end is no error: the status is ok and the count 0.
    if (block >= largest_file / block_size) return disk_status::ok;
    const std::uint64_t offset = block * block_size;
    if (offset >= file.size()) return disk_status::ok;
    // The last block may be partial: a file 5 bytes longer than one block gives 5 for block 1. The
    // rest of the caller's buffer is left untouched.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, file.size() - offset));
    std::memcpy(bytes.data(), file.data() + offset, count);
    return disk_status::ok;
}

disk_status memory_disk::write_block(int handle, std::uint64_t block, const block_bytes& bytes) {
    const auto open = handles_.find(handle);
    if (open == handles_.end()) return disk_status::io_error;
    if (block >= largest_file / block_size) return disk_status::disk_full;
    std::string& file = files_[open->second];
    const std::uint64_t end = (block + 1) * block_size;
    // The file only ever grows here, so writing an early block keeps what lies behind it.
    if (file.size() < end) file.resize(static_cast<std::size_t>(end), '\0');
    std::memcpy(file.data() + block * block_size, bytes.data(), block_size);
    return disk_status::ok;
}

disk_status memory_disk::write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    const auto open = handles_.find(handle);
    if (open == handles_.end()) return disk_status::io_error;
    // Subtracting from the limit avoids a sum that could wrap, and the first test keeps the
    // difference from going below zero. With offset 16777210 there is room for 6 bytes, so 10 are
    // refused.
    if (offset > largest_file || bytes.size() > largest_file - offset) return disk_status::disk_full;
    std::string& file = files_[open->second];
    const std::uint64_t end = offset + bytes.size();
    if (file.size() < end) file.resize(static_cast<std::size_t>(end), '\0');
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
    return disk_status::ok;
}

disk_status memory_disk::truncate(int handle, std::uint64_t size) {
    const auto open = handles_.find(handle);
    if (open == handles_.end()) return disk_status::io_error;
    if (size > largest_file) return disk_status::disk_full;
    files_[open->second].resize(static_cast<std::size_t>(size), '\0');
    return disk_status::ok;
}

disk_status memory_disk::close(int handle) {
    // Closing the same handle twice gives an I/O error the second time.
    return handles_.erase(handle) == 1 ? disk_status::ok : disk_status::io_error;
}

disk_status memory_disk::remove(const std::string& path) {
    return files_.erase(path) == 1 ? disk_status::ok : disk_status::not_found;
}

disk_status memory_disk::size_of(const std::string& path, std::uint64_t& size) {
    const auto found = files_.find(path);
    if (found == files_.end()) return disk_status::not_found;
    size = found->second.size();
    return disk_status::ok;
}

disk_status memory_disk::size_of_open(int handle, std::uint64_t& size) {
    const auto open = handles_.find(handle);
    if (open == handles_.end()) return disk_status::io_error;
    size = files_[open->second].size();
    return disk_status::ok;
}

disk_status memory_disk::list(const std::string& wanted, std::vector<directory_entry>& entries) {
    entries.clear();
    if (wanted != directory) return disk_status::not_found;
    for (const auto& [path, bytes] : files_)
        if (directory_of(path) == wanted) entries.push_back({path.substr(wanted.size() + 1), bytes.size()});
    return disk_status::ok;
}

// Memory needs no flushing, so this just checks that the handle is open.
disk_status memory_disk::sync(int handle) {
    return handles_.count(handle) == 1 ? disk_status::ok : disk_status::io_error;
}

disk_status memory_disk::rename(const std::string& from, const std::string& to) {
    const auto found = files_.find(from);
    if (found == files_.end()) return disk_status::not_found;
    // The bytes are taken out before the entry is erased, as erasing ends the iterator's life. A
    // file already at `to` is replaced, and renaming a file to itself keeps its bytes.
    std::string bytes = std::move(found->second);
    files_.erase(found);
    files_[to] = std::move(bytes);
    return disk_status::ok;
}

disk_status memory_disk::rename_new(const std::string& from, const std::string& to) {
    if (files_.count(to) == 1) return disk_status::name_taken;
    return rename(from, to);
}

disk_status memory_disk::sync_folder(const std::string& wanted) {
    return wanted == directory ? disk_status::ok : disk_status::not_found;
}

void memory_disk::put(const std::string& name, const std::string& bytes) {
    files_[std::string(directory) + "/" + name] = bytes;
}

std::string memory_disk::bytes_of(const std::string& name) const {
    // Looked up with find, because indexing would add an empty file and is not allowed in a const
    // method.
    const auto found = files_.find(std::string(directory) + "/" + name);
    return found == files_.end() ? std::string() : found->second;
}

bool memory_disk::exists(const std::string& name) const {
    return files_.count(std::string(directory) + "/" + name) == 1;
}

}  // namespace kestran

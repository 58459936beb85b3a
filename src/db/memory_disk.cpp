/*
 * Keeps a disk's files in memory, each as one string of bytes under its full path, and answers the
 * disk calls from them. A handle is a number that stands for a path: open and create hand it out,
 * the block and byte calls turn it back into the file through open_file, and close forgets it
 * while the bytes stay. Writes grow a file through reach, which holds them to the size limit given
 * at construction, so that a full disk can be played out.
 */
#include "db/memory_disk.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace kestran {

namespace {

// The part before the last slash: "MAPS/A.DAT" gives "MAPS", and a bare "A.DAT" gives ".".
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

memory_disk::memory_disk(std::vector<std::string> folders, std::uint64_t largest_file)
    : folders_(std::move(folders)), largest_file_(largest_file) {}

bool memory_disk::holds_folder(const std::string& folder) const {
    return std::find(folders_.begin(), folders_.end(), folder) != folders_.end();
}

// Null for a handle that is not open, which the callers turn into io_error.
std::string* memory_disk::open_file(int handle) {
    const auto open = handles_.find(handle);
    return open == handles_.end() ? nullptr : &files_[open->second];
}

// Grows the file with zero bytes until it is `end` long and never shortens it. On false the file
// is as it was, since a failed resize leaves a string unchanged.
bool memory_disk::reach(std::string& file, std::uint64_t end) const {
    if (end > largest_file_) return false;
    if (file.size() >= end) return true;
    try {
        file.resize(static_cast<std::size_t>(end), '\0');
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

disk_status memory_disk::open(const std::string& path, int& handle) {
    if (files_.find(path) == files_.end()) return disk_status::not_found;
    handle = next_handle_++;
    handles_[handle] = path;
    return disk_status::ok;
}

// An existing file is emptied, not refused.
disk_status memory_disk::create(const std::string& path, int& handle) {
    if (!holds_folder(directory_of(path))) return disk_status::io_error;
    files_[path].clear();
    handle = next_handle_++;
    handles_[handle] = path;
    return disk_status::ok;
}

disk_status memory_disk::read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) {
    count = 0;
    const std::string* file = open_file(handle);
    if (file == nullptr) return disk_status::io_error;
    // Tested by division before the multiplication below, so that a huge block number cannot
    // overflow the offset. Reading past the end is no error: it answers ok with a count of 0.
    if (block >= largest_file_ / block_size) return disk_status::ok;
    const std::uint64_t offset = block * block_size;
    if (offset >= file->size()) return disk_status::ok;
    // The last block may be short: were blocks 512 bytes, block 1 of a 700-byte file would give
    // 188. The rest of `bytes` is left untouched.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, file->size() - offset));
    std::memcpy(bytes.data(), file->data() + offset, count);
    return disk_status::ok;
}

disk_status memory_disk::write_block(int handle, std::uint64_t block, const block_bytes& bytes) {
    std::string* file = open_file(handle);
    if (file == nullptr) return disk_status::io_error;
    if (block >= largest_file_ / block_size || !reach(*file, (block + 1) * block_size)) return disk_status::disk_full;
    std::memcpy(file->data() + block * block_size, bytes.data(), block_size);
    return disk_status::ok;
}

disk_status memory_disk::write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::string* file = open_file(handle);
    if (file == nullptr) return disk_status::io_error;
    // Compares with the room left instead of adding first, as the sum could wrap. With a limit of
    // 1000, 200 bytes at offset 900 are refused, since only 100 fit. A gap between the old end and
    // the offset is filled with zeros.
    if (offset > largest_file_ || bytes.size() > largest_file_ - offset || !reach(*file, offset + bytes.size()))
        return disk_status::disk_full;
    std::copy(bytes.begin(), bytes.end(), file->begin() + static_cast<std::ptrdiff_t>(offset));
    return disk_status::ok;
}

disk_status memory_disk::truncate(int handle, std::uint64_t size) {
    std::string* file = open_file(handle);
    if (file == nullptr) return disk_status::io_error;
    if (size < file->size()) file->resize(static_cast<std::size_t>(size));
    // After a cut the size is already reached and nothing is added; a larger size extends the file
    // with zeros.
    return reach(*file, size) ? disk_status::ok : disk_status::disk_full;
}

disk_status memory_disk::close(int handle) {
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
    const std::string* file = open_file(handle);
    if (file == nullptr) return disk_status::io_error;
    size = file->size();
    return disk_status::ok;
}

disk_status memory_disk::list(const std::string& wanted, std::vector<directory_entry>& entries) {
    entries.clear();
    if (!holds_folder(wanted)) return disk_status::not_found;
    for (const auto& [path, bytes] : files_)
        if (directory_of(path) == wanted) entries.push_back({path.substr(wanted.size() + 1), bytes.size()});
    return disk_status::ok;
}

disk_status memory_disk::sync(int handle) {
    return handles_.count(handle) == 1 ? disk_status::ok : disk_status::io_error;
}

disk_status memory_disk::rename(const std::string& from, const std::string& to) {
    const auto found = files_.find(from);
    if (found == files_.end()) return disk_status::not_found;
    // The bytes are taken out before the erase destroys them, and stored after it, so renaming a
    // file to its own name keeps it. A file already at `to` is replaced.
    std::string bytes = std::move(found->second);
    files_.erase(found);
    files_[to] = std::move(bytes);
    return disk_status::ok;
}

disk_status memory_disk::rename_new(const std::string& from, const std::string& to) {
    // Asked first, so a taken name is reported even when `from` does not exist.
    if (files_.count(to) == 1) return disk_status::name_taken;
    return rename(from, to);
}

disk_status memory_disk::sync_folder(const std::string& wanted) {
    return holds_folder(wanted) ? disk_status::ok : disk_status::not_found;
}

const std::string* memory_disk::file_at(const std::string& path) const {
    const auto found = files_.find(path);
    return found == files_.end() ? nullptr : &found->second;
}

// Sets a file's bytes directly, with no handle and without asking the size limit or the folder
// list.
void memory_disk::put(const std::string& name, const std::string& bytes) {
    files_[std::string(directory) + "/" + name] = bytes;
}

// A missing file and an empty one both give an empty string; `exists` tells them apart.
std::string memory_disk::bytes_of(const std::string& name) const {
    const std::string* file = file_at(std::string(directory) + "/" + name);
    return file == nullptr ? std::string() : *file;
}

bool memory_disk::exists(const std::string& name) const {
    return file_at(std::string(directory) + "/" + name) != nullptr;
}

}  // namespace kestran

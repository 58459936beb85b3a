// The disk seam: the few operating system calls the record file layer makes.
// Files are read in whole 128-byte blocks at a block index, one block or a
// run of consecutive blocks in one transfer, and written in whole blocks the
// same way or as a run of bytes at any offset (a fixed-length record);
// sizes and block indices are 64-bit, so files of several gigabytes are
// addressed exactly and never loaded whole. Every call reports a status
// instead of throwing; the record file layer turns a status into the
// system's two-letter error codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestran {

inline constexpr std::size_t block_size = 128;
using block_bytes = std::array<std::uint8_t, block_size>;

enum class disk_status : std::uint8_t {
    ok,
    not_found,   // no such file
    no_room,     // the directory cannot take another file
    disk_full,   // no space for the bytes of a block
    io_error,    // any other refusal (permissions, device error, short transfer)
    not_a_file,  // a device, a FIFO or a socket where a file is opened or made: never read or written
    name_taken,  // a rename that may replace nothing found something at the new name
    locked,      // another open file holds a lock that refuses the one asked for
    no_locks,    // the file system keeps no locks (a mount that refuses them)
};

// A lock on a run of bytes of an open file: shared ones stand beside each
// other, an exclusive one beside none; `unlocked` gives a lock back.
enum class lock_mode : std::uint8_t { shared, exclusive, unlocked };

struct directory_entry {
    std::string name;        // as stored in the directory, any case
    std::uint64_t size = 0;  // bytes
};

class disk {
public:
    virtual ~disk() = default;
    // Opens an existing regular file for reading and writing (for reading
    // alone where it may not be written); not_a_file for anything else.
    virtual disk_status open(const std::string& path, int& handle) = 0;
    // Makes a new empty file (an existing one of that exact path is emptied);
    // not_a_file where the path holds a device, a FIFO or a socket.
    virtual disk_status create(const std::string& path, int& handle) = 0;
    // Reads block `block`; `count` receives the bytes that exist (0 to 128),
    // 0 beyond the end of the file.
    virtual disk_status read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) = 0;
    virtual disk_status write_block(int handle, std::uint64_t block, const block_bytes& bytes) = 0;
    // The run of blocks from `first` that `bytes` spans (a whole number of
    // blocks) in one transfer: a read's `count` receives the bytes that
    // exist from the run's start, a failed write may have written the blocks
    // before the one it failed on. Unless a disk moves a run at once, one
    // block call after another, stopping at the first failure.
    virtual disk_status read_blocks(int handle, std::uint64_t first, std::span<std::uint8_t> bytes, std::size_t& count);
    virtual disk_status write_blocks(int handle, std::uint64_t first, std::span<const std::uint8_t> bytes);
    // The bytes at byte `offset` on, in one transfer; the file's other bytes
    // are left as they are (a gap before the bytes, beyond the end of the
    // file, reads as zero bytes). A failed write may have written a first
    // part of them.
    virtual disk_status write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Sets an open file's length to `size` bytes: what lay past them is cut
    // off, as a change that failed gives back the bytes it added.
    virtual disk_status truncate(int handle, std::uint64_t size) = 0;
    virtual disk_status close(int handle) = 0;
    virtual disk_status remove(const std::string& path) = 0;
    // Size of a regular file; not_found when there is none.
    virtual disk_status size_of(const std::string& path, std::uint64_t& size) = 0;
    // Size of an open file.
    virtual disk_status size_of_open(int handle, std::uint64_t& size) = 0;
    // The regular files of a directory.
    virtual disk_status list(const std::string& directory, std::vector<directory_entry>& entries) = 0;
    // Flushes the data of an open file to the device.
    virtual disk_status sync(int handle) = 0;
    // Starts writing an open file's data to the device without waiting for
    // it, so that the syncs of several files so started wait for one
    // another's writes together. A hint only: a disk that cannot, does
    // nothing, and a sync still does the whole flush.
    virtual void start_sync(int /*handle*/) {}
    // Gives a file or folder a new name in the same file system, replacing a
    // file of that name.
    virtual disk_status rename(const std::string& from, const std::string& to) = 0;
    // The same, but nothing at `to` is ever replaced: name_taken when
    // something (a file, a link, a folder) stands there by the time of the
    // rename, however late it came.
    virtual disk_status rename_new(const std::string& from, const std::string& to) = 0;
    // Flushes a folder's entries (names made, renamed, removed) to the device.
    virtual disk_status sync_folder(const std::string& directory) = 0;
    // Gives an existing file a second name, a hard link where the file
    // system makes them, else a copy of it; name_taken when something stands
    // at `to` already. Unless a disk does it otherwise, a copy through open,
    // create and runs of blocks.
    virtual disk_status second_name(const std::string& from, const std::string& to);

    // Whether the disk keeps locks at all; one that does not (the doubles,
    // unless they model them) grants every lock without a file of its own.
    virtual bool keeps_locks() const { return false; }
    // Opens a file for reading and writing, making it empty when there is
    // none; an existing file keeps its bytes. Unless a disk does it in one
    // call, open and then create.
    virtual disk_status open_or_make(const std::string& path, int& handle);
    // Takes, changes or gives back (`unlocked`) this open file's lock on the
    // `length` bytes from `offset` (0: to the end of any file). Never waits:
    // `locked` when another open file holds a lock that refuses it. A lock
    // belongs to the open file, whoever else in the process has the file
    // open, and ends with its close or with the process, however it ends.
    // A disk that keeps no locks grants every one.
    virtual disk_status lock(int handle, std::uint64_t offset, std::uint64_t length, lock_mode mode);
    // Whether another open file holds a lock that would refuse `mode` on
    // those bytes, and where the first such lock starts.
    virtual disk_status lock_held(int handle, std::uint64_t offset, std::uint64_t length, lock_mode mode, bool& held,
                                  std::uint64_t& at);
    // Whether the path still names the open file (it was not removed or
    // replaced since the open). Unless a disk can tell, it does.
    virtual disk_status same_file(int handle, const std::string& path, bool& same);
    // Whether the open file still has a name (was not removed or replaced
    // by a rename since the open). Unless a disk can tell, it has.
    virtual disk_status still_named(int handle, bool& named);
};

// The status in words, for a message to the operator's shell.
const char* words_of(disk_status status);

// The file-size limit of the process (ulimit -f) as a disk-full condition:
// a block write past it comes back refused ("DW") instead of the signal
// ending the program between the files of a database. Process-wide; called
// once at start. The second call puts the signal's earlier disposition back,
// for a program started in place of this one.
void take_file_size_limit_as_disk_full();
void give_back_file_size_limit_signal();

// The real disk: POSIX calls.
class posix_disk : public disk {
public:
    disk_status open(const std::string& path, int& handle) override;
    disk_status create(const std::string& path, int& handle) override;
    disk_status read_block(int handle, std::uint64_t block, block_bytes& bytes, std::size_t& count) override;
    disk_status write_block(int handle, std::uint64_t block, const block_bytes& bytes) override;
    // A run in one pread or pwrite.
    disk_status read_blocks(int handle, std::uint64_t first, std::span<std::uint8_t> bytes,
                            std::size_t& count) override;
    disk_status write_blocks(int handle, std::uint64_t first, std::span<const std::uint8_t> bytes) override;
    // Any run of bytes in one pwrite.
    disk_status write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    disk_status truncate(int handle, std::uint64_t size) override;
    disk_status close(int handle) override;
    disk_status remove(const std::string& path) override;
    disk_status size_of(const std::string& path, std::uint64_t& size) override;
    disk_status size_of_open(int handle, std::uint64_t& size) override;
    disk_status list(const std::string& directory, std::vector<directory_entry>& entries) override;
    disk_status sync(int handle) override;
    // sync_file_range's start of writeback, its answer not waited for.
    void start_sync(int handle) override;
    disk_status rename(const std::string& from, const std::string& to) override;
    // renameat2 with RENAME_NOREPLACE; where the file system has no such
    // rename, a file takes its new name by a hard link (which replaces
    // nothing) and loses the old one.
    disk_status rename_new(const std::string& from, const std::string& to) override;
    disk_status sync_folder(const std::string& directory) override;
    // A hard link; a copy of the file with its access rights where the file
    // system has no hard links.
    disk_status second_name(const std::string& from, const std::string& to) override;
    bool keeps_locks() const override { return true; }
    // One open with O_CREAT and without O_TRUNC.
    disk_status open_or_make(const std::string& path, int& handle) override;
    // Open file description locks (F_OFD_SETLK, F_OFD_GETLK): a second open
    // of the same file in one process is refused as another process is.
    disk_status lock(int handle, std::uint64_t offset, std::uint64_t length, lock_mode mode) override;
    disk_status lock_held(int handle, std::uint64_t offset, std::uint64_t length, lock_mode mode, bool& held,
                          std::uint64_t& at) override;
    // The device and inode numbers of both.
    disk_status same_file(int handle, const std::string& path, bool& same) override;
    // Its count of links, in one fstat.
    disk_status still_named(int handle, bool& named) override;
};

}  // namespace kestran

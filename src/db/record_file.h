// Room db (src/db): the database's files and their records behind the disk
// seam; it uses core only.
//
// The record file: the item-and-record text encoding every data file of the
// suite shares. Files are read and written through one buffer per file
// number in whole 128-byte blocks; the byte 0x1A ends the text of a file. A
// fixed-length record is read in one transfer of the blocks it lies in; a
// run of records held at once (hold_records) moves in one transfer each way.
// Fixed-length records written one after another go to the disk together, in
// one transfer of their own bytes at the close or when the writing moves
// elsewhere: nothing around them is read or written again, unless they reach
// past the end of the file, whose last block is then completed with
// end-of-file bytes in the same transfer (the file's size is asked only for
// that).
//
// A file is sequential (record length 0: records follow one another from the
// start of the file) or fixed-length (record length L: record n is bytes
// (n - 1) x L to n x L - 1). A record is its items, a comma between two, in a
// fixed-length file spaces up to L - 2 bytes, then CR LF. A string item is
// written in double quotes exactly as held; a number item in its file form.
// Reading, a string item keeps its first 255 bytes and a number its first 50
// non-blank characters; the rest of a longer item is passed over up to its
// separator, so the items after it stay in step. A sequential file opened and
// written again is not shortened: the end-of-file byte after the new text
// marks its end, and when the new text fills its last block exactly, the
// block after it (if the file has one) becomes end-of-file bytes.
//
// Failures throw `failure` with the two-letter code and a location 0x03xx:
//   EF a read meets the end of the file (no end-of-file handler)
//   OE open finds no file (no end-of-file handler), or the file cannot be opened
//   ER a record would need more than its record length
//   RE a fixed-length record holds fewer items than asked for
//   IR a record number below 1, or a record length outside 0 to 32767
//   RU a record number given for a sequential file
//   FU read or write on a file number that is not open
//   DF create or open on a file number already open
//   NF a file number outside 1 to 20
//   CU close of a file number that is not open
//   CE the system refuses to close the file
//   ME the directory has no room for a new file
//   DW the disk refuses a block write (disk full, short write, device error)
//   IO the disk fails a block read, a size or directory look-up, or refuses
//      to make a file for a reason other than room
//   IF a bad file name (see dos_name.h)
//
// End-of-file handler: while one is registered for a file number, a read of
// that number meeting the end of the file, or an open of a missing file on
// it, throws `end_of_file_reached` instead of failing. After a read the file
// stays open for the registering caller to close (which clears the handler);
// after an open of a missing file nothing is open and the handler is cleared.
//
// Locations: 0x0301 create, 0x0302 open, 0x0303 write_items, 0x0304
// read_items, 0x0305 close, 0x0306 file_size_kb, 0x0307 handler.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/decimal.h"
#include "db/disk.h"
#include "db/dos_name.h"
#include "db/locks.h"

namespace kestran {

inline constexpr std::uint8_t eof_byte = 0x1A;
inline constexpr int highest_file_number = 20;

// Thrown in place of "EF" / "OE" when the file number has an end-of-file handler.
struct end_of_file_reached {
    int file_number = 0;
};

struct kept_bytes;

// One file number: its buffer and where reading or writing stands.
struct file_slot {
    bool open = false;
    bool end_of_file_handler = false;
    int handle = -1;
    int record_length = 0;
    std::vector<std::uint8_t> buffer;  // whole blocks, from buffer_block on
    std::uint64_t buffer_block = 0;
    bool buffer_loaded = false;
    bool dirty = false;               // the buffer holds bytes not yet written
    bool writing = false;             // a sequential file has been written since its open
    std::uint64_t position = 0;       // file offset of the next byte read or written
    int free_count = 0;               // bytes still free in the record being written
    int held = -1;                    // while a pass keeps the file open: its place in record_files::held
    std::uint64_t size_at_least = 0;  // the file is known to hold at least this many bytes
    // Fixed-length records written and not yet on the disk, not in the
    // buffer's blocks: their bytes from file offset pending_at on, written
    // in one transfer without reading what lies around them.
    std::vector<std::uint8_t> pending;
    std::uint64_t pending_at = 0;
    kept_bytes* keeping = nullptr;  // where the blocks read are kept (keeping_reads)
};

// Bytes made without a value: what a read or a copy puts there is all they
// ever hold (a file's image is read straight into its room).
template <class T>
struct unfilled_allocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = unfilled_allocator<U>;
    };
    using std::allocator<T>::allocator;
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... A>
    void construct(U* at, A&&... values) {
        ::new (static_cast<void*>(at)) U(std::forward<A>(values)...);
    }
};

// A file a pass over many records keeps open between its records.
struct held_file {
    std::string path;  // as resolved; empty once the file is no longer kept
    int handle = -1;
    bool in_use = false;              // open on a file number now
    std::uint64_t size_at_least = 0;  // the file is known to hold at least this many bytes
    // The file's bytes from image_at on, read in one transfer at the pass's
    // first read of it (a file longer than image_bound in windows of that
    // many bytes) and kept as the pass's writes leave them; the reads of its
    // records come from here.
    bool imaged = false;
    bool image_to_end = false;  // the image reaches the end of the file
    std::uint64_t image_at = 0;
    std::vector<std::uint8_t, unfilled_allocator<std::uint8_t>> image;
};

// The most bytes of a file a pass holds in memory at once.
inline constexpr std::uint64_t image_bound = std::uint64_t{1} << 24;

// The open files of the program and the disk they live on. Destroying it
// gives the handles back without writing buffered bytes, as when the program
// stops on an unhandled error.
struct record_files {
    explicit record_files(disk& d, drive_map map = {}) : storage(d), drives(std::move(map)) {}
    ~record_files();
    record_files(const record_files&) = delete;
    record_files& operator=(const record_files&) = delete;

    disk& storage;
    drive_map drives;
    std::array<file_slot, highest_file_number + 1> slots{};  // 1 to 20 used
    int passes = 0;                                          // record_pass objects alive
    std::vector<held_file> held;

    // Names lately resolved, with their paths, so that a file opened per
    // record is not resolved again each time; an entry serves only while
    // its drive still leads where it led.
    struct resolved_name {
        std::string name;
        bool wildcards = false;
        dos_path path;
        std::string file;  // path.path()
    };
    std::array<resolved_name, 4> resolved{};
    std::size_t next_resolved = 0;
    // The locks this program holds on the active database (see locks.h).
    lock_state locks;
};

// While it lives, a file opened by name is kept open when it is closed, and
// opening the same name again takes the kept handle: a pass over many
// records opens each file once, and reads it in one transfer (its size
// asked once for that), up to image_bound bytes at a time; every record
// read after that comes from memory, and every write still goes to the disk
// in one transfer of its own as outside a pass. A close still writes the buffer's bytes, and
// any failure closes the file for good (the next open opens it again), so
// bytes and error codes are those of opening and closing per record. finish()
// closes the kept files ("CE" when the system refuses); the destructor closes
// them without a word.
class record_pass {
public:
    explicit record_pass(record_files& files);
    ~record_pass();
    record_pass(const record_pass&) = delete;
    record_pass& operator=(const record_pass&) = delete;
    void finish();

private:
    record_files& files_;
    bool finished_ = false;
};

// An item of a record to be written.
class item {
public:
    item(std::string_view text) : text_(text), is_text_(true) {}    // NOLINT: string item
    item(const std::string& text) : text_(text), is_text_(true) {}  // NOLINT
    item(const char* text) : text_(text), is_text_(true) {}         // NOLINT
    item(const decimal& number) : number_(number) {}                // NOLINT: number item
    bool is_text() const { return is_text_; }
    std::string_view text() const { return text_; }
    const decimal& number() const { return number_; }

private:
    std::string_view text_;
    decimal number_;
    bool is_text_ = false;
};

// A variable an item is read into.
using target = std::variant<std::string*, decimal*>;

// No record number: the sequential kind, or the next record of a fixed-length file.
inline constexpr std::optional<long long> next_record = std::nullopt;

// Whether a fixed-length record of these items fits its record length, as
// write_items would lay it out; a record that does not fails with "ER".
bool record_fits(std::initializer_list<item> items, int record_length);

void create_record_file(record_files& files, std::string_view name, int record_length, int file_number);
// Opens the file to write records into it, or makes it as create_record_file
// does when there is none or it holds no byte. No end-of-file handler is
// consulted. A size look-up that fails is "IO".
void open_record_file_to_write(record_files& files, std::string_view name, int record_length, int file_number);
void open_record_file(record_files& files, std::string_view name, int record_length, int file_number);
// Opens the file as open_record_file does, or returns false, with nothing
// open and no handler consulted, when there is no such file.
bool open_record_file_if_present(record_files& files, std::string_view name, int record_length, int file_number);
void set_end_of_file_handler(record_files& files, int file_number);
void write_items(record_files& files, int file_number, std::optional<long long> record,
                 std::initializer_list<item> items);
void read_items(record_files& files, int file_number, std::optional<long long> record,
                std::initializer_list<target> targets);
// Brings records first to first + count - 1 of a fixed-length file into the
// buffer in one transfer, writing first what the buffer held; the reads and
// writes of those records then move no bytes until the close, which writes
// them in one transfer. Fails as read_items does ("FU", "RU", "IR", "IO").
void hold_records(record_files& files, int file_number, long long first, long long count);
// Records first to first + n - 1 of a fixed-length file, each of two number
// items (firsts[i], seconds[i]), as write_items writes them one by one and
// with its failures; a record that does not fit fails with "ER", the ones
// before it written.
void write_number_pairs(record_files& files, int file_number, long long first, std::span<const decimal> firsts,
                        std::span<const decimal> seconds);
// Records first to first + n - 1 of a fixed-length file, each read into
// firsts[i] and seconds[i] as read_items reads it, with its failures.
void read_number_pairs(record_files& files, int file_number, long long first, std::span<decimal> firsts,
                       std::span<decimal> seconds);
void close_record_file(record_files& files, int file_number);
// Closes every open file, writing what the buffers hold; tries every file
// and raises the first failure afterwards.
void close_all(record_files& files);
// Closes a file after a failure: writes what it can, never throws.
void close_after_failure(record_files& files, int file_number) noexcept;

// A part of a file as it stood before a change, so that a change that fails
// can be given back byte for byte: the bytes of whole blocks of the file
// (the record layer writes no byte outside the blocks a record lies in), and
// where the file ended, or that there was no such file.
struct kept_bytes {
    std::string name;  // as the record layer opens it
    bool existed = false;
    // The file's size when it ends inside the kept blocks or right after the
    // kept bytes; the largest value when it goes on past them (nothing is
    // cut then).
    std::uint64_t size = UINT64_MAX;
    std::uint64_t offset = 0;  // of bytes[0], a block's start
    std::vector<std::uint8_t> bytes;
};

// Reads, for a write of `length` bytes at `offset`, what kept_bytes keeps; a
// file that cannot be opened or read fails with "OE" or "IO", before
// anything is written.
kept_bytes keep_bytes(record_files& files, std::string_view name, std::uint64_t offset, std::uint64_t length);

// While it lives, the next file opened on `file_number` keeps in `into` the
// blocks its last read from the disk brought in, as they stood: the bytes a
// write of the records just read reaches, got without a transfer of their own.
class keeping_reads {
public:
    keeping_reads(record_files& files, int file_number, kept_bytes& into);
    ~keeping_reads();
    keeping_reads(const keeping_reads&) = delete;
    keeping_reads& operator=(const keeping_reads&) = delete;

private:
    file_slot& slot_;
};

// Writes the kept bytes back where they were and cuts the file back to its
// size (a file made since is removed); the file must not be open on a file
// number. Never throws: false when the disk refuses any of it.
bool put_back_bytes(record_files& files, const kept_bytes& kept) noexcept;

// Size in kilobytes, rounded up, of the file or, with ? and *, of all the
// matching files together (each counted in whole 128-byte blocks); 0 when
// there is none or it is empty.
long long file_size_kb(record_files& files, std::string_view name);

// Opens a file by name as open_record_file finds it (its name in upper case,
// or in another case as copied from a DOS disk), on a handle of its own
// apart from the file numbers; "IF" for a bad name.
disk_status open_file_of_name(record_files& files, std::string_view name, int& handle);

// Whether the file can be opened (on the given file number, closed at once).
bool file_opens(record_files& files, std::string_view name, int file_number);

}  // namespace kestran

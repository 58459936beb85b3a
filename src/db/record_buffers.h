// The file numbers of the record layer with their buffers: the blocks a
// file number holds (loaded in one transfer, written back whole), the
// records waiting to be written in one transfer, and the image of a file a
// record pass holds, which every write through a file number keeps as the
// disk has it. Used by record_file.cpp alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "db/record_file.h"

namespace kestran::record_buffers {

// The locations of the record layer's failures.
inline constexpr std::uint16_t at_create = 0x0301;
inline constexpr std::uint16_t at_open = 0x0302;
inline constexpr std::uint16_t at_write = 0x0303;
inline constexpr std::uint16_t at_read = 0x0304;
inline constexpr std::uint16_t at_close = 0x0305;
inline constexpr std::uint16_t at_size = 0x0306;
inline constexpr std::uint16_t at_handler = 0x0307;

// Offsets are held below this; a record farther out lies beyond any file.
inline constexpr std::uint64_t farthest_offset = std::uint64_t{1} << 62;

// The most bytes hold_records brings in at once.
inline constexpr std::uint64_t longest_hold = std::uint64_t{1} << 20;

file_slot& numbered_slot(record_files& files, int file_number, std::uint16_t location);

file_slot& open_slot(record_files& files, int file_number, std::uint16_t location, std::string_view code_when_closed);

// What a write through the slot did to the file, in each image a pass holds
// of it (one per file number the file is open on): the bytes written copied
// in, or the image let go when it cannot follow (a write that failed and may
// have written a part, one outside it).
void mirror_write(record_files& files, const file_slot& slot, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                  bool written);

// Writes the buffer's blocks in one transfer.
disk_status write_buffer(record_files& files, const file_slot& slot);

// Writes bytes at an offset in one transfer.
bool write_at(record_files& files, const file_slot& slot, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// What a transfer showed of the file's size.
void note_size(file_slot& slot, std::uint64_t at_least);

std::uint64_t block_end_of(std::uint64_t offset);

// Writes the records waiting in `pending` in one transfer. When they reach
// into blocks the file does not fill, the blocks are completed with
// end-of-file bytes, as when whole blocks are written: from the file's end
// (or the first block's start) up to the records, and after them up to the
// end of their last block; the file's size is asked for that alone.
void write_pending(record_files& files, file_slot& slot, std::uint16_t location);

// Writes the buffer when it holds unwritten bytes, and the records waiting.
void flush(record_files& files, file_slot& slot, std::uint16_t location);

// Reads the pass's image of the file (again, from `from` on, when it does
// not hold the bytes asked for) and puts into `out`, which comes empty, the
// `length_wanted` bytes from `from` that the file holds; returns how many
// there are.
std::size_t read_from_image(record_files& files, file_slot& slot, std::uint64_t from, std::uint64_t length_wanted,
                            std::vector<std::uint8_t>& out, std::uint16_t location);

// Brings blocks first to first + blocks - 1 into the buffer as the file holds
// them, in one transfer unless the buffer holds them already; bytes beyond
// the end of the file are end-of-file bytes. Returns block `first` in the
// buffer.
std::uint8_t* load(record_files& files, file_slot& slot, std::uint64_t first, std::uint64_t blocks,
                   std::uint16_t location);

// Loads the blocks bytes from..to - 1 of the file lie in.
std::uint8_t* load_range(record_files& files, file_slot& slot, std::uint64_t from, std::uint64_t to,
                         std::uint16_t location);

// Places a fixed-length record's bytes at the position: into the buffer when
// its blocks are there (they are written back whole), otherwise among the
// records waiting to be written, which it joins when it follows them or
// lies among them. A buffer of blocks the record overlaps is written and let
// go first, so that no byte is held twice.
void place_record(record_files& files, file_slot& slot, const char* bytes, std::size_t length);

// Record `first` + `i` of a run; a number past the last one stays at the
// last, which lies beyond any file all the same.
long long record_of_run(long long first, std::size_t i);

std::uint64_t record_offset(long long record, int record_length);

// The slot as closed: nothing open, no handler, the buffers empty.
void clear_slot(file_slot& slot);

void take_slot(file_slot& slot, int handle, int record_length);

// A sequential text that ends exactly on a block boundary has no end-of-file
// byte of its own after it. When the file goes on past that point (an older,
// longer text), the next block becomes end-of-file bytes so that the old
// text can never be read as part of the new one.
void mark_end_of_text(record_files& files, const file_slot& slot);

}  // namespace kestran::record_buffers

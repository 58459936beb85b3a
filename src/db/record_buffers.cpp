/*
 * Carries bytes between the slots of open files and the disk. A slot has a buffer of whole blocks
 * and a pending run of records not yet written; place_record chooses between them so that no byte
 * lies in both. load flushes both before it replaces the buffer, so what it reads includes the
 * slot's own earlier writes. Writes to the disk pass through mirror_write, which keeps the images
 * held by a record pass equal to the file or lets them go. size_at_least is a lower bound of the
 * file's size that transfers raise, which spares asking the disk.
 */
#include "db/record_buffers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/error.h"

namespace kestran::record_buffers {

namespace {

// A slot keeps the room of its buffers from one file to the next, up to this
// many bytes each, so that opening a file per record allocates nothing.
constexpr std::size_t kept_room = std::size_t{1} << 16;

}  // namespace

// The number is itself the index, so slot 0 is never handed out here.
file_slot& numbered_slot(record_files& files, int file_number, std::uint16_t location) {
    if (file_number < 1 || file_number > highest_file_number) fail(codes::bad_file_number, location);
    return files.slots[static_cast<std::size_t>(file_number)];
}

// The caller names the failure for a closed slot: reads and writes pass file_not_open, a close
// passes close_unopened.
file_slot& open_slot(record_files& files, int file_number, std::uint16_t location, std::string_view code_when_closed) {
    file_slot& slot = numbered_slot(files, file_number, location);
    if (!slot.open) fail(code_when_closed, location);
    return slot;
}

void mirror_write(record_files& files, const file_slot& slot, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                  bool written) {
    if (bytes.empty()) return;
    // A file the pass does not keep (made anew in it) may be one it holds
    // an image of: every image is let go.
    const bool unkept = slot.held < 0;
    // The path is empty when the entry was forgotten while still in use; then the slot's own image
    // alone is followed, as an empty path would match unrelated entries.
    const std::string path = unkept ? std::string() : files.held[static_cast<std::size_t>(slot.held)].path;
    for (std::size_t i = 0; i < files.held.size(); ++i) {
        held_file& kept = files.held[i];
        const bool own = !unkept && i == static_cast<std::size_t>(slot.held);
        if (!kept.imaged || (!unkept && !own && (path.empty() || kept.path != path))) continue;
        const std::uint64_t end = offset + bytes.size();
        const std::uint64_t image_end = kept.image_at + kept.image.size();
        const bool inside = offset >= kept.image_at && end <= image_end;
        // An image that reaches the end of the file can follow an append without a gap. With 100
        // bytes held from offset 0, a write of 22 at 100 makes it 122 long, while a write at 120
        // would leave 20 bytes unknown, so the image is let go.
        const bool grows =
            kept.image_to_end && offset >= kept.image_at && offset <= image_end && end - kept.image_at <= image_bound;
        if (unkept || !written || (!inside && !grows)) {
            kept.imaged = false;
            kept.image = {};
            continue;
        }
        if (end > image_end) kept.image.resize(static_cast<std::size_t>(end - kept.image_at));
        std::copy(bytes.begin(), bytes.end(), kept.image.begin() + static_cast<std::ptrdiff_t>(offset - kept.image_at));
    }
}

// The dirty mark and the size are left to the caller: flush updates them after a success, while
// close_after_failure gives the buffer up either way.
disk_status write_buffer(record_files& files, const file_slot& slot) {
    disk_status status = disk_status::ok;
    if (slot.buffer.size() == block_size) {
        // A single block goes as the one block it is.
        block_bytes block{};
        std::copy(slot.buffer.begin(), slot.buffer.end(), block.begin());
        status = files.storage.write_block(slot.handle, slot.buffer_block, block);
    } else {
        status = files.storage.write_blocks(slot.handle, slot.buffer_block, slot.buffer);
    }
    // Called after a failure too, since a part may have reached the disk and the image can no
    // longer be relied on.
    mirror_write(files, slot, slot.buffer_block * block_size, slot.buffer, status == disk_status::ok);
    return status;
}

bool write_at(record_files& files, const file_slot& slot, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    const bool written = files.storage.write_bytes(slot.handle, offset, bytes) == disk_status::ok;
    mirror_write(files, slot, offset, bytes, written);
    return written;
}

// The value is never lowered here, so a transfer near the start of the file cannot undo what a
// farther one showed.
void note_size(file_slot& slot, std::uint64_t at_least) { slot.size_at_least = std::max(slot.size_at_least, at_least); }

// Rounds up to a block boundary: 0 stays 0, 1 becomes block_size, and block_size stays as it is.
std::uint64_t block_end_of(std::uint64_t offset) { return (offset + block_size - 1) / block_size * block_size; }

void write_pending(record_files& files, file_slot& slot, std::uint16_t location) {
    if (slot.pending.empty()) return;
    const std::uint64_t start = slot.pending_at;
    const std::uint64_t end = start + slot.pending.size();
    const std::uint64_t last_block_end = block_end_of(end);
    std::uint64_t size = slot.size_at_least;
    // When the file is known to fill the last block, nothing needs completing and the disk is not
    // asked. Otherwise the lower bound is replaced by the true size.
    if (last_block_end > size && files.storage.size_of_open(slot.handle, size) != disk_status::ok)
        fail(codes::disk_failed, location);
    // A file ending inside the records' last block but after them.
    const bool end_apart = size > end && size < last_block_end;
    if (size <= end && size < last_block_end) {
        // Taking blocks of 512 for the example, records at 1100 to 1122 with a file of 300 bytes
        // give front 1024: 76 filler bytes go before them, and the run is stretched to 1536. With
        // a file of 1050 bytes front is 1050, so bytes already in the file are not overwritten.
        const std::uint64_t front = start > size ? std::max(size, start / block_size * block_size) : start;
        slot.pending.insert(slot.pending.begin(), static_cast<std::size_t>(start - front), eof_byte);
        slot.pending.resize(static_cast<std::size_t>(last_block_end - front), eof_byte);
        // Moved along with the bytes put in front, so that a second try after a refused write
        // still puts them in the right place.
        slot.pending_at = front;
    }
    if (!write_at(files, slot, slot.pending_at, slot.pending)) fail(codes::write_refused, location);
    // The filler starts at the file's old end, so the bytes between the records and that end stay
    // as they were.
    if (end_apart) {
        const std::vector<std::uint8_t> rest(static_cast<std::size_t>(last_block_end - size), eof_byte);
        if (!write_at(files, slot, size, rest)) fail(codes::write_refused, location);
    }
    note_size(slot, size < last_block_end ? last_block_end : end);
    slot.pending.clear();
}

// The buffer goes first, and the size noted for it may spare write_pending its question to the
// disk. The dirty mark falls after the write succeeds, so a refused buffer is still there for
// another try.
void flush(record_files& files, file_slot& slot, std::uint16_t location) {
    if (slot.dirty) {
        if (write_buffer(files, slot) != disk_status::ok) fail(codes::write_refused, location);
        slot.dirty = false;
        note_size(slot, slot.buffer_block * block_size + slot.buffer.size());
    }
    write_pending(files, slot, location);
}

// The slot must be one the pass holds, and `from` must lie on a block boundary, because a new
// window is read from block at / block_size.
std::size_t read_from_image(record_files& files, file_slot& slot, std::uint64_t from, std::uint64_t length_wanted,
                            std::vector<std::uint8_t>& out, std::uint16_t location) {
    held_file& kept = files.held[static_cast<std::size_t>(slot.held)];
    const std::uint64_t to = from + length_wanted;
    // Bytes past an image that reaches the end of the file do not exist, so such an image answers
    // for them as well.
    const auto covers = [&] {
        const std::uint64_t image_end = kept.image_at + kept.image.size();
        return kept.imaged && from >= kept.image_at && (to <= image_end || kept.image_to_end);
    };
    if (!covers()) {
        // Dropped before the reading, so that a failure below leaves no image that claims to be
        // good.
        kept.imaged = false;
        std::uint64_t size = 0;
        if (files.storage.size_of_open(slot.handle, size) != disk_status::ok) fail(codes::disk_failed, location);
        // The whole file when it is within the bound, else a window from
        // here; the bytes asked for, at least.
        const std::uint64_t at = size <= image_bound ? 0 : from;
        const std::uint64_t wanted = std::max(size > at ? size - at : 0, to - at);
        // The window is cut to image_bound unless the request alone is longer, then rounded up to
        // whole blocks.
        const std::uint64_t length = block_end_of(std::min(wanted, std::max(image_bound, to - at)));
        kept.image.resize(static_cast<std::size_t>(length));
        std::size_t count = 0;
        if (files.storage.read_blocks(slot.handle, at / block_size, kept.image, count) != disk_status::ok) {
            kept.image = {};
            fail(codes::disk_failed, location);
        }
        kept.image.resize(count);
        kept.image_at = at;
        kept.image_to_end = count < length || at + count >= size;
        kept.imaged = true;
        note_size(slot, at + count);
        kept.size_at_least = std::max(kept.size_at_least, at + count);
    }
    const std::uint64_t image_end = kept.image_at + kept.image.size();
    // Without this the unsigned subtraction below would wrap for a start beyond the end.
    if (from >= image_end) return 0;
    const auto count = static_cast<std::size_t>(std::min(to, image_end) - from);
    const auto start = kept.image.begin() + static_cast<std::ptrdiff_t>(from - kept.image_at);
    out.assign(start, start + static_cast<std::ptrdiff_t>(count));
    return count;
}

// The pointer leads into the slot's buffer and holds until the buffer is replaced. A range already
// there is returned as it stands, unwritten changes included.
std::uint8_t* load(record_files& files, file_slot& slot, std::uint64_t first, std::uint64_t blocks,
                   std::uint16_t location) {
    const std::uint64_t held = slot.buffer.size() / block_size;
    if (slot.buffer_loaded && first >= slot.buffer_block && first + blocks <= slot.buffer_block + held)
        return slot.buffer.data() + (first - slot.buffer_block) * block_size;
    flush(files, slot, location);
    // Set again at the end, so a failed read does not leave half-filled bytes passing for the
    // file's blocks.
    slot.buffer_loaded = false;
    const auto wanted = static_cast<std::size_t>(blocks * block_size);
    std::size_t count = 0;
    if (slot.held >= 0) {
        // Copied from the pass's image as it stands, with nothing filled first.
        slot.buffer.clear();
        count = read_from_image(files, slot, first * block_size, wanted, slot.buffer, location);
        slot.buffer.resize(wanted, eof_byte);
    } else {
        slot.buffer.resize(wanted);
        if (files.storage.read_blocks(slot.handle, first, slot.buffer, count) != disk_status::ok)
            fail(codes::disk_failed, location);
        std::fill(slot.buffer.begin() + static_cast<std::ptrdiff_t>(count), slot.buffer.end(), eof_byte);
    }
    // A read that brought nothing may lie far past the end, so it says nothing about the size.
    if (count > 0) note_size(slot, first * block_size + count);
    // Keeps the bytes as read, before a change, for put_back_bytes. A later load replaces them. A
    // short read sets the size a grown file is cut back to; UINT64_MAX means no cut.
    if (slot.keeping != nullptr) {
        slot.keeping->offset = first * block_size;
        slot.keeping->bytes.assign(slot.buffer.begin(), slot.buffer.begin() + static_cast<std::ptrdiff_t>(count));
        slot.keeping->size = count < slot.buffer.size() ? first * block_size + count : UINT64_MAX;
    }
    slot.buffer_block = first;
    slot.buffer_loaded = true;
    return slot.buffer.data();
}

// `to` is exclusive and must be greater than `from`. With blocks of 512, bytes 500 to 522 need
// blocks 0 and 1.
std::uint8_t* load_range(record_files& files, file_slot& slot, std::uint64_t from, std::uint64_t to,
                         std::uint16_t location) {
    const std::uint64_t first = from / block_size;
    return load(files, slot, first, (to - 1) / block_size - first + 1, location);
}

void place_record(record_files& files, file_slot& slot, const char* bytes, std::size_t length) {
    const std::uint64_t from = slot.position;
    const std::uint64_t to = from + length;
    slot.position = to;
    slot.free_count = 0;
    if (slot.buffer_loaded) {
        const std::uint64_t begin = slot.buffer_block * block_size;
        const std::uint64_t end = begin + slot.buffer.size();
        if (from >= begin && to <= end) {
            std::memcpy(slot.buffer.data() + (from - begin), bytes, length);
            slot.dirty = true;
            return;
        }
        if (from < end && to > begin) {
            flush(files, slot, at_write);
            slot.buffer_loaded = false;
        }
    }
    // With 44 bytes waiting from offset 0, a 22-byte record at 44 joins the run and one at 22
    // replaces bytes in it. One at 88 sends the run out and starts a new one, so that a run has no
    // gaps.
    const std::uint64_t waiting_end = slot.pending_at + slot.pending.size();
    const auto* const record = reinterpret_cast<const std::uint8_t*>(bytes);
    if (!slot.pending.empty() && from == waiting_end && to - slot.pending_at <= longest_hold) {
        slot.pending.insert(slot.pending.end(), record, record + length);
        return;
    }
    if (!slot.pending.empty() && from >= slot.pending_at && to <= waiting_end) {
        std::memcpy(slot.pending.data() + (from - slot.pending_at), record, length);
        return;
    }
    write_pending(files, slot, at_write);
    slot.pending_at = from;
    slot.pending.assign(record, record + length);
}

// Computing the room first avoids signed overflow: five below the highest number, i = 10 gives the
// highest.
long long record_of_run(long long first, std::size_t i) {
    const auto room = static_cast<std::uint64_t>(std::numeric_limits<long long>::max() - first);
    return first + static_cast<long long>(std::min<std::uint64_t>(i, room));
}

// Records count from 1, and callers refuse smaller numbers first. Record 74 of 22 bytes lies at 73
// x 22 = 1606. The cap leaves room to add a record's length without wrapping.
std::uint64_t record_offset(long long record, int record_length) {
    const auto index = static_cast<std::uint64_t>(record - 1);
    const auto length = static_cast<std::uint64_t>(record_length);
    std::uint64_t offset = 0;
    if (__builtin_mul_overflow(index, length, &offset) || offset > farthest_offset) return farthest_offset;
    return offset;
}

// Unwritten bytes are dropped and the handle is not closed, so flushing and release_handle come
// first. The handler and keeping marks go too, which is why take_opened saves them.
void clear_slot(file_slot& slot) {
    std::vector<std::uint8_t> buffer = std::move(slot.buffer);
    std::vector<std::uint8_t> pending = std::move(slot.pending);
    slot = file_slot{};
    buffer.clear();
    pending.clear();
    if (buffer.capacity() <= kept_room) slot.buffer = std::move(buffer);
    if (pending.capacity() <= kept_room) slot.pending = std::move(pending);
}

void take_slot(file_slot& slot, int handle, int record_length) {
    clear_slot(slot);
    slot.open = true;
    slot.handle = handle;
    slot.record_length = record_length;
}

void mark_end_of_text(record_files& files, const file_slot& slot) {
    // Away from a block boundary the last block already ends in filler bytes, and at position 0 no
    // text was written. The close flushes before this call, so the text itself is on the disk.
    if (slot.record_length != 0 || !slot.writing || slot.position == 0 || slot.position % block_size != 0) return;
    const std::uint64_t next = slot.position / block_size;
    block_bytes bytes{};
    std::size_t count = 0;
    if (files.storage.read_block(slot.handle, next, bytes, count) != disk_status::ok)
        fail(codes::disk_failed, at_close);
    // The file ends with the text, and writing here would only lengthen it.
    if (count == 0) return;
    bytes.fill(eof_byte);
    const bool written = files.storage.write_block(slot.handle, next, bytes) == disk_status::ok;
    mirror_write(files, slot, next * block_size, bytes, written);
    if (!written) fail(codes::write_refused, at_close);
}

}  // namespace kestran::record_buffers

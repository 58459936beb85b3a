#include "db/record_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "core/error.h"
#include "db/record_buffers.h"
#include "db/record_layout.h"

namespace kestran {

using namespace record_buffers;
using namespace record_layout;

namespace {

constexpr int longest_record = 32767;

// A fixed-length record up to this long is laid out without a string.
constexpr std::size_t short_record = 256;

// The folder a name that resolved before leads to now.
std::string_view folder_now(const drive_map& drives, std::string_view name) {
    if (name.size() >= 2 && name[1] == ':') {
        const char drive = static_cast<char>(name[0] & ~0x20);  // the letter in upper case
        if (drive >= 'A' && drive <= 'P') {
            const std::string& directory = drives.directory[static_cast<std::size_t>(drive - 'A')];
            if (!directory.empty()) return directory;
        }
    }
    return drives.current.empty() ? std::string_view(".") : std::string_view(drives.current);
}

// The name resolved as resolve_dos_name resolves it, and its path.
const record_files::resolved_name& resolve(record_files& files, std::string_view name, bool allow_wildcards,
                                           std::uint16_t location) {
    for (const record_files::resolved_name& seen : files.resolved)
        if (!seen.name.empty() && seen.name == name && seen.wildcards == allow_wildcards &&
            seen.path.directory == folder_now(files.drives, name))
            return seen;
    dos_path path = resolve_dos_name(files.drives, name, allow_wildcards, location);
    record_files::resolved_name& entry = files.resolved[files.next_resolved];
    files.next_resolved = (files.next_resolved + 1) % files.resolved.size();
    entry.file = path.path();
    entry.path = std::move(path);
    entry.name.assign(name);
    entry.wildcards = allow_wildcards;
    return entry;
}

void check_record_length(int record_length, std::uint16_t location) {
    if (record_length < 0 || record_length > longest_record) fail(codes::out_of_range, location);
}

// The directory entry answering to a resolved name in any case of its
// letters, for a file not found under its upper-case name.
std::optional<directory_entry> find_entry(record_files& files, const dos_path& name, std::uint16_t location) {
    std::vector<directory_entry> entries;
    const disk_status listed = files.storage.list(name.directory, entries);
    if (listed == disk_status::not_found) return std::nullopt;
    if (listed != disk_status::ok) fail(codes::disk_failed, location);
    for (directory_entry& entry : entries)
        if (dos_name_matches(name, entry.name)) return std::move(entry);
    return std::nullopt;
}

// Reads the bytes of one item, with the end-of-file, LF and record-end rules.
class item_scanner {
public:
    enum : int { item_end = -1 };

    item_scanner(record_files& files, file_slot& slot, int file_number, std::uint64_t record_end)
        : files_(files),
          slot_(slot),
          file_number_(file_number),
          fixed_(slot.record_length > 0),
          record_end_(record_end),
          position_(slot.position) {}

    // The whole record is in the buffer from `record` on (the position's
    // byte): its bytes are read from there, with no look at the buffer per block.
    void hold_record(const std::uint8_t* record) {
        window_ = record;
        window_begin_ = position_;
        window_end_ = record_end_;
    }

    void start_item() {
        if (exhausted_) fail(codes::items_missing, at_read);
    }
    bool exhausted() const { return exhausted_; }

    // The next byte of the item, or item_end at the end of a fixed-length
    // record.
    int next() {
        for (;;) {
            if (position_ >= window_end_ && !refill()) return item_end;
            const std::uint8_t byte = window_[position_ - window_begin_];
            if (byte == eof_byte) end_of_file();
            ++position_;
            if (byte == lf) {
                if (fixed_) fail(codes::items_missing, at_read);
                continue;
            }
            return byte;
        }
    }

    // The item ahead when the buffer holds it whole and plain: at most
    // `longest` bytes, then only blanks (the padding of a fixed-length
    // record), up to a comma or CR; no LF or end-of-file byte on the way.
    // The item and its separator are then taken, so its bytes are read where
    // they lie, without a copy. Otherwise nothing is taken and the item is
    // read byte by byte.
    std::optional<std::string_view> take_plain_item(std::size_t longest) { return take(plain_item, longest); }

    // The string item ahead when the buffer holds it whole and plain: a
    // double quote, at most `longest` bytes without CR, LF or end-of-file
    // byte, the closing quote, then at once a comma or CR. The item and its
    // separator are then taken; otherwise nothing is.
    std::optional<std::string_view> take_quoted_item(std::size_t longest) { return take(quoted_item, longest); }

    // Where the reading stopped, back in the file's slot.
    void finish() { slot_.position = position_; }

private:
    // The item ahead in the window as `item` finds it, taken with its
    // separator; nothing taken when it is not there whole.
    template <typename Item>
    std::optional<std::string_view> take(Item item, std::size_t longest) {
        if (position_ >= window_end_ && !refill()) return std::nullopt;
        const std::uint8_t* const ahead = window_ + (position_ - window_begin_);
        std::string_view text;
        const std::uint8_t* const next = item(ahead, ahead + (window_end_ - position_), longest, text);
        if (next == nullptr) return std::nullopt;
        position_ += static_cast<std::uint64_t>(next - ahead);
        return text;
    }

    [[noreturn]] void end_of_file() {
        finish();
        if (slot_.end_of_file_handler) throw end_of_file_reached{file_number_};
        fail(codes::end_of_file, at_read);
    }

    // Loads the block holding the position; the bytes up to the end of that
    // block or of the record can then be taken straight from the buffer.
    // False at the end of a fixed-length record.
    bool refill() {
        if (fixed_ && position_ >= record_end_) {
            exhausted_ = true;
            return false;
        }
        finish();
        const std::uint64_t block = position_ / block_size;
        window_ = load(files_, slot_, block, 1, at_read);
        window_begin_ = block * block_size;
        window_end_ = window_begin_ + block_size;
        if (fixed_ && window_end_ > record_end_) window_end_ = record_end_;
        return true;
    }

    record_files& files_;
    file_slot& slot_;
    int file_number_;
    bool fixed_;
    std::uint64_t record_end_;
    bool exhausted_ = false;
    std::uint64_t position_;
    const std::uint8_t* window_ = nullptr;
    std::uint64_t window_begin_ = 0;
    std::uint64_t window_end_ = 0;  // nothing taken from the buffer yet
};

void keep(std::string& out, int c) {
    if (out.size() < item_byte_limit) out.push_back(static_cast<char>(c));
}

void read_string(item_scanner& scan, std::string& out) {
    if (const std::optional<std::string_view> quoted = scan.take_quoted_item(item_byte_limit)) {
        out.assign(*quoted);
        return;
    }
    out.clear();
    int c = scan.next();
    if (c == '"') {
        for (c = scan.next(); c != item_scanner::item_end && c != '"' && c != cr; c = scan.next()) keep(out, c);
        if (c != '"') return;  // ended by CR or the record end
        // Bytes after the closing quote up to the separator are not part of the string.
        for (c = scan.next(); c != item_scanner::item_end && c != ',' && c != cr; c = scan.next()) {
        }
        return;
    }
    for (; c != item_scanner::item_end && c != ',' && c != cr; c = scan.next()) keep(out, c);
}

void read_number(item_scanner& scan, decimal& out) {
    if (const std::optional<std::string_view> plain = scan.take_plain_item(number_text_limit)) {
        out = decimal::parse(*plain);
        return;
    }
    std::array<char, number_text_limit> text{};
    std::size_t length = 0;
    for (int c = scan.next(); c != item_scanner::item_end && c != ',' && c != cr; c = scan.next())
        if (c != ' ' && length < text.size()) text[length++] = static_cast<char>(c);
    out = decimal::parse(std::string_view(text.data(), length));
}

// The bytes of one record as write_items lays them out.
std::string record_text(std::initializer_list<item> items, int record_length) {
    std::string text = items_text(items, static_cast<std::size_t>(record_length) + 2);
    if (record_length > 0) {
        // The whole record must fit before a byte of it is placed, so that a
        // record too long leaves the file as it was.
        if (!text_fits(text, record_length)) fail(codes::record_too_long, at_write);
        text.append(static_cast<std::size_t>(record_length) - 2 - text.size(), ' ');
    }
    text.push_back(static_cast<char>(cr));
    text.push_back(static_cast<char>(lf));
    return text;
}

}  // namespace

bool record_fits(std::initializer_list<item> items, int record_length) {
    return text_fits(items_text(items), record_length);
}

record_files::~record_files() {
    // Buffered bytes are not written: only the handles are given back.
    for (file_slot& slot : slots)
        if (slot.open) (void)storage.close(slot.handle);
    for (const held_file& kept : held)
        if (!kept.in_use && !kept.path.empty()) (void)storage.close(kept.handle);
    give_back_all_locks(*this);
}

namespace {

// The kept file of that path not open on a file number, or -1.
int kept_for(const record_files& files, const std::string& path) {
    for (std::size_t i = 0; i < files.held.size(); ++i) {
        const held_file& kept = files.held[i];
        if (!kept.in_use && kept.path == path) return static_cast<int>(i);
    }
    return -1;
}

// Gives the slot's handle back: kept for the pass, or closed.
disk_status release_handle(record_files& files, const file_slot& slot, bool keep) {
    if (slot.held < 0) return files.storage.close(slot.handle);
    held_file& kept = files.held[static_cast<std::size_t>(slot.held)];
    kept.in_use = false;
    if (keep && !kept.path.empty()) {
        kept.size_at_least = std::max(kept.size_at_least, slot.size_at_least);
        return disk_status::ok;
    }
    kept = held_file{};
    return files.storage.close(slot.handle);
}

// A file about to be made again is no longer kept.
void forget_kept(record_files& files, const std::string& path) {
    for (held_file& kept : files.held) {
        if (kept.path != path) continue;
        if (kept.in_use) {
            kept.path.clear();  // closed for good when its file number closes
        } else {
            (void)files.storage.close(kept.handle);
            kept = held_file{};
        }
    }
}

}  // namespace

record_pass::record_pass(record_files& files) : files_(files) { ++files_.passes; }

record_pass::~record_pass() {
    if (finished_) return;
    try {
        finish();
    } catch (const failure&) {
        // Ending on another failure: the files are closed all the same.
    }
}

void record_pass::finish() {
    if (finished_) return;
    finished_ = true;
    if (--files_.passes > 0) return;
    bool refused = false;
    for (held_file& kept : files_.held) {
        if (kept.path.empty()) continue;
        if (kept.in_use) {
            kept.path.clear();
            continue;
        }
        if (files_.storage.close(kept.handle) != disk_status::ok) refused = true;
        kept = held_file{};
    }
    if (std::none_of(files_.held.begin(), files_.held.end(), [](const held_file& kept) { return kept.in_use; }))
        files_.held.clear();
    if (refused) fail(codes::close_refused, at_close);
}

void create_record_file(record_files& files, std::string_view name, int record_length, int file_number) {
    file_slot& slot = numbered_slot(files, file_number, at_create);
    if (slot.open) fail(codes::file_already_open, at_create);
    check_record_length(record_length, at_create);
    const record_files::resolved_name& resolved = resolve(files, name, false, at_create);
    const dos_path path = resolved.path;
    const std::string file = resolved.file;
    if (files.passes > 0) forget_kept(files, file);

    // Any file of that name goes, whatever the case of its letters.
    std::vector<directory_entry> entries;
    if (files.storage.list(path.directory, entries) == disk_status::ok)
        for (const directory_entry& entry : entries)
            if (dos_name_matches(path, entry.name)) (void)files.storage.remove(path.directory + "/" + entry.name);

    int handle = -1;
    switch (files.storage.create(file, handle)) {
    case disk_status::ok: break;
    case disk_status::no_room:
    case disk_status::disk_full: fail(codes::no_room, at_create);
    default: fail(codes::disk_failed, at_create);
    }
    take_slot(slot, handle, record_length);
    slot.writing = true;
}

namespace {

// Opens the file under its upper-case name, or under the name a file copied
// from a DOS disk may bear in lower case; not_found when there is neither.
disk_status open_by_name(record_files& files, const record_files::resolved_name& name, int& handle) {
    disk_status status = files.storage.open(name.file, handle);
    if (status == disk_status::not_found) {
        if (const auto entry = find_entry(files, name.path, at_open))
            status = files.storage.open(name.path.directory + "/" + entry->name, handle);
    }
    return status;
}

file_slot& slot_to_open(record_files& files, int record_length, int file_number) {
    file_slot& slot = numbered_slot(files, file_number, at_open);
    if (slot.open) fail(codes::file_already_open, at_open);
    check_record_length(record_length, at_open);
    return slot;
}

void take_opened(file_slot& slot, int handle, int record_length) {
    const bool handler = slot.end_of_file_handler;
    kept_bytes* const keeping = slot.keeping;
    take_slot(slot, handle, record_length);
    slot.end_of_file_handler = handler;
    slot.keeping = keeping;
}

// During a pass: the kept handle of the file when there is one (the slot
// takes it), otherwise nothing.
bool take_kept(record_files& files, file_slot& slot, const record_files::resolved_name& name, int record_length) {
    if (files.passes == 0) return false;
    const int index = kept_for(files, name.file);
    if (index < 0) return false;
    held_file& kept = files.held[static_cast<std::size_t>(index)];
    take_opened(slot, kept.handle, record_length);
    kept.in_use = true;
    slot.held = index;
    slot.size_at_least = kept.size_at_least;
    return true;
}

// Opens the file on the slot; during a pass the handle is kept when the file
// closes.
void take_newly_opened(record_files& files, file_slot& slot, const record_files::resolved_name& name, int handle,
                       int record_length) {
    take_opened(slot, handle, record_length);
    if (files.passes == 0) return;
    auto free = std::find_if(files.held.begin(), files.held.end(),
                             [](const held_file& kept) { return !kept.in_use && kept.path.empty(); });
    if (free == files.held.end()) free = files.held.insert(files.held.end(), held_file{});
    *free = held_file{};
    free->path = name.file;
    free->handle = handle;
    free->in_use = true;
    slot.held = static_cast<int>(free - files.held.begin());
}

}  // namespace

bool open_record_file_if_present(record_files& files, std::string_view name, int record_length, int file_number) {
    file_slot& slot = slot_to_open(files, record_length, file_number);
    const record_files::resolved_name& resolved = resolve(files, name, false, at_open);
    if (!take_kept(files, slot, resolved, record_length)) {
        int handle = -1;
        const disk_status status = open_by_name(files, resolved, handle);
        if (status == disk_status::not_found) return false;
        if (status != disk_status::ok) fail(codes::open_failed, at_open);
        take_newly_opened(files, slot, resolved, handle, record_length);
    }
    if (slot.keeping != nullptr) {
        slot.keeping->name.assign(name);
        slot.keeping->existed = true;
    }
    return true;
}

void open_record_file(record_files& files, std::string_view name, int record_length, int file_number) {
    if (open_record_file_if_present(files, name, record_length, file_number)) return;
    // No such file.
    file_slot& slot = numbered_slot(files, file_number, at_open);
    if (slot.end_of_file_handler) {
        // Control goes to the handler once; nothing is left open to close.
        slot.end_of_file_handler = false;
        throw end_of_file_reached{file_number};
    }
    fail(codes::open_failed, at_open);
}

void open_record_file_to_write(record_files& files, std::string_view name, int record_length, int file_number) {
    file_slot& slot = slot_to_open(files, record_length, file_number);
    const record_files::resolved_name& resolved = resolve(files, name, false, at_open);
    if (!take_kept(files, slot, resolved, record_length)) {
        int handle = -1;
        const disk_status status = open_by_name(files, resolved, handle);
        if (status == disk_status::not_found) {
            create_record_file(files, name, record_length, file_number);
            return;
        }
        if (status != disk_status::ok) fail(codes::open_failed, at_open);
        take_newly_opened(files, slot, resolved, handle, record_length);
    }
    if (slot.size_at_least > 0) return;
    std::uint64_t size = 0;
    const bool sized = files.storage.size_of_open(slot.handle, size) == disk_status::ok;
    if (sized && size > 0) {
        slot.size_at_least = size;
        return;
    }
    close_after_failure(files, file_number);
    if (!sized) fail(codes::disk_failed, at_size);
    // An empty file is made again, as a missing one is made.
    create_record_file(files, name, record_length, file_number);
}

void set_end_of_file_handler(record_files& files, int file_number) {
    numbered_slot(files, file_number, at_handler).end_of_file_handler = true;
}

void write_items(record_files& files, int file_number, std::optional<long long> record,
                 std::initializer_list<item> items) {
    file_slot& slot = open_slot(files, file_number, at_write, codes::file_not_open);
    const bool fixed = slot.record_length > 0;
    if (record) {
        if (!fixed) fail(codes::record_of_sequential_file, at_write);
        if (*record < 1) fail(codes::out_of_range, at_write);
        slot.position = record_offset(*record, slot.record_length);
    }
    if (slot.record_length >= 2 && static_cast<std::size_t>(slot.record_length) <= short_record) {
        // A short record is laid out on the stack, whole before a byte of it
        // is placed, so that a record too long leaves the file as it was.
        const auto length = static_cast<std::size_t>(slot.record_length);
        // Every byte of the record is placed below.
        std::array<char, short_record + decimal::longest_number_text> bytes;
        std::size_t used = 0;
        if (!lay_out_items(items, bytes.data(), length - 2, used)) fail(codes::record_too_long, at_write);
        end_record(bytes.data(), used, length);
        place_record(files, slot, bytes.data(), length);
        return;
    }
    const std::string text = record_text(items, slot.record_length);
    if (fixed) {
        place_record(files, slot, text.data(), text.size());
        return;
    }
    std::size_t placed = 0;
    // The block the record's bytes went into last, as it was before them.
    // When the next block cannot be reached (the write of this one fails),
    // the buffer goes back to that content and is left to be written, so a
    // close after the failure puts the block back as it was rather than
    // leaving a record half new on the disk.
    std::vector<std::uint8_t> before;
    std::uint64_t before_block = 0;
    while (placed < text.size()) {
        const std::uint64_t block = slot.position / block_size;
        if (placed > 0) {
            try {
                flush(files, slot, at_write);
            } catch (const failure&) {
                slot.buffer = before;
                slot.buffer_block = before_block;
                slot.buffer_loaded = true;
                slot.dirty = true;
                throw;
            }
        }
        if (!slot.buffer_loaded || slot.buffer_block != block || slot.buffer.size() != block_size) {
            // A sequential file is written into fresh blocks of end-of-file bytes.
            flush(files, slot, at_write);
            slot.buffer.assign(block_size, eof_byte);
            slot.buffer_block = block;
            slot.buffer_loaded = true;
            slot.writing = true;
        } else if (!slot.writing) {
            // Switching from reading to writing: the new text ends the file.
            for (std::size_t i = slot.position % block_size; i < block_size; ++i) slot.buffer[i] = eof_byte;
            slot.writing = true;
        }
        before = slot.buffer;
        before_block = block;
        const std::size_t offset = slot.position % block_size;
        const std::size_t count = std::min(block_size - offset, text.size() - placed);
        std::memcpy(slot.buffer.data() + offset, text.data() + placed, count);
        slot.dirty = true;
        slot.position += count;
        placed += count;
    }
}

void read_items(record_files& files, int file_number, std::optional<long long> record,
                std::initializer_list<target> targets) {
    file_slot& slot = open_slot(files, file_number, at_read, codes::file_not_open);
    const bool fixed = slot.record_length > 0;
    if (record) {
        if (!fixed) fail(codes::record_of_sequential_file, at_read);
        if (*record < 1) fail(codes::out_of_range, at_read);
        slot.position = record_offset(*record, slot.record_length);
    }
    std::uint64_t record_end = std::numeric_limits<std::uint64_t>::max();
    if (fixed) {
        // A read without a record number takes the record the position lies in.
        const auto length = static_cast<std::uint64_t>(slot.record_length);
        record_end =
            record && slot.position < farthest_offset ? slot.position + length : (slot.position / length + 1) * length;
    }
    // The whole record in one read (nothing moves when it is held already).
    item_scanner scan(files, slot, file_number, record_end);
    if (fixed && slot.position < record_end) {
        const std::uint8_t* const blocks = load_range(files, slot, slot.position, record_end, at_read);
        const std::uint8_t* const held = blocks + slot.position % block_size;
        if (read_plain_record(held, held + (record_end - slot.position), targets)) {
            slot.position = record_end;
            return;
        }
        scan.hold_record(held);
    }
    for (const target& into : targets) {
        scan.start_item();
        if (std::string* const* text = std::get_if<std::string*>(&into)) {
            read_string(scan, **text);
        } else {
            read_number(scan, *std::get<decimal*>(into));
        }
    }
    scan.finish();
    // The rest of a fixed-length record, up to its LF, is passed over.
    if (fixed) slot.position = record_end;
}

void hold_records(record_files& files, int file_number, long long first, long long count) {
    file_slot& slot = open_slot(files, file_number, at_read, codes::file_not_open);
    if (slot.record_length == 0) fail(codes::record_of_sequential_file, at_read);
    if (first < 1) fail(codes::out_of_range, at_read);
    if (count < 1) return;
    const std::uint64_t from = record_offset(first, slot.record_length);
    const auto length = static_cast<std::uint64_t>(slot.record_length);
    const std::uint64_t records = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), longest_hold / length);
    load_range(files, slot, from, from + records * length, at_read);
}

void write_number_pairs(record_files& files, int file_number, long long first, std::span<const decimal> firsts,
                        std::span<const decimal> seconds) {
    file_slot& slot = open_slot(files, file_number, at_write, codes::file_not_open);
    if (slot.record_length == 0) fail(codes::record_of_sequential_file, at_write);
    if (first < 1) fail(codes::out_of_range, at_write);
    const std::size_t count = std::min(firsts.size(), seconds.size());
    const auto length = static_cast<std::size_t>(slot.record_length);
    if (length < 2 || length > short_record) {
        for (std::size_t i = 0; i < count; ++i)
            write_items(files, file_number, record_of_run(first, i), {firsts[i], seconds[i]});
        return;
    }
    // Laid out a run of records at a time, each whole before it is placed,
    // and placed together; at a record that does not fit, the ones before it
    // are placed and the write fails.
    constexpr std::size_t run_room = 4096;
    std::array<char, run_room + decimal::longest_number_text * 2 + 1> bytes;  // every byte placed is laid out
    const std::size_t per_run = std::max<std::size_t>(1, run_room / length);
    for (std::size_t done = 0; done < count;) {
        slot.position = record_offset(record_of_run(first, done), slot.record_length);
        const std::size_t run = std::min(per_run, count - done);
        std::size_t laid = 0;
        for (; laid < run; ++laid)
            if (!lay_out_number_pair(bytes.data() + laid * length, firsts[done + laid], seconds[done + laid], length))
                break;
        // A run reaching into or out of the blocks in the buffer goes record
        // by record, so that the records inside them go into the buffer as
        // their writes one by one put them.
        const std::uint64_t from = slot.position;
        const std::uint64_t buffer_from = slot.buffer_block * block_size;
        const bool one_by_one = slot.buffer_loaded && from < buffer_from + slot.buffer.size() &&
                                from + laid * length > buffer_from &&
                                (from < buffer_from || from + laid * length > buffer_from + slot.buffer.size());
        for (std::size_t placed = 0; placed < laid;) {
            const std::size_t records = one_by_one ? 1 : laid;
            place_record(files, slot, bytes.data() + placed * length, records * length);
            placed += records;
        }
        if (laid < run) fail(codes::record_too_long, at_write);
        done += run;
    }
}

void read_number_pairs(record_files& files, int file_number, long long first, std::span<decimal> firsts,
                       std::span<decimal> seconds) {
    file_slot& slot = open_slot(files, file_number, at_read, codes::file_not_open);
    if (slot.record_length == 0) fail(codes::record_of_sequential_file, at_read);
    if (first < 1) fail(codes::out_of_range, at_read);
    const std::size_t count = std::min(firsts.size(), seconds.size());
    const auto length = static_cast<std::uint64_t>(slot.record_length);
    // The run's bytes when the buffer holds them all (as after hold_records).
    const std::uint64_t run_from = record_offset(first, slot.record_length);
    const std::uint8_t* run = nullptr;
    if (run_from < farthest_offset && count <= (farthest_offset - run_from) / length && slot.buffer_loaded &&
        run_from >= slot.buffer_block * block_size &&
        run_from + count * length <= slot.buffer_block * block_size + slot.buffer.size())
        run = slot.buffer.data() + (run_from - slot.buffer_block * block_size);
    std::size_t i = 0;
    if (run != nullptr) {
        // The records one after another where they lie, while their items are plain.
        for (const std::uint8_t* held = run; i < count; ++i, held += length) {
            const std::uint8_t* const end = held + length;
            const std::uint8_t* const next = take_plain_number(held, end, firsts[i]);
            if (next == nullptr || take_plain_number(next, end, seconds[i]) == nullptr) break;
        }
        if (i > 0) slot.position = run_from + i * length;
        if (i == count) return;
    }
    for (; i < count; ++i) {
        const long long record = record_of_run(first, i);
        const std::uint64_t from = record_offset(record, slot.record_length);
        if (from < farthest_offset) {
            const std::uint8_t* const held =
                run != nullptr ? run + i * length
                               : load_range(files, slot, from, from + length, at_read) + from % block_size;
            const std::uint8_t* const end = held + length;
            const std::uint8_t* const next = take_plain_number(held, end, firsts[i]);
            if (next != nullptr && take_plain_number(next, end, seconds[i]) != nullptr) {
                slot.position = from + length;
                continue;
            }
        }
        read_items(files, file_number, record, {&firsts[i], &seconds[i]});
        run = nullptr;  // the buffer is looked at again for the records after it
    }
}

void close_record_file(record_files& files, int file_number) {
    file_slot& slot = open_slot(files, file_number, at_close, codes::close_unopened);
    std::optional<failure> unwritten;
    try {
        flush(files, slot, at_close);
        mark_end_of_text(files, slot);
    } catch (const failure& error) {
        unwritten = error;
    }
    // A file that failed to take its bytes is not kept: it opens again.
    const disk_status closed = release_handle(files, slot, !unwritten);
    clear_slot(slot);
    if (unwritten) throw *unwritten;
    if (closed != disk_status::ok) fail(codes::close_refused, at_close);
}

void close_all(record_files& files) {
    std::optional<failure> first;
    for (int n = 1; n <= highest_file_number; ++n) {
        if (!files.slots[static_cast<std::size_t>(n)].open) continue;
        try {
            close_record_file(files, n);
        } catch (const failure& error) {
            if (!first) first = error;
        }
    }
    if (first) throw *first;
}

void close_after_failure(record_files& files, int file_number) noexcept {
    if (file_number < 1 || file_number > highest_file_number) return;
    file_slot& slot = files.slots[static_cast<std::size_t>(file_number)];
    if (!slot.open) return;
    if (slot.dirty) (void)write_buffer(files, slot);
    try {
        write_pending(files, slot, at_close);
    } catch (const failure&) {
        // What could not be written is given up with the file.
    }
    (void)release_handle(files, slot, false);
    clear_slot(slot);
}

kept_bytes keep_bytes(record_files& files, std::string_view name, std::uint64_t offset, std::uint64_t length) {
    const record_files::resolved_name& resolved = resolve(files, name, false, at_open);
    kept_bytes kept;
    kept.name.assign(name);
    int handle = -1;
    const disk_status opened = open_by_name(files, resolved, handle);
    if (opened == disk_status::not_found) return kept;
    if (opened != disk_status::ok) fail(codes::open_failed, at_open);
    kept.existed = true;
    const std::uint64_t from = std::min(offset, farthest_offset);
    const std::uint64_t first = from / block_size;
    const std::uint64_t end = block_end_of(std::min(from + std::min(length, farthest_offset), farthest_offset));
    kept.offset = first * block_size;
    kept.bytes.resize(static_cast<std::size_t>(end - kept.offset));
    std::size_t count = 0;
    bool read = files.storage.read_blocks(handle, first, kept.bytes, count) == disk_status::ok;
    kept.bytes.resize(count);
    // Where the file ends is known from the read, unless it ends before the
    // kept blocks.
    if (read && count == 0) read = files.storage.size_of_open(handle, kept.size) == disk_status::ok;
    else if (count < end - kept.offset) kept.size = kept.offset + count;
    (void)files.storage.close(handle);
    if (!read) fail(codes::disk_failed, at_read);
    return kept;
}

keeping_reads::keeping_reads(record_files& files, int file_number, kept_bytes& into)
    : slot_(numbered_slot(files, file_number, at_open)) {
    // Emptied, keeping the room of its name and bytes for the next area.
    into.name.clear();
    into.existed = false;
    into.size = UINT64_MAX;
    into.offset = 0;
    into.bytes.clear();
    slot_.keeping = &into;
}

keeping_reads::~keeping_reads() { slot_.keeping = nullptr; }

bool put_back_bytes(record_files& files, const kept_bytes& kept) noexcept {
    try {
        const record_files::resolved_name& resolved = resolve(files, kept.name, false, at_open);
        // A handle a pass keeps would know the file's size as the change left it.
        if (files.passes > 0) forget_kept(files, resolved.file);
        if (!kept.existed) {
            const disk_status removed = files.storage.remove(resolved.file);
            return removed == disk_status::ok || removed == disk_status::not_found;
        }
        int handle = -1;
        if (open_by_name(files, resolved, handle) != disk_status::ok) return false;
        bool whole =
            kept.bytes.empty() || files.storage.write_bytes(handle, kept.offset, kept.bytes) == disk_status::ok;
        if (kept.size != UINT64_MAX) {
            std::uint64_t size = 0;
            const bool sized = files.storage.size_of_open(handle, size) == disk_status::ok;
            whole =
                whole && sized && (size <= kept.size || files.storage.truncate(handle, kept.size) == disk_status::ok);
        }
        if (files.storage.close(handle) != disk_status::ok) whole = false;
        return whole;
    } catch (const failure&) {
        return false;  // the name no longer resolves
    }
}

long long file_size_kb(record_files& files, std::string_view name) {
    const record_files::resolved_name& resolved = resolve(files, name, true, at_size);
    const dos_path& path = resolved.path;
    std::uint64_t blocks = 0;
    if (!path.wildcard) {
        std::uint64_t size = 0;
        const disk_status status = files.storage.size_of(resolved.file, size);
        if (status == disk_status::not_found) {
            const auto entry = find_entry(files, path, at_size);
            if (!entry) return 0;
            size = entry->size;
        } else if (status != disk_status::ok) {
            fail(codes::disk_failed, at_size);
        }
        blocks = (size + block_size - 1) / block_size;
    } else {
        std::vector<directory_entry> entries;
        const disk_status listed = files.storage.list(path.directory, entries);
        if (listed == disk_status::not_found) return 0;
        if (listed != disk_status::ok) fail(codes::disk_failed, at_size);
        for (const directory_entry& entry : entries)
            if (dos_name_matches(path, entry.name)) blocks += (entry.size + block_size - 1) / block_size;
    }
    return static_cast<long long>((blocks + 7) / 8);
}

disk_status open_file_of_name(record_files& files, std::string_view name, int& handle) {
    return open_by_name(files, resolve(files, name, false, at_open), handle);
}

bool file_opens(record_files& files, std::string_view name, int file_number) {
    try {
        open_record_file(files, name, 0, file_number);
    } catch (const failure&) {
        return false;
    } catch (const end_of_file_reached&) {
        return false;
    }
    try {
        close_record_file(files, file_number);
    } catch (const failure&) {
        // It opened; a refused close does not make it missing.
    }
    return true;
}

}  // namespace kestran

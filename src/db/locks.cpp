#include "db/locks.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "db/area_record.h"
#include "db/definition.h"
#include "db/polygon_slot.h"
#include "db/record_file.h"
#include "db/settings.h"

namespace kestran {
namespace {

// The holder file: records of 64 bytes. Record 0 names a program that
// replaces the database; records 1 to 64 are the operators', each locked by
// the program it names. The first byte is also the lock of the writes.
constexpr std::uint64_t holder_record = 64;
constexpr int most_sessions = 64;
constexpr std::uint64_t sessions_start = holder_record;
constexpr std::uint64_t sessions_length = holder_record * most_sessions;
constexpr std::uint64_t whole_file = 0;  // a lock's length: to the end of any file
// Area k is also marked by the byte area_marks + k of the holder file, which
// no program makes anew while operators hold it: a geometry or status file
// made anew under an operator (a first polygon into an empty geometry file)
// cannot let a second one take the same area.
constexpr std::uint64_t area_marks = std::uint64_t{1} << 32;
constexpr std::uint64_t area_marks_length = most_areas + 2;
constexpr auto gate_pause = std::chrono::milliseconds(2);

constexpr std::uint64_t slot_bytes = static_cast<std::uint64_t>(polygon_slot_records) * polygon_record_length;

std::uint64_t slot_offset(long long k) { return static_cast<std::uint64_t>(k - 1) * slot_bytes; }
std::uint64_t status_offset(long long k) { return static_cast<std::uint64_t>(k) * area_record_length; }

// Printable ASCII of a field, at most `most` characters.
std::string printable(std::string_view text, std::size_t most) {
    std::string out;
    for (const char c : text) {
        if (out.size() == most) break;
        if (c >= ' ' && c <= '~' && c != '\t') out.push_back(c);
    }
    return out;
}

std::string holder_record_text(const operator_identity& who, std::string_view doing) {
    std::string text = printable(who.user, 16) + '\t' + printable(who.host, 24) + '\t' + printable(who.since, 5) +
                       '\t' + printable(doing, 14);
    text.resize(holder_record - 1, ' ');
    text.push_back('\n');
    return text;
}

lock_holder holder_of_text(std::string_view text) {
    std::array<std::string, 4> fields;
    std::size_t field = 0;
    for (const char c : text) {
        if (c == '\n') break;
        if (c == '\t') {
            if (++field == fields.size()) break;
            continue;
        }
        fields[field].push_back(c);
    }
    for (std::string& f : fields) {
        f = printable(f, holder_record);
        while (!f.empty() && f.back() == ' ') f.pop_back();
    }
    return {fields[0], fields[1], fields[2], fields[3]};
}

// `length` bytes from `offset` of an open file; fewer where it ends.
std::string read_range(disk& d, int handle, std::uint64_t offset, std::uint64_t length) {
    const std::uint64_t first = offset / block_size;
    const std::uint64_t end = offset + length;
    const std::uint64_t last = (end + block_size - 1) / block_size;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>((last - first) * block_size));
    std::size_t count = 0;
    if (d.read_blocks(handle, first, bytes, count) != disk_status::ok) return {};
    const auto skip = static_cast<std::size_t>(offset - first * block_size);
    if (count <= skip) return {};
    const std::size_t have = std::min<std::size_t>(count - skip, static_cast<std::size_t>(length));
    return {reinterpret_cast<const char*>(bytes.data()) + skip, have};
}

void write_record(disk& d, int handle, int record, const std::string& text) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    (void)d.write_bytes(handle, static_cast<std::uint64_t>(record) * holder_record, bytes);
}

void close_handle(disk& d, int& handle) noexcept {
    if (handle >= 0) (void)d.close(handle);
    handle = -1;
}

// The file of the database with this suffix, opened for its locks; -1 when
// there is none or it cannot be opened.
int open_database_file(record_files& files, const settings& names, std::string_view suffix) {
    int handle = -1;
    try {
        if (open_file_of_name(files, database_file_name(names, suffix), handle) == disk_status::ok) return handle;
    } catch (const failure&) {
    }
    return -1;
}

// The path of a database file on the disk, as its name resolves; "" for a
// bad name.
std::string file_path(record_files& files, const settings& names, std::string_view suffix) {
    try {
        return resolve_dos_name(files.drives, database_file_name(names, suffix), false, 0x0301).path();
    } catch (const failure&) {
        return {};
    }
}

// A file the area's handle no longer stands for under its name (removed and
// made anew since, renamed over, or made where there was none): the handle
// moves to the file there now, with the area's lock on its bytes.
void follow_file(disk& d, int& handle, const std::string& path, std::uint64_t offset, std::uint64_t length) {
    if (path.empty()) return;
    bool named = false;
    if (handle >= 0 && d.still_named(handle, named) == disk_status::ok && named) return;
    int now = -1;
    if (d.open(path, now) != disk_status::ok) return;
    (void)d.lock(now, offset, length, lock_mode::exclusive);
    close_handle(d, handle);
    handle = now;
}

// The holder file, made when there is none; -1 when it cannot be. `path`
// receives its name on the disk.
int open_holder_file(record_files& files, const settings& names, std::string* path = nullptr) {
    int handle = -1;
    try {
        const dos_path name = resolve_dos_name(files.drives, database_file_name(names, holder_suffix), false, 0x0301);
        if (path != nullptr) *path = name.path();
        handle = open_database_file(files, names, holder_suffix);
        if (handle >= 0) return handle;
        if (files.storage.open_or_make(name.path(), handle) == disk_status::ok) return handle;
    } catch (const failure&) {
    }
    return -1;
}

// The live operators' records other than this program's, read from the
// holder file: those whose record is locked.
std::vector<lock_holder> live_holders(disk& d, int handle, int own_session) {
    std::vector<lock_holder> holders;
    const std::string all = read_range(d, handle, sessions_start, sessions_length);
    for (int r = 1; r <= most_sessions; ++r) {
        if (r == own_session) continue;
        const std::uint64_t at = static_cast<std::uint64_t>(r) * holder_record;
        bool held = false;
        std::uint64_t where = 0;
        if (d.lock_held(handle, at, holder_record, lock_mode::exclusive, held, where) != disk_status::ok || !held)
            continue;
        const auto from = static_cast<std::size_t>(at - sessions_start);
        holders.push_back(from < all.size() ? holder_of_text(std::string_view(all).substr(from, holder_record))
                                            : lock_holder{});
    }
    return holders;
}

// The first live holder that `fits`, else the first doing anything, else
// one that says nothing.
template <class Fits>
lock_holder find_holder(record_files& files, const settings& names, Fits fits) {
    lock_state& s = files.locks;
    int handle = s.holder_handle;
    const bool own = handle < 0 || s.database != names.database_name;
    if (own) handle = open_holder_file(files, names);
    std::vector<lock_holder> holders;
    if (handle >= 0) holders = live_holders(files.storage, handle, own ? 0 : s.session);
    if (own) close_handle(files.storage, handle);
    for (const lock_holder& h : holders)
        if (fits(h)) return h;
    for (const lock_holder& h : holders)
        if (!h.doing.empty()) return h;
    return {};
}

// The replacing program named in record 0, when the operators' records are
// all locked by it.
lock_holder replacer(disk& d, int handle) { return holder_of_text(read_range(d, handle, 0, holder_record)); }

std::string area_doing(long long k) { return "POLYGON " + std::to_string(k); }

}  // namespace

operator_identity this_operator() {
    operator_identity who;
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') {
        who.user = user;
    } else {
        std::array<char, 1024> buffer{};
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
            who.user = found->pw_name;
    }
    std::array<char, 256> host{};
    if (::gethostname(host.data(), host.size() - 1) == 0) who.host = host.data();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) != nullptr) {
        std::array<char, 8> since{};
        if (std::strftime(since.data(), since.size(), "%H:%M", &local) > 0) who.since = since.data();
    }
    return who;
}

void give_back_all_locks(record_files& files) noexcept {
    give_back_area(files);
    lock_state& s = files.locks;
    disk& d = files.storage;
    // The last program to leave takes the holder file away with it, while
    // it still locks every record of it (a program joining meanwhile finds
    // the file gone and makes another).
    if (s.holder_handle >= 0 && !s.holder_path.empty() &&
        d.lock(s.holder_handle, 0, sessions_start + sessions_length, lock_mode::exclusive) == disk_status::ok)
        (void)d.remove(s.holder_path);
    close_handle(d, s.holder_handle);
    s.holder_path.clear();
    s.database.clear();
    s.session = 0;
}

bool locks_kept(const record_files& files) { return !files.locks.no_locks; }

lock_answer join_database(record_files& files, const settings& names, std::string_view doing, lock_holder& holder) {
    lock_state& s = files.locks;
    disk& d = files.storage;
    if (!d.keeps_locks()) return lock_answer::granted;
    if (s.holder_handle >= 0 && s.database == names.database_name) {
        write_record(d, s.holder_handle, s.session, holder_record_text(s.me, doing));
        return lock_answer::granted;
    }
    give_back_all_locks(files);
    if (s.me.user.empty() && s.me.host.empty()) s.me = this_operator();
    std::string path;
    int handle = -1;
    // A holder file that its last program removed between this open and
    // this lock is opened again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        handle = open_holder_file(files, names, &path);
        // A folder the holder file cannot be made in keeps no locks either.
        if (handle < 0) {
            s.no_locks = true;
            return lock_answer::no_locks;
        }
        int r = 1;
        disk_status status = disk_status::locked;
        for (; r <= most_sessions; ++r) {
            status = d.lock(handle, static_cast<std::uint64_t>(r) * holder_record, holder_record, lock_mode::exclusive);
            if (status != disk_status::locked) break;
        }
        if (status == disk_status::locked) break;  // every record held: see below
        if (status != disk_status::ok) {
            // A holder file that no lock can guard holds nothing: one made
            // just now goes again.
            std::uint64_t size = 1;
            if (d.size_of_open(handle, size) == disk_status::ok && size == 0) (void)d.remove(path);
            close_handle(d, handle);
            s.no_locks = true;
            return lock_answer::no_locks;
        }
        bool same = true;
        const disk_status named = d.same_file(handle, path, same);
        if ((named == disk_status::ok && !same) || named == disk_status::not_found) {
            close_handle(d, handle);
            continue;
        }
        s.no_locks = false;
        s.holder_handle = handle;
        s.holder_path = path;
        s.session = r;
        s.database = names.database_name;
        write_record(d, handle, r, holder_record_text(s.me, doing));
        return lock_answer::granted;
    }
    if (handle < 0) return lock_answer::refused;
    // Every record locked: a program replacing the database locks them all.
    holder = replacer(d, handle);
    close_handle(d, handle);
    return lock_answer::refused;
}

lock_answer take_area(record_files& files, const settings& names, long long k, lock_holder& holder) {
    lock_state& s = files.locks;
    disk& d = files.storage;
    if (!d.keeps_locks()) return lock_answer::granted;
    if (s.area == k && s.database == names.database_name && s.holder_handle >= 0) return lock_answer::granted;
    if (s.database != names.database_name) give_back_area(files);
    const lock_answer joined = join_database(files, names, s.area == 0 ? "" : area_doing(s.area), holder);
    if (joined != lock_answer::granted) return joined;
    // The new area's locks are taken before the old one's go, so that a
    // refusal leaves the area held before still held.
    int geometry = open_database_file(files, names, "GEO");
    int status = open_database_file(files, names, "REC");
    disk_status taken = d.lock(s.holder_handle, area_marks + static_cast<std::uint64_t>(k), 1, lock_mode::exclusive);
    if (taken == disk_status::ok && geometry >= 0)
        taken = d.lock(geometry, slot_offset(k), slot_bytes, lock_mode::exclusive);
    if (taken == disk_status::ok && status >= 0)
        taken = d.lock(status, status_offset(k), area_record_length, lock_mode::exclusive);
    if (taken == disk_status::no_locks) {
        close_handle(d, geometry);
        close_handle(d, status);
        s.no_locks = true;
        return lock_answer::no_locks;
    }
    if (taken != disk_status::ok) {
        if (s.area != k)
            (void)d.lock(s.holder_handle, area_marks + static_cast<std::uint64_t>(k), 1, lock_mode::unlocked);
        close_handle(d, geometry);
        close_handle(d, status);
        const std::string doing = area_doing(k);
        holder = find_holder(files, names, [&](const lock_holder& h) { return h.doing == doing; });
        return lock_answer::refused;
    }
    if (s.area != 0)
        (void)d.lock(s.holder_handle, area_marks + static_cast<std::uint64_t>(s.area), 1, lock_mode::unlocked);
    close_handle(d, s.geometry_handle);
    close_handle(d, s.status_handle);
    s.geometry_handle = geometry;
    s.status_handle = status;
    s.geometry_path = file_path(files, names, "GEO");
    s.status_path = file_path(files, names, "REC");
    s.area = k;
    write_record(d, s.holder_handle, s.session, holder_record_text(s.me, area_doing(k)));
    return lock_answer::granted;
}

void give_back_area(record_files& files) noexcept {
    lock_state& s = files.locks;
    if (s.area != 0 && s.holder_handle >= 0)
        (void)files.storage.lock(s.holder_handle, area_marks + static_cast<std::uint64_t>(s.area), 1,
                                 lock_mode::unlocked);
    close_handle(files.storage, s.geometry_handle);
    close_handle(files.storage, s.status_handle);
    if (s.area != 0 && s.holder_handle >= 0)
        write_record(files.storage, s.holder_handle, s.session, holder_record_text(s.me, ""));
    s.area = 0;
}

std::string stored_area_bytes(record_files& files) {
    lock_state& s = files.locks;
    if (s.area == 0) return {};
    follow_file(files.storage, s.geometry_handle, s.geometry_path, slot_offset(s.area), slot_bytes);
    follow_file(files.storage, s.status_handle, s.status_path, status_offset(s.area), area_record_length);
    std::string bytes;
    if (s.geometry_handle >= 0) bytes = read_range(files.storage, s.geometry_handle, slot_offset(s.area), slot_bytes);
    bytes.push_back('\n');
    if (s.status_handle >= 0)
        bytes += read_range(files.storage, s.status_handle, status_offset(s.area), area_record_length);
    return bytes;
}

database_gate::database_gate(record_files& files, const settings& names, lock_mode mode, bool make_holder)
    : files_(files) {
    lock_state& s = files.locks;
    disk& d = files.storage;
    if (!d.keeps_locks()) return;
    // The program's own holder handle serves when it has joined this
    // database: no open and close per gate.
    own_handle_ = s.holder_handle < 0 || s.database != names.database_name;
    if (!own_handle_) handle_ = s.holder_handle;
    else handle_ = make_holder ? open_holder_file(files, names) : open_database_file(files, names, holder_suffix);
    if (handle_ < 0) {
        if (make_holder) answer_ = lock_answer::no_locks;
        return;
    }
    const auto until = std::chrono::steady_clock::now() + s.gate_patience;
    for (;;) {
        const disk_status status = d.lock(handle_, 0, 1, mode);
        if (status == disk_status::ok) {
            locked_ = true;
            return;
        }
        if (status != disk_status::locked) {
            s.no_locks = true;
            answer_ = lock_answer::no_locks;
            return;
        }
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(gate_pause);
    }
    answer_ = lock_answer::refused;
    holder_ = find_holder(files, names, [](const lock_holder& h) { return !h.doing.empty(); });
}

database_gate::~database_gate() {
    disk& d = files_.storage;
    if (locked_ && !own_handle_) (void)d.lock(handle_, 0, 1, lock_mode::unlocked);
    if (own_handle_) close_handle(d, handle_);
}

whole_database_hold::whole_database_hold(record_files& files, const settings& names, std::string_view doing)
    : files_(files) {
    if (!files.storage.keeps_locks()) return;
    give_back_area(files);
    const lock_answer joined = join_database(files, names, doing, holder_);
    if (joined != lock_answer::granted) {
        answer_ = joined;
        return;
    }
    disk& d = files.storage;
    lock_state& s = files.locks;
    if (d.lock(s.holder_handle, area_marks, area_marks_length, lock_mode::exclusive) != disk_status::ok) {
        bool held = false;
        std::uint64_t at = area_marks;
        (void)d.lock_held(s.holder_handle, area_marks, area_marks_length, lock_mode::exclusive, held, at);
        const std::string area = area_doing(static_cast<long long>(at - area_marks));
        holder_ = find_holder(files, names, [&](const lock_holder& h) { return h.doing == area; });
        answer_ = lock_answer::refused;
        join_database(files, names, "", holder_);
        return;
    }
    marked_ = true;
    for (const char* suffix : {"GEO", "REC"}) {
        const int handle = open_database_file(files, names, suffix);
        if (handle < 0) continue;
        handles_.push_back(handle);
        if (d.lock(handle, 0, whole_file, lock_mode::exclusive) == disk_status::ok) continue;
        bool held = false;
        std::uint64_t at = 0;
        (void)d.lock_held(handle, 0, whole_file, lock_mode::exclusive, held, at);
        const std::uint64_t size = suffix[0] == 'G' ? slot_bytes : area_record_length;
        const long long k = static_cast<long long>(at / size) + (suffix[0] == 'G' ? 1 : 0);
        const std::string area = area_doing(k);
        holder_ = find_holder(files, names, [&](const lock_holder& h) { return h.doing == area; });
        answer_ = lock_answer::refused;
        for (int& h : handles_) close_handle(d, h);
        handles_.clear();
        (void)d.lock(s.holder_handle, area_marks, area_marks_length, lock_mode::unlocked);
        marked_ = false;
        join_database(files, names, "", holder_);
        return;
    }
}

whole_database_hold::~whole_database_hold() {
    for (int& h : handles_) close_handle(files_.storage, h);
    lock_state& s = files_.locks;
    if (marked_ && s.holder_handle >= 0)
        (void)files_.storage.lock(s.holder_handle, area_marks, area_marks_length, lock_mode::unlocked);
    if (answer_ == lock_answer::granted && s.holder_handle >= 0)
        write_record(files_.storage, s.holder_handle, s.session, holder_record_text(s.me, ""));
}

replacement_hold::replacement_hold(record_files& files, const settings& names, std::string_view doing) : files_(files) {
    disk& d = files.storage;
    if (!d.keeps_locks()) return;
    handle_ = open_database_file(files, names, holder_suffix);
    if (handle_ < 0) {
        try {
            const dos_path path =
                resolve_dos_name(files.drives, database_file_name(names, holder_suffix), false, 0x0301);
            if (d.open_or_make(path.path(), handle_) != disk_status::ok) handle_ = -1;
            else made_ = path.path();
        } catch (const failure&) {
            handle_ = -1;
        }
    }
    if (handle_ < 0) {
        answer_ = lock_answer::no_locks;
        return;
    }
    const disk_status status = d.lock(handle_, sessions_start, sessions_length, lock_mode::exclusive);
    if (status == disk_status::ok) {
        operator_identity me = files.locks.me;
        if (me.user.empty() && me.host.empty()) me = this_operator();
        write_record(d, handle_, 0, holder_record_text(me, doing));
        return;
    }
    if (status != disk_status::locked) {
        answer_ = lock_answer::no_locks;
        return;
    }
    answer_ = lock_answer::refused;
    const std::vector<lock_holder> holders = live_holders(d, handle_, 0);
    holder_ = holders.empty() ? replacer(d, handle_) : holders.front();
    close_handle(d, handle_);
}

replacement_hold::~replacement_hold() {
    // Removed while still locked: no operator has joined it meanwhile.
    if (!made_.empty() && handle_ >= 0) (void)files_.storage.remove(made_);
    close_handle(files_.storage, handle_);
}

bool holder_file_present(record_files& files, const settings& names) {
    int handle = open_database_file(files, names, holder_suffix);
    const bool present = handle >= 0;
    close_handle(files.storage, handle);
    return present;
}

std::string holder_text(const lock_holder& holder) {
    if (holder.user.empty() && holder.host.empty()) return "another program";
    std::string words = holder.user;
    if (!holder.host.empty()) words += (words.empty() ? "" : "@") + holder.host;
    if (!holder.since.empty()) words += " since " + holder.since;
    if (!holder.doing.empty()) words += " (" + holder.doing + ")";
    return words;
}

std::string holder_words(const lock_holder& holder) {
    lock_holder shown = holder;
    shown.doing.clear();
    std::string words = holder_text(shown);
    std::transform(words.begin(), words.end(), words.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return words;
}

}  // namespace kestran

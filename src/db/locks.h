// The locks that let several operators work on one map database at once.
// They are the disk's locks on byte ranges (held by an open file, ended with
// its close or with the process, however it ends), so no stale lock is ever
// left to remove by hand:
//   - an area taken into the editor: exclusive locks on its geometry slot
//     (GEO) and its status record (REC), held until the editor is back at
//     its menu;
//   - the database's writes: the first byte of the holder file, exclusive
//     while a save (or any other writer) writes its records, shared while a
//     whole-database reader reads, so that no reader sees a polygon half
//     saved and the definition agrees with the status records;
//   - the operators: a program that works on a database holds one record of
//     its holder file (the database name followed by LCK) exclusively and
//     keeps in it who it is (user, host, since when) and what it is doing,
//     which the locks themselves cannot say; a program that replaces the
//     database (import --replace, init) locks every such record at once.
// A lock is never waited for beyond a short retry: a refusal names who holds
// it. Where the file system keeps no locks, every lock is granted and the
// program goes on as a single-operator program (`locks_kept` says so).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/disk.h"

namespace kestran {

struct record_files;
struct settings;

// The holder file's suffix, after the database name.
inline constexpr std::string_view holder_suffix = "LCK";

// Who a program is, as its record in the holder file keeps it.
struct operator_identity {
    std::string user;
    std::string host;
    std::string since;  // "HH:MM", local time
};

// The user, host and time of this process.
operator_identity this_operator();

// A holder of a refused lock, as its record tells it (printable ASCII only).
struct lock_holder {
    std::string user;
    std::string host;
    std::string since;
    std::string doing;  // "POLYGON 3", "GLOBAL REPLACE", "IMPORT", ...
};

enum class lock_answer : std::uint8_t {
    granted,
    refused,   // another program holds it; the holder says who
    no_locks,  // the file system keeps none: granted, one operator at a time
};

// One program's locks on one database. Lives in record_files; its handles
// are its own, apart from the record layer's file numbers.
struct lock_state {
    operator_identity me;
    // How long a short lock (database_gate) is tried for before it is refused.
    std::chrono::milliseconds gate_patience{3000};
    std::string database;  // the database the program has joined; "" none
    int holder_handle = -1;
    std::string holder_path;
    int session = 0;  // its record in the holder file
    bool no_locks = false;
    bool no_locks_said = false;
    // The area taken into the editor (0: none) and its two files' handles.
    long long area = 0;
    int geometry_handle = -1;
    int status_handle = -1;
    std::string geometry_path;
    std::string status_path;
};

// Gives back every lock and handle (as the process's end would).
void give_back_all_locks(record_files& files) noexcept;

// Joins the operators of the active database, `doing` what it says: takes
// a record of the holder file (made when there is none) and writes who this
// is into it. Joined already, only `doing` is written. Refused while a
// program replaces the database.
lock_answer join_database(record_files& files, const settings& names, std::string_view doing, lock_holder& holder);

// Whether the file system keeps locks, once a join has asked it; true before.
bool locks_kept(const record_files& files);

// Takes area k into the editor: locks its geometry slot and status record,
// giving back the area held before. Refused, with the holder, when another
// program holds either. Locks the same area again, as held, granted.
lock_answer take_area(record_files& files, const settings& names, long long k, lock_holder& holder);
void give_back_area(record_files& files) noexcept;

// The bytes of the held area's slot and status record as they stand on the
// disk (what a file lacks is not there): what a save compares before it
// writes. Empty when no area is held.
std::string stored_area_bytes(record_files& files);

// The database's writes held shared (reading) or exclusive (writing) while
// it lives. Retries for a short while, then is refused with the holder.
class database_gate {
public:
    // A reader that must leave the folder as it found it does not make the
    // holder file (`make_holder` false): with none there, no operator has
    // the database open, and the gate is granted unlocked (`unlocked`).
    database_gate(record_files& files, const settings& names, lock_mode mode, bool make_holder = true);
    ~database_gate();
    database_gate(const database_gate&) = delete;
    database_gate& operator=(const database_gate&) = delete;
    lock_answer answer() const { return answer_; }
    const lock_holder& holder() const { return holder_; }
    bool unlocked() const { return handle_ < 0; }

private:
    record_files& files_;
    int handle_ = -1;
    bool own_handle_ = false;
    bool locked_ = false;
    lock_answer answer_ = lock_answer::granted;
    lock_holder holder_;
};

// Every area of the database locked while it lives, for whole-database work
// that changes any area (global replace, the count of areas, the
// definition): refused with the holder when another program holds an area
// or the same hold. `doing` is written into this program's record.
class whole_database_hold {
public:
    whole_database_hold(record_files& files, const settings& names, std::string_view doing);
    ~whole_database_hold();
    whole_database_hold(const whole_database_hold&) = delete;
    whole_database_hold& operator=(const whole_database_hold&) = delete;
    lock_answer answer() const { return answer_; }
    const lock_holder& holder() const { return holder_; }

private:
    record_files& files_;
    std::vector<int> handles_;
    bool marked_ = false;
    lock_answer answer_ = lock_answer::granted;
    lock_holder holder_;
};

// The database kept from every operator while it lives, for a program that
// replaces it: refused with an operator who has it open. A holder file it
// had to make goes again at its end, so that the folder keeps no trace.
class replacement_hold {
public:
    replacement_hold(record_files& files, const settings& names, std::string_view doing);
    ~replacement_hold();
    replacement_hold(const replacement_hold&) = delete;
    replacement_hold& operator=(const replacement_hold&) = delete;
    lock_answer answer() const { return answer_; }
    const lock_holder& holder() const { return holder_; }

private:
    record_files& files_;
    int handle_ = -1;
    std::string made_;  // the path of the holder file it made
    lock_answer answer_ = lock_answer::granted;
    lock_holder holder_;
};

// Whether the holder file of the database is there.
bool holder_file_present(record_files& files, const settings& names);

// The holder in words for the operator: "ANNA@MAPS SINCE 04:12" (upper case,
// as the program's messages are), or "ANOTHER PROGRAM" when no record says.
std::string holder_words(const lock_holder& holder);
// The holder for a command's message, as its record spells it, with what it
// is doing: "anna@maps since 04:12 (POLYGON 3)".
std::string holder_text(const lock_holder& holder);

}  // namespace kestran

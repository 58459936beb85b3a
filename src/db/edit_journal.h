// The edit journal beside a database: two text files of the polygon editor's
// work, next to the database's own files and never one of them.
//
//   NAME.UNS  the unsaved work: from the first node typed to the save, one
//             line per accepted node or command, each holding the whole
//             working polygon and the area it belongs to, so that the last
//             whole line of a run is its work as it stood. Each line names
//             the program run it is of, so that several operators' editors
//             share the file; a run's save ends its part with an ENDED line,
//             and the file goes once no run's work is left unsaved in it.
//             Appended and flushed to the device line by line; work set
//             aside is kept in NAME.U01, NAME.U02, ...
//   NAME.JNL  the saves: one line per save, when, by whom, which area, its
//             name and its nodes before and after. Appended, never rewritten.
//
// Each line begins with a line end and ends with a checksum of its text, so
// that a line cut short by a crash or a full disk is known and passed over,
// and a line appended after it stands whole on its own. Fields are separated
// by tabs; a name's tab, line end or percent sign is written as %09, %0A,
// %0D or %25. Numbers are in their file form. Every file call goes through
// the disk seam.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "db/disk.h"
#include "db/record_file.h"

namespace kestran {

// The node slots a journal line holds, as the editor's working polygon has.
inline constexpr std::size_t journal_slots = 73;

// The polygon editor's work as one journal line holds it.
struct journal_state {
    // The program run the work is of: several operators' editors may write
    // to one file, each line naming its own run.
    std::string session;
    std::string when;  // UTC, "2027-01-04T03:50:12Z"
    decimal area;
    decimal done;
    std::string name;
    std::string pending_name;
    std::string command;  // what led to it ("CHANGE NODE 3", "NODE 4 TYPED")
    decimal last_node;
    std::array<decimal, journal_slots> x{};
    std::array<decimal, journal_slots> y{};
    std::array<decimal, journal_slots> mark{};
};

// One save.
struct journal_save {
    std::string when;
    std::string user;
    decimal area;
    std::string name;
    // "X,Y" texts of the nodes; `had_before` is false when the area had no
    // stored polygon.
    bool had_before = false;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

// The files' DOS names for a database name ("C:TOWNS." gives "C:TOWNS.UNS").
std::string unsaved_name(std::string_view database_name);
std::string saves_name(std::string_view database_name);

// The lines as written (a line end first, no line end after) and read back:
// nothing for a line that is not whole.
std::string unsaved_line(const journal_state& state);
std::optional<journal_state> parse_unsaved_line(std::string_view line);
std::string save_line(const journal_save& save);
std::optional<journal_save> parse_save_line(std::string_view line);

// The line that ends a run's unsaved work (saved, dropped or brought back).
std::string ended_line(std::string_view session);
// The last whole state of each run whose work the text leaves unsaved, in
// the order of their last lines.
std::vector<journal_state> open_sessions(std::string_view text);
// The latest of them; nothing when there is none.
std::optional<journal_state> last_unsaved_state(std::string_view text);
// The whole saves of a journal file's text, in order.
std::vector<journal_save> saves_of(std::string_view text);

// The time now, UTC, as the journal writes it; and the user the program
// runs for ($LOGNAME, $USER, then the password entry).
std::string journal_time_now();
std::string journal_user();

// Appends `line` to the file (made when missing) and flushes it to the device.
disk_status append_journal(record_files& files, const std::string& dos_name, std::string_view line);
// The whole text of the file at a path on the disk; not_found when there is none.
disk_status read_whole_file(disk& storage, const std::string& path, std::string& text);
// The whole text of a journal file; not_found when there is none.
disk_status read_journal(record_files& files, const std::string& dos_name, std::string& text);
// Ends a run's unsaved work: the file is removed when no other run's work
// is left unsaved in it, else the run's end is appended (there being no
// file is no failure).
disk_status end_unsaved_work(record_files& files, std::string_view database_name, std::string_view session);
// Keeps `work` in the first free NAME.U01 to NAME.U99 (`kept_as`), flushed,
// then ends its run's unsaved work.
disk_status set_session_aside(record_files& files, std::string_view database_name, const journal_state& work,
                              std::string& kept_as);
// Renames the unsaved-work file to the first free NAME.U01 to NAME.U99;
// `kept_as` receives that DOS name; not_found when there is none.
disk_status set_unsaved_work_aside(record_files& files, std::string_view database_name, std::string& kept_as);

}  // namespace kestran

// The journal and replay commands: the edit journal read and edits applied
// from the shell, without the terminal and without GIS code.
//
//   kestran journal [--since TIME] [--area N]
//       prints the journal of saves (NAME.JNL), one save per line, as a
//       `set` line that `kestran replay` takes, the time, user and nodes
//       before after a "#".
//   kestran replay FILE [--dry-run]
//       applies FILE's edits to the database in the current folder with the
//       node editor's rules, all or nothing: one refused line refuses the
//       file, with its line number, and no file changes. --dry-run says
//       what would change and writes nothing.
//
// Replay lines (a "#" outside quotes begins a comment; blank lines are
// passed over; area and node numbers are whole numbers, nodes counted from
// 0 as in the editor; X,Y a pair of numbers):
//   set AREA ["NAME"] X,Y X,Y ...  the area's nodes (1 to 72), its name
//   change AREA NODE X,Y           one node typed again
//   insert AREA AFTER X,Y          a node after node AFTER
//   delete AREA NODE               a node taken out (one at least stays)
//   shift AREA DX,DY               every node moved
//   mirror AREA                    every Y becomes the map's largest Y minus Y
//   rename AREA "NAME"             the area's name
//   replace x|y OLD NEW            that X (or Y) wherever a stored node has it
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "db/edit_journal.h"
#include "db/record_file.h"

namespace kestran {

// What a command printed and its exit status.
struct command_outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// A save as `kestran journal` prints it.
std::string journal_listing_line(const journal_save& save);
// Whether TIME is a UTC time the journal can be filtered by:
// YYYY-MM-DD, optionally followed by THH:MM or THH:MM:SS and Z.
bool journal_time_valid(std::string_view time);

command_outcome journal_command(record_files& files, const std::vector<std::string>& args);

enum class edit_kind : std::uint8_t { set, change, insert, remove, shift, mirror, rename, replace };

struct replay_edit {
    edit_kind kind = edit_kind::set;
    decimal area;
    std::optional<std::string> name;                 // set (optional), rename
    decimal node;                                    // change, delete; insert: after which
    std::vector<std::pair<decimal, decimal>> nodes;  // set; change, insert, shift: one pair
    char axis = 'x';                                 // replace
    decimal old_value;                               // replace
    decimal new_value;                               // replace
};

// One line of a replay file: an edit, nothing for a blank or comment line,
// or why it is refused.
struct parsed_line {
    std::optional<replay_edit> edit;
    std::string refusal;
};
parsed_line parse_replay_line(std::string_view line);

command_outcome replay_command(record_files& files, const std::vector<std::string>& args);

}  // namespace kestran

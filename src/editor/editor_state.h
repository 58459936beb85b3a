// Room editor (src/editor): the polygon editor and its commands; it uses
// core, console, db and graphics.
//
// The polygon editor's plain data: the working polygon and the editor state
// that the error screen and the displays read. Procedures live elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "core/error.h"

namespace kestran {

inline constexpr int node_array_size = 73;  // indices 0 to 72

// The polygon being edited: nodes 0 to last_node in slots 0 to 71.
struct working_polygon {
    decimal last_node;
    std::array<decimal, node_array_size> work_x{};
    std::array<decimal, node_array_size> work_y{};
    std::array<decimal, node_array_size> end_mark{};
};

// For undo and redo (edit_history.h): one state of the working polygon
// and the area it belongs to.
struct editor_step {
    working_polygon polygon;
    decimal area;
    std::string name;
    std::string pending_name;
    decimal done;
    // The command that led to this state ("DELETE", ...); empty for the first.
    std::string command;
};

struct edit_history {
    std::vector<editor_step> steps;
    std::size_t at = 0;  // the state the editor is in
    // The state the database holds for the area; none when the polygon was
    // begun afresh and not yet saved.
    std::optional<std::size_t> saved;
    // What the slot and status record of each area the editor left through
    // A or an undo held as this editor last loaded or saved them: the
    // measure of a save once an undo or a redo comes back to that area.
    std::map<long long, std::string> left_areas;
};

struct editor_state {
    // Set once the editor's arrays have been allocated in this run.
    bool arrays_ready = false;
    // Set from the editor's entry until it is left (for the geographic data
    // menu, DOS, the suite's main menu or the error screen).
    bool running = false;
    // The editor was last left through the error screen's way back to the
    // menu: its next entry keeps the working polygon and the resume point,
    // so that no typed work is lost to a failed command.
    bool left_by_error = false;
    // The editor was last left through RETURN TO MENU: its next entry keeps
    // the working polygon and the resume point in the same way, so that
    // RETURN TO POLYGON EDIT brings back the unsaved nodes.
    bool left_for_menu = false;
    working_polygon polygon;
    decimal current_area;
    decimal remembered_area;
    // What RETURN TO POLYGON EDIT brings back with the working polygon: the
    // area it last was (0: none in this run) with that area's name, pending
    // name and done value, which a later CREATE or EDIT refused at its node
    // count must not lend it, and the database it belongs to.
    struct resume_point {
        std::string database;
        decimal area;
        std::string name;
        std::string pending_name;
        decimal done;
        std::string stored_as_loaded;
    } resume;
    // The states of the working polygon since it was loaded or begun.
    edit_history history;
    // The disk refused a line of the journal of unsaved work in this run,
    // and whether row 23 has said so yet.
    bool journal_refused = false;
    // This program run's name in the journal of unsaved work; made at the
    // first line it writes.
    std::string journal_session;
    bool journal_refusal_told = false;
    // The area's slot and status record as they stood on the disk when the
    // area was taken into the editor or last saved: a save finding them
    // otherwise does not overwrite them unseen.
    std::string stored_as_loaded;
    std::string current_name;
    std::string pending_name;
    decimal current_done;
    std::string display_label;
    decimal max_node_number;
    // The area numbers of the group dialogue, positions 0 to 10.
    std::array<std::string, 11> chosen_areas{};
    // The line the next command prompt or editor menu shows on the message
    // row: why the last command was refused, or what it did.
    std::string message;
    // A failure an editor command handled itself (the join's printed list),
    // for the program to keep as the last error trapped.
    std::optional<failure> handled_failure;
};

}  // namespace kestran

// The editor's use of the edit journal (db/edit_journal.h): the working
// polygon written beside the database after every accepted node and
// command, and an entry for every save. A journal the disk refuses never
// stops the editor: the work goes on, and the refusal is kept in the editor
// state for the notice when the editor is left.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/edit_journal.h"
#include "db/polygon_geometry.h"
#include "editor/editor_context.h"

namespace kestran {

// This program run's name in the journal (host, process and the time it
// began to write), made once.
const std::string& journal_session(editor_state& e);
// Whether the run that wrote `session` is another program still running on
// this host: its work is its own, never offered to a new start. A run of
// another host cannot be told, and counts as ended.
bool session_running_elsewhere(std::string_view session);
journal_state journal_state_of(editor_state& e, std::string_view command);
// Makes a journal's state the working polygon and the area it belongs to.
void take_journal_state(editor_state& e, const journal_state& state);

// The nodes the database holds for current_area before a save, for the
// save's entry: none when the area is not done or its slot does not read.
std::optional<stored_polygon> nodes_before_save(editor_context& ctx);
// Appends the working polygon, after `command`, to the unsaved work.
void journal_work(editor_context& ctx, std::string_view command);
// While digitising: the working polygon up to node `last_typed` only.
void journal_typed_nodes(editor_context& ctx, long long last_typed, std::string_view command);
// Ends this run's unsaved work (a save, a drop, a leaving with none).
void end_journal_work(editor_context& ctx);
// After a save of current_area: the save's entry (`before` the area's stored
// nodes, none when it had none), then the unsaved work is ended.
void journal_the_save(editor_context& ctx, const stored_polygon* before);

}  // namespace kestran

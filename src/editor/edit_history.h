// Undo and redo in the node editor. The history is the row of states the
// working polygon has been in since it was loaded or begun: its nodes with
// the area, name, pending name and done value it would be saved as. Each
// command of the node editor that changes them adds the state it leaves;
// undo steps back one state at a time to the first, redo forward again. A
// new change after an undo drops the states that were undone. The history
// also knows which state the database holds (the one last loaded or saved),
// so that an undo past a save leaves the polygon unsaved again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_state.h"

namespace kestran {

// The editor's state as a step.
editor_step current_step(const editor_state& e, std::string_view command = {});
// Puts a step's state back into the editor.
void restore_step(editor_state& e, const editor_step& step);
// Whether two states differ in anything a save stores or the editor shows.
bool same_state(const editor_step& a, const editor_step& b);

// Starts the history afresh at the editor's state; `in_database` when that
// state is what the database holds (a polygon just loaded).
void begin_history(editor_state& e, bool in_database);
// Starts the history afresh, not in the database, when the editor's state
// is not the one it is at (a polygon digitised or set up outside the node
// editor's commands).
void follow_history(editor_state& e);
// Notes the editor's state after `command` when it differs from the state
// the history is at. Returns whether a step was added.
bool record_step(editor_state& e, std::string_view command);
// Notes that the state the history is at has been stored.
void mark_saved(editor_state& e);
// Before the editor's area changes (A, an undo, a redo): what the area it
// leaves holds on the disk as this editor knows it is kept; after, the area
// it comes to takes back what was kept of it.
void leave_area(editor_state& e);
void come_back_to_area(editor_state& e);
// Whether the state the editor is in differs from what the database holds.
bool unsaved(const editor_state& e);

// One step back or forward: the command undone or redone, none when there
// is nothing to undo or redo (the editor is left as it was).
std::optional<std::string> undo_step(editor_state& e);
std::optional<std::string> redo_step(editor_state& e);

}  // namespace kestran

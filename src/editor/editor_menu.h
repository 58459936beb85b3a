// The polygon editor's entry, its menu of ten options and the choice of the
// area to work on.
//
// Entry checks that the database has a definition file (else the suite's main
// menu takes over) and a geometry file (else an empty one is created after
// the "NEW DATA FILE ON DISK" notice). CREATE digitises an area afresh; EDIT
// loads its stored polygon when its status says done. Area numbers must be
// whole numbers from 1 to planned_count; node counts whole numbers from 1 to
// 72. RETURN TO POLYGON EDIT resumes the last area worked on in this run,
// with its name and done value, whatever ran in between; it is refused when
// there has been none or the active database has changed since.
#pragma once

#include <string>
#include <string_view>

#include "editor/editor_context.h"

namespace kestran {

// Option text of the editor's menus: five blanks, the words, blanks up to 40.
std::string menu_option_text(std::string_view words);

// From the definition check on (the frame has installed the error screen,
// cleared the screen and asked for the data diskette).
editor_next run_polygon_editor(editor_context& ctx);
// One pass of the editor menu: the screen, the choice and its dispatch.
editor_next editor_menu(editor_context& ctx);

// "ENTER POLYGON NUMBER>": the numeric value of the answer.
decimal ask_area_number(editor_context& ctx, std::string_view noun);
// Reads current_area's status record; sets current_name and current_done.
void load_area_status(editor_context& ctx);
// The name question, then the stored polygon (done areas) or a node count.
editor_next confirm_area_name(editor_context& ctx);
// The node-count question; a good count starts the digitisation.
editor_next ask_node_count(editor_context& ctx);
// Reads polygon current_area into the working polygon.
void load_working_polygon(editor_context& ctx);
// Notes the area the working polygon now is, with its name, done value and
// database, for RETURN TO POLYGON EDIT.
void keep_resume_point(editor_context& ctx);

// Locks area n for this editor (see db/locks.h), giving back the area held
// before; another program holding it is named on row 23, and false.
bool take_into_editor(editor_context& ctx, const decimal& n);

// A refusal on the message row with the bell, standing until the operator
// presses a key: the database in use by another program, where no command
// prompt follows to show it.
void say_on_row_23(console& con, std::string_view words);

}  // namespace kestran

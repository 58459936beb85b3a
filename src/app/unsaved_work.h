// Unsaved work of the polygon editor across the program's ends. At start-up
// a journal of unsaved work beside the database (db/edit_journal.h) is
// offered back before the menu: yes makes it the working polygon that
// RETURN TO POLYGON EDIT resumes, exactly as it was; no sets the journal
// aside under a name of its own, never deleting it. When the editor leaves
// the program, unsaved nodes are said to be kept for the next start; with
// none, the journal of unsaved work is ended.
#pragma once

#include "app/program_state.h"

namespace kestran {

void offer_unsaved_work(program_state& s);
void leave_unsaved_work(program_state& s);

}  // namespace kestran

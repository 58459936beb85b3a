// The small database functions of the geographic data menu: the data
// diskette prompt, the change of the active database name and the addition
// of areas to a database.
#pragma once

#include "app/program_state.h"

namespace kestran {

void data_disk_prompt(program_state& s);
void change_database_name(program_state& s);
// Joins the operators of the active database when it has a definition (see
// db/locks.h): a database being replaced, or a disk that keeps no locks
// (said once a run), is told on row 23.
void join_defined_database(program_state& s);
void add_areas(program_state& s);

// Writes the current area record as area k. A failure is handled inside
// (the record keeps its previous content, nothing is shown) and kept as the
// last error trapped.
void store_area_record(program_state& s, const decimal& k);

// Writes the current area record as each new area k = `first`, `first` + 1,
// ... while k <= `last` (initialisation, added areas). The database holds
// only the areas whose records reached the disk: at the first record that
// cannot be written, the area count becomes the number of the area before
// it, the definition is written with that count, and the record's failure is
// raised for the error screen.
void store_new_area_records(program_state& s, const decimal& first, const decimal& last);

// After a status record of a new area could not be written: the area count
// becomes `stored` (the areas whose records are on the disk), the definition
// says so, and `refused` is raised.
[[noreturn]] void keep_only_stored_areas(program_state& s, const decimal& stored, const failure& refused);

}  // namespace kestran

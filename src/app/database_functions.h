// The small database functions of the geographic data menu: the data
// diskette prompt, the change of the active database name and the addition
// of areas to a database.
#pragma once

#include "app/program_state.h"

namespace kestran {

void data_disk_prompt(program_state& s);
void change_database_name(program_state& s);
void add_areas(program_state& s);

// Writes the current area record as area k. A failure is handled inside
// (the record keeps its previous content, nothing is shown) and kept as the
// last error trapped.
void store_area_record(program_state& s, const decimal& k);

}  // namespace kestran

// The small database functions of the geographic data menu: the data
// diskette prompt, the change of the active database name and the addition
// of areas to a database.
#pragma once

#include "app/program_state.h"

namespace kestran {

void data_disk_prompt(program_state& s);
void change_database_name(program_state& s);
void add_areas(program_state& s);

}  // namespace kestran

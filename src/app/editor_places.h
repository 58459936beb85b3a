// The polygon editor's places: the frame's side of the seam to src/editor.
// Each place installs the error screen as the handler in force, runs one
// editor procedure over a view of the program state and maps the editor's
// answer onto the place that comes next.
#pragma once

#include "app/program_state.h"
#include "editor/editor_context.h"

namespace kestran {

// The pieces of program state the editor works on.
editor_context editor_view(program_state& s);

place editor_entry(program_state& s);
place editor_menu_place(program_state& s);
place node_command_place(program_state& s);
place editor_name_change(program_state& s);

}  // namespace kestran

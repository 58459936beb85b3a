#include "app/editor_places.h"

#include <optional>
#include <utility>

#include "app/database_functions.h"
#include "app/exits.h"
#include "app/unsaved_work.h"
#include "console/primitives.h"
#include "editor/editor_menu.h"
#include "editor/node_editor.h"

namespace kestran {
namespace {

place next_place(program_state& s, editor_next next) {
    switch (next) {
    case editor_next::editor_menu: return place::editor_menu;
    case editor_next::node_command_loop: return place::node_command_loop;
    case editor_next::change_database_name: return place::editor_name_change;
    case editor_next::geographic_menu:
        s.editor.running = false;
        s.editor.left_for_menu = true;
        return place::menu_display;
    case editor_next::leave_to_dos:
        s.editor.running = false;
        leave_unsaved_work(s);
        return leave_to_dos(s);
    case editor_next::leave_to_main_menu:
        s.editor.running = false;
        leave_unsaved_work(s);
        return leave_to_main_menu(s);
    }
    return place::editor_menu;
}

}  // namespace

editor_context editor_view(program_state& s) {
    return editor_context{s.con, s.colours, s.files, s.setup, s.def, s.area, s.stored, s.graphics, s.editor, s.diag};
}

place editor_entry(program_state& s) {
    // The editor's working arrays are made afresh, every element zero;
    // after the error screen or RETURN TO MENU the working polygon and the
    // area it was, with that area's name, pending name, done value and
    // database, come back as they were (before the failed command), for
    // RETURN TO POLYGON EDIT.
    editor_state fresh;
    if (s.editor.left_by_error || s.editor.left_for_menu) {
        fresh.polygon = s.editor.polygon;
        fresh.resume = s.editor.resume;
        fresh.history = std::move(s.editor.history);
        fresh.journal_refused = s.editor.journal_refused;
        fresh.journal_refusal_told = s.editor.journal_refusal_told;
    }
    fresh.journal_session = std::move(s.editor.journal_session);  // one run, one name
    s.editor = std::move(fresh);
    s.stored = stored_polygon{};
    s.editor.arrays_ready = true;
    s.editor.running = true;
    s.error.error_handler = place::error_screen;
    clear_screen(s.con);
    data_disk_prompt(s);
    editor_context ctx = editor_view(s);
    return next_place(s, run_polygon_editor(ctx));
}

place editor_menu_place(program_state& s) {
    s.error.error_handler = place::error_screen;
    editor_context ctx = editor_view(s);
    return next_place(s, editor_menu(ctx));
}

place node_command_place(program_state& s) {
    s.error.error_handler = place::error_screen;
    editor_context ctx = editor_view(s);
    const editor_next next = node_command_loop(ctx);
    // A failure the command handled itself is the last error trapped.
    if (const std::optional<failure> handled = std::exchange(s.editor.handled_failure, std::nullopt)) {
        s.error.record(*handled);
    }
    return next_place(s, next);
}

place editor_name_change(program_state& s) {
    change_database_name(s);
    return place::editor_menu;
}

}  // namespace kestran

/*
 * Keeps one line in the editor state for the next prompt; a later line replaces one not yet shown.
 */
#include "editor/editor_messages.h"

#include <utility>

#include "console/message_row.h"
#include "console/output.h"

namespace kestran {

void refuse(editor_context& ctx, std::string_view reason) {
    ring_bell(ctx.con);
    ctx.editor.message = std::string(reason);
}

void report(editor_context& ctx, std::string text) { ctx.editor.message = std::move(text); }

void show_pending_message(editor_context& ctx) {
    // Emptied as it is read, so a second prompt does not repeat it.
    const std::string text = std::exchange(ctx.editor.message, std::string());
    if (!text.empty()) show_message(ctx.con, text);
}

}  // namespace kestran

// What the editor tells the operator on the message row (row 23): why a
// command was refused, what a finished one did. A command that goes back to
// the node command loop or the editor menu leaves its line here; the next
// command prompt or menu shows it once, after its screen is drawn, so that
// it stands while the next line is typed. The bell of a refusal rings at
// once.
#pragma once

#include <string>
#include <string_view>

#include "editor/editor_context.h"

namespace kestran {

// The editor's refusal texts, each standing once in the program.
inline constexpr std::string_view no_such_node = "NO SUCH NODE";
inline constexpr std::string_view node_too_long = "NODE TOO LONG FOR ITS RECORD";
inline constexpr std::string_view name_too_long = "NAME TOO LONG FOR ITS RECORD";
inline constexpr std::string_view out_of_range = "INPUT OUT OF RANGE ";
inline constexpr std::string_view no_double_quote = "NO DOUBLE QUOTE IN A NAME";

// The bell now; `reason` on the message row at the next prompt.
void refuse(editor_context& ctx, std::string_view reason);
// `text` on the message row at the next prompt, without the bell.
void report(editor_context& ctx, std::string text);
// Shows the line left for the next prompt, if any, and forgets it.
void show_pending_message(editor_context& ctx);

}  // namespace kestran

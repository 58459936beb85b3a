// The node entry screen: the node list of the working polygon, the two
// fields in which one node's X and Y are typed, and the digitisation of a new
// polygon node by node with its check against the map extents.
//
// Screen: row 0 the list header; rows 2 to 20 the node list in four blocks of
// 19 lines at columns 1, 18, 35 and 52; row 21 the entry prompt; row 22 the
// fields "X=" (text from column 25) and "Y=" (text from column 50), ten
// characters each, digits and "." only.
#pragma once

#include <string_view>

#include "editor/editor_context.h"

namespace kestran {

// What one key does in a node entry field holding `text`.
enum class field_action : std::uint8_t {
    append,          // the character joins the field
    drop_last,       // Backspace (or code 29) on a field with text
    other_field,     // Tab
    bell,            // a refused key: nothing changes
    bell_and_other,  // a character beyond the tenth: refused, on to the other field
    accept,          // Enter
    escape,          // Esc: the entry ends with the end mark
};
field_action node_field_action(std::string_view text, int key_code);

// Clears the screen, writes the header and lists nodes 0 to last_node.
void show_node_list(editor_context& ctx);

// Reads one node into slot `node` (rounded; a slot outside 0 to 71 is never
// touched). Either stores X and Y, or on Esc sets the slot's end mark to
// -9999 and stores nothing.
void enter_node(editor_context& ctx, const decimal& node);

// Digitises nodes 0 to last_node afresh. After the last node the node command
// loop follows; an entry ended with Esc goes back to the editor menu.
editor_next digitise_polygon(editor_context& ctx);

}  // namespace kestran

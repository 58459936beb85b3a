// The node entry screen: the node list of the working polygon, the two
// fields in which one node's X and Y are typed, and the digitisation of a new
// polygon node by node with its check against the map extents.
//
// Screen: row 0 the list header; rows 2 to 20 the node list in four blocks of
// 19 lines at columns 1, 18, 35 and 52; row 21 the entry prompt; row 22 the
// fields "X=" (text from column 25) and "Y=" (text from column 50), ten
// characters each, digits and "." only, and a leading "-" where the map
// reaches below 0 in that coordinate; row 23 a refusal of the node just
// typed.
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
// A "-" starts the field when `negative_allowed`; elsewhere it rings.
field_action node_field_action(std::string_view text, int key_code, bool negative_allowed);

// Clears the screen, writes the header and lists nodes 0 to last_node.
void show_node_list(editor_context& ctx);

// Reads one node into slot `node` (rounded; a slot outside 0 to 71 is never
// touched). Either stores X and Y and gives true, or on Esc sets the slot's
// end mark to -9999, stores nothing and gives false. A refused key rings the
// bell and leaves the field as it holds. A node outside the map rectangle,
// or one that the geometry record, or with the others the status record,
// could not hold, is not stored: the bell, the reason on row 23 from column
// 15 ("INPUT OUT OF RANGE ", "NODE TOO LONG FOR ITS RECORD", "NAME TOO LONG
// FOR ITS RECORD"), and the node asked again with both fields empty.
bool enter_node(editor_context& ctx, const decimal& node);

// Digitises nodes 0 to last_node afresh. After the last node the node command
// loop follows; an entry ended with Esc goes back to the editor menu with the
// nodes typed before it (last_node one below the node Esc ended).
editor_next digitise_polygon(editor_context& ctx);

}  // namespace kestran

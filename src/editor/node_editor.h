// The node editor: the screen on which one polygon is worked on. Its loop
// head draws the working polygon on the graphics device and lists the nodes;
// then one command line is read and carried out:
//
//   a node number   enter that node again          R  redraw the polygon
//   D  delete a node    I  insert a node after one  P  list the nodes on the printer
//   S  save the polygon F  restart (new node count) Q  back to the editor menu unsaved
//   G  shift all nodes  U  mirror upside down       A  save as another area
//   J  join nodes of another polygon
//   Z  undo the last change Y  redo it (edit_history.h); row 23 of the next
//      prompt says which command, the bell rings when there is none
//   ?  a screen listing every command letter with a few words, until a key
//   anything else (an empty line too) opens the options menu, whose choice
//   is carried out as if its letter had been typed.
//
// Node numbers, typed or asked for, must be whole numbers within the
// polygon; others ring the bell and change nothing. So does a deletion after
// which the status record could not hold the name beside the extents.
#pragma once

#include <string_view>

#include "editor/editor_context.h"

namespace kestran {

enum class node_command : std::uint8_t {
    redraw,
    print,
    quit,
    delete_node,
    insert_node,
    restart,
    save,
    join,
    shift,
    flip,
    reassign,
    undo,
    redo,
    help,  // "?": the list of the commands
    options_menu,
    edit_node,  // the line holds a node number
};

// What a command line (already in upper case) asks for: the whole line is a
// command letter, or it starts with a digit (a node number); anything else
// opens the options menu.
node_command parse_command_line(std::string_view line);

// One pass of the node command loop from its head; returns where the flow
// goes on (the loop head again, or the editor menu).
editor_next node_command_loop(editor_context& ctx);

// The options menu; returns the letter of the command chosen.
char editor_options_menu(editor_context& ctx);

void edit_node(editor_context& ctx, const decimal& node);
void delete_node(editor_context& ctx);
void insert_node(editor_context& ctx);
// Stores the working polygon as polygon current_area, counts the area in
// the definition's loaded count when it had no stored polygon, and rewrites
// its status record: name, done flag "1" and the extents of the saved nodes.
// A save is whole or not at all: when a write fails, what it had written is
// put back (the polygon slot byte for byte as it was, when it could be read)
// before the failure goes on; the signals that end the program wait until
// the save is done or undone. A polygon whose nodes, or whose name beside
// its extents, the records cannot hold is not stored: the operator is told
// on row 23 and false comes back, nothing written.
bool save_polygon(editor_context& ctx);

}  // namespace kestran

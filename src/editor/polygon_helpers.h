// Commands of the node editor that act on the working polygon as a whole:
// reassigning it to another area, mirroring it upside down, shifting it, and
// listing its nodes on the printer. None writes to disk; the node editor's
// save stores the result.
#pragma once

#include "editor/editor_context.h"

namespace kestran {

// "POLYGON ## TO ASSIGN": the polygon is to be saved as another area (a whole
// number from 1 to planned_count), optionally under a new name.
void reassign_area(editor_context& ctx);
// Every Y becomes the map's largest Y minus that Y; the node list is shown.
void flip_polygon_y(editor_context& ctx);
// Asks for an X and a Y adjustment and adds them to every node.
void shift_polygon(editor_context& ctx);
// The nodes on the printer, one line each, then a line of 46 hyphens.
// Printed output is back on the screen afterwards.
void print_node_list(editor_context& ctx);

}  // namespace kestran

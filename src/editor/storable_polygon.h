// Whether the working polygon can be stored as it stands: every node in a
// geometry record (its two number texts in 19 characters) and the area's
// status record (the name and the four extents of the nodes in 58). The
// commands that change nodes or the name ask before they take a change, so
// that no save starts that cannot finish.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "db/area_record.h"
#include "db/definition.h"
#include "editor/editor_state.h"

namespace kestran {

// The name a save stores, as far as the editor knows it without reading the
// area's record: the pending name when it is longer than one character,
// otherwise current_name.
std::string name_to_store(const editor_state& e);

// The nodes a save stores: 0 to last_node, never beyond the last slot.
std::size_t nodes_held(const working_polygon& p);

// The status record a save of `p` under `name` writes: done, with the
// extents of nodes 0 to last_node.
area_record status_to_store(const working_polygon& p, std::string_view name);

bool nodes_storable(const working_polygon& p);
bool status_storable(const working_polygon& p, std::string_view name);

// Whether a change from `before` to `after` may be taken: the nodes and the
// status record of `after` fit their records, each unless it did not fit
// before the change either (then the change is not what stands in the way,
// and the polygon can still be mended node by node).
bool change_storable(const working_polygon& before, const working_polygon& after, std::string_view name);

// Whether a node lies in the map rectangle, its edges included.
bool inside_map(const definition& d, const decimal& x, const decimal& y);

// Whether a change of the whole polygon keeps in the map rectangle every
// node that lay in it before (a node that lay outside, from another
// program, may go anywhere, so that it can be brought back inside).
bool keeps_inside(const definition& d, const working_polygon& before, const working_polygon& after);

// Why change_storable refuses the change: "NODE TOO LONG FOR ITS RECORD" or
// "NAME TOO LONG FOR ITS RECORD"; empty when the change may be taken.
std::string_view change_refusal(const working_polygon& before, const working_polygon& after, std::string_view name);

}  // namespace kestran

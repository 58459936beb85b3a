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

}  // namespace kestran

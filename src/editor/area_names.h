// Areas found by name: wherever the editor asks for an area number, a text
// that is not a number finds the areas whose stored names start with it,
// letter case aside. One match is taken; several are listed with their
// numbers (at "ENTER POLYGON NUMBER>" on a screen of their own, to pick one
// from; in a node editor dialogue on the message row); none is refused with
// "NO AREA NAMED " and the text. A number behaves as it always has.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "db/area_status.h"
#include "editor/editor_context.h"

namespace kestran {

// Whether an answer reads as a number: empty, or its first character other
// than a blank is a digit, a sign or a point.
bool reads_as_number(std::string_view answer);

// The areas 1 to area_count whose names start with `text` (blanks around
// it aside), letter case aside, in number order.
std::vector<named_area> areas_named(editor_context& ctx, std::string_view text);

// The area a non-number answer names in a node editor dialogue: the one
// match, or nothing, with the reason (no match, or the matches with their
// numbers) left for the message row and the bell.
std::optional<decimal> area_by_name(editor_context& ctx, std::string_view answer);

}  // namespace kestran

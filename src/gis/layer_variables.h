// A layer's numeric fields carried into the area variable file: one variable
// per field, its title the field's name cut to what a name record holds, its
// value for each area the field of the feature the area comes from.
#pragma once

#include <ogr_api.h>

#include <optional>
#include <string>
#include <vector>

#include "core/decimal.h"

namespace kestran::gis {

// A variable name record holds at most this many characters.
inline constexpr std::size_t longest_variable_name = 23;
// The most variables a variable file holds.
inline constexpr long long most_variables = 1000;

struct variable_field {
    int index = -1;     // in the layer's layout
    std::string field;  // the field's name as the layer has it
    std::string title;  // in code page 437, cut to a name record
};

// The fields `wanted` names ("POP,AREA", or "all-numeric" for every numeric
// field of the layer), each checked to be there and numeric. Nothing, with
// `error` saying why, when one is missing, is not numeric, is named twice,
// or none is left.
std::optional<std::vector<variable_field>> choose_variable_fields(OGRFeatureDefnH layout, const std::string& wanted,
                                                                  std::string& error);

// The value of a variable field of a feature as number text: 0 when the
// field is empty (`empty` is then set); rounded to the digits number text
// holds when it has more (`rounded` is then set); nothing when number text
// cannot hold it (beyond 1E99, nearer zero than 1E-99, not a number).
std::optional<decimal> variable_value(OGRFeatureH feature, const variable_field& field, bool& empty, bool& rounded);

}  // namespace kestran::gis

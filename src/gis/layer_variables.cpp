/*
 * Picks the layer fields that become area variables and reads their values feature by feature.
 * choose_variable_fields resolves the user's text to field indices, stops at the first problem
 * with a message, and only then builds the descriptions. variable_value takes one of those
 * descriptions, so its index must belong to the layout the feature follows.
 */
#include "gis/layer_variables.h"

#include <algorithm>

#include "gis/names.h"
#include "gis/number_text.h"

namespace kestran::gis {

namespace {

bool is_numeric(OGRFieldDefnH field) {
    const OGRFieldType type = OGR_Fld_GetType(field);
    return type == OFTInteger || type == OFTInteger64 || type == OFTReal;
}

// Called only for fields is_numeric has refused, so the default case does not meet a single
// number.
std::string type_words(OGRFieldDefnH field) {
    switch (OGR_Fld_GetType(field)) {
    case OFTString: return "text";
    case OFTDate:
    case OFTTime:
    case OFTDateTime: return "a date or time";
    case OFTBinary: return "binary";
    default: return "a list";
    }
}

// Keeps empty pieces so that the caller can refuse them: "POP,,AREA" gives three names, the middle
// one empty, and an empty text gives one empty name. Blanks around a name are kept as part of it.
std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        names.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return names;
        start = comma + 1;
    }
}

}  // namespace

std::optional<std::vector<variable_field>> choose_variable_fields(OGRFeatureDefnH layout, const std::string& wanted,
                                                                  std::string& error) {
    std::vector<int> indices;
    if (wanted == "all-numeric") {
        for (int i = 0; i < OGR_FD_GetFieldCount(layout); ++i)
            if (is_numeric(OGR_FD_GetFieldDefn(layout, i))) indices.push_back(i);
        if (indices.empty()) {
            error = "the layer has no numeric field for --variables all-numeric";
            return std::nullopt;
        }
    } else {
        // The variables come out in the order the names were given, not in the layer's order.
        for (const std::string& name : split_names(wanted)) {
            if (name.empty()) {
                error = "--variables takes field names with commas between them, or all-numeric";
                return std::nullopt;
            }
            const int index = OGR_FD_GetFieldIndex(layout, name.c_str());
            if (index < 0) {
                error = "the layer has no field named '" + name + "' for --variables";
                return std::nullopt;
            }
            OGRFieldDefnH field = OGR_FD_GetFieldDefn(layout, index);
            if (!is_numeric(field)) {
                error = "the field '" + name + "' holds " + type_words(field) + ", not numbers; --variables takes " +
                        "numeric fields only";
                return std::nullopt;
            }
            // Indices are compared instead of names because OGR can match a field name regardless
            // of case, so "POP,pop" may name one field twice.
            if (std::find(indices.begin(), indices.end(), index) != indices.end()) {
                error = "the field '" + name + "' is named twice in --variables";
                return std::nullopt;
            }
            indices.push_back(index);
        }
    }
    // Checked after both ways of choosing, as all-numeric can pass the limit too; 1000 fields are
    // accepted and 1001 refused.
    if (static_cast<long long>(indices.size()) > most_variables) {
        error = "--variables names " + std::to_string(indices.size()) + " fields; a variable file holds at most " +
                std::to_string(most_variables);
        return std::nullopt;
    }
    std::vector<variable_field> fields;
    for (const int index : indices) {
        variable_field f;
        f.index = index;
        f.field = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(layout, index));
        f.title = record_name_from_utf8(f.field, longest_variable_name);
        fields.push_back(std::move(f));
    }
    return fields;
}

std::optional<decimal> variable_value(OGRFeatureH feature, const variable_field& field, bool& empty, bool& rounded) {
    rounded = false;
    // An unset field and a null one both count as empty. The caller gets a zero for them and can
    // tell it from a real zero only by this flag.
    empty = !OGR_F_IsFieldSetAndNotNull(feature, field.index);
    if (empty) return decimal{};
    const double value = OGR_F_GetFieldAsDouble(feature, field.index);
    // Has to come before shortest_decimal, which turns infinities and NaN into 0 and would hide
    // them as ordinary values.
    if (!fits_number_text(value)) return std::nullopt;
    // 1234567890123 has 13 digits, one more than number text holds, so it becomes 1234567890120
    // and sets the flag.
    return shortest_decimal(value, &rounded);
}

}  // namespace kestran::gis

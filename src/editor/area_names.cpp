/*
 * Tells number answers from names and resolves a name to one area, or refuses it with a message.
 */
#include "editor/area_names.h"

#include "console/keyboard.h"
#include "db/area_status.h"
#include "db/record_file.h"
#include "editor/editor_messages.h"

namespace kestran {
namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // An all-blank text has no first character to cut from; substr would throw on npos.
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

bool reads_as_number(std::string_view answer) {
    const std::string_view text = trimmed(answer);
    // Only a truly empty answer counts as a number; one of blanks alone does not.
    if (text.empty()) return answer.empty();
    const char c = text.front();
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

std::vector<named_area> areas_named(editor_context& ctx, std::string_view text) {
    return areas_named(ctx.files, ctx.con, ctx.setup, ctx.def.area_count, text);
}

// The caller rules out numbers with reads_as_number first, as nothing here checks for them.
// Anything but exactly one match goes through refuse and returns nothing, so an empty result means
// the message has already been given.
std::optional<decimal> area_by_name(editor_context& ctx, std::string_view answer) {
    const std::vector<named_area> found = areas_named(ctx, answer);
    if (found.size() == 1) return found.front().number;
    if (found.empty()) {
        refuse(ctx, "NO AREA NAMED " + std::string(trimmed(answer)));
        return std::nullopt;
    }
    std::string choices = "AREAS:";
    for (const named_area& a : found) choices += " " + a.number.file_form() + " " + a.name;
    refuse(ctx, choices);
    return std::nullopt;
}

}  // namespace kestran

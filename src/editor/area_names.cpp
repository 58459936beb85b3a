#include "editor/area_names.h"

#include "console/keyboard.h"
#include "db/area_status.h"
#include "db/record_file.h"
#include "editor/editor_messages.h"

namespace kestran {
namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

bool reads_as_number(std::string_view answer) {
    const std::string_view text = trimmed(answer);
    if (text.empty()) return answer.empty();
    const char c = text.front();
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

std::vector<named_area> areas_named(editor_context& ctx, std::string_view text) {
    const std::string wanted = upper_case(trimmed(text));
    std::vector<named_area> found;
    if (wanted.empty()) return found;
    // The status file stays open from the first area to the last.
    record_pass pass(ctx.files);
    area_record record;
    for (decimal p = 1; p <= ctx.def.area_count; p += decimal(1)) {
        read_area_record(ctx.files, ctx.con, ctx.setup, record, p);
        if (upper_case(record.area_name).starts_with(wanted)) found.push_back({p, record.area_name});
    }
    pass.finish();
    return found;
}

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

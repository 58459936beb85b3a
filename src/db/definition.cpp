#include "db/definition.h"

#include <string>

namespace kestran {

namespace {
constexpr int file_number = 1;
std::string file_name(const settings& names) { return database_file_name(names, "DBD"); }
}  // namespace

void read_definition(record_files& files, const settings& names, definition& values) {
    open_record_file(files, file_name(names), 0, file_number);
    try {
        read_items(
            files, file_number, next_record,
            {&values.loaded_count, &values.area_count, &values.min_x, &values.max_x, &values.min_y, &values.max_y});
    } catch (...) {
        close_after_failure(files, file_number);
        throw;
    }
    close_record_file(files, file_number);
    // Set only once the read has succeeded; write_definition leaves it alone, so a changed
    // area_count still differs from it after a write.
    values.planned_count = values.area_count;
}

void write_definition(record_files& files, const settings& names, const definition& values) {
    const std::string name = file_name(names);
    if (file_size_kb(files, name) == 0) create_record_file(files, name, 0, file_number);
    else open_record_file(files, name, 0, file_number);
    try {
        write_items(files, file_number, next_record,
                    {values.loaded_count, values.area_count, values.min_x, values.max_x, values.min_y, values.max_y});
    } catch (...) {
        close_after_failure(files, file_number);
        throw;
    }
    close_record_file(files, file_number);
}

kept_bytes keep_definition(record_files& files, const settings& names) {
    // Six numbers, five commas and CR LF, the end-of-file byte after them,
    // and the block after theirs, which a text ending on a block's end
    // turns to end-of-file bytes.
    constexpr std::uint64_t longest_text = 6 * decimal::longest_number_text + 5 + 2 + 1;
    return keep_bytes(files, file_name(names), 0, longest_text + block_size);
}

}  // namespace kestran

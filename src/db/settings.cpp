/*
 * Reads the settings record through file number 1 and builds database file names from the database
 * name it holds.
 */
#include "db/settings.h"

#include "core/error.h"

namespace kestran {

namespace {

constexpr std::uint16_t at_database_file_name = 0x0401;

}  // namespace

std::string database_file_name(const settings& values, std::string_view suffix) {
    std::string_view name = values.database_name;
    // The drive is dropped from the view for the check only; the result keeps it, so "B:AREA."
    // with "DBD" gives "B:AREA.DBD".
    if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    if (name.empty() || name.front() == '.') fail(codes::bad_file_name, at_database_file_name);
    return values.database_name + std::string(suffix);
}

void read_settings(record_files& files, settings& values) {
    constexpr int file_number = 1;
    // Opened outside the try: if number 1 is already in use, this fails without closing that other
    // file.
    open_record_file(files, settings_file_name, 0, file_number);
    try {
        read_items(files, file_number, next_record,
                   {&values.database_name, &values.reserved_setting, &values.secondary_device, &values.primary_device,
                    &values.printer_heading, &values.editor_device});
    } catch (...) {
        close_after_failure(files, file_number);
        throw;
    }
    close_record_file(files, file_number);
}

}  // namespace kestran

#include "db/settings.h"

#include "core/error.h"

namespace kestran {

void read_settings(record_files& files, settings& values) {
    constexpr int file_number = 1;
    open_record_file(files, "QUORIL", 0, file_number);
    try {
        read_items(files, file_number, next_record,
                   {&values.database_name, &values.reserved_setting, &values.secondary_device,
                    &values.primary_device, &values.printer_heading, &values.editor_device});
    } catch (...) {
        close_after_failure(files, file_number);
        throw;
    }
    close_record_file(files, file_number);
}

}  // namespace kestran

/*
 * Reads and writes the per-area status records, takes a copy of a record's bytes before a change,
 * and finds areas by the start of their names. An area number goes through one mapping to a record
 * number, and that record is then reached on file number 1. A read or write opens the file,
 * transfers one record and closes it again, also when the transfer fails. The name search is built
 * on the single-record read, run over the areas in order inside one record pass.
 */
#include "db/area_status.h"

#include <algorithm>
#include <cstdint>

#include "core/error.h"

namespace kestran {

namespace {

constexpr int file_number = 1;
constexpr std::uint16_t at_read_area = 0x0404;

std::string file_name(const settings& names) { return database_file_name(names, "REC"); }

// Whole numbers take the integer path: area 3 gives record 4. A fraction is rounded after the 1 is
// added, so 2.6 becomes 3.6 and then record 4. The limit also keeps whole + 1 far from overflow.
long long record_number(const decimal& k) {
    // A whole area number well inside 14 digits needs no decimal sum.
    constexpr long long plain_limit = 1'000'000'000'000;
    if (k.is_whole()) {
        const long long whole = k.to_integer();
        if (whole > -plain_limit && whole < plain_limit) return whole + 1;
    }
    return (k + decimal(1)).rounded().to_integer();
}

}  // namespace

bool storable_area_name(std::string_view name) { return name.find('"') == std::string_view::npos; }

bool area_record_fits(const area_record& record) {
    return record_fits({record.area_name, record.done_flag, record.area_min_x, record.area_max_x, record.area_min_y,
                        record.area_max_y},
                       area_record_length);
}

void write_area_record(record_files& files, const settings& names, const area_record& record, const decimal& k) {
    const std::string name = file_name(names);
    bool opened = false;
    try {
        open_record_file_to_write(files, name, area_record_length, file_number);
        opened = true;
        const long long n = record_number(k);
        // The test is on the rounded record number, so a k that rounds to the title record also
        // writes two items and no extents.
        if (n == 1) {
            write_items(files, file_number, n, {record.area_name, record.done_flag});
        } else {
            write_items(files, file_number, n,
                        {record.area_name, record.done_flag, record.area_min_x, record.area_max_x, record.area_min_y,
                         record.area_max_y});
        }
        close_record_file(files, file_number);
    } catch (const failure&) {
        // The file is not left open.
        if (opened) close_after_failure(files, file_number);
        throw;
    }
}

kept_bytes keep_area_record(record_files& files, const settings& names, const decimal& k) {
    // Without the lower bound of 1, a negative k would make n - 1 wrap to a huge unsigned record
    // index.
    const long long n = std::max(record_number(k), 1LL);
    constexpr auto length = static_cast<std::uint64_t>(area_record_length);
    const auto record = static_cast<std::uint64_t>(n - 1);
    // Area 3 is record 4, index 3, so its bytes start at 210. The division tests for overflow
    // before multiplying, and an index too large gives the farthest offset instead of a wrapped
    // one near the start of the file.
    const std::uint64_t offset = record > UINT64_MAX / length ? UINT64_MAX : record * length;
    return keep_bytes(files, file_name(names), offset, length);
}

namespace {

[[noreturn]] void status_records_missing(operator_console& con) {
    con.show_line("SORRY THE STATUS RECORDS ARE NOT AVAILABLE");
    (void)con.prompt_on_screen(press_return_to_continue);
    fail(codes::not_available, at_read_area);
}

}  // namespace

void read_area_record(record_files& files, operator_console& con, const settings& names, area_record& record,
                      const decimal& k) {
    const std::string name = file_name(names);
    // A missing or empty file has no status records. The size is asked only
    // when the reading meets the end of the file.
    if (!open_record_file_if_present(files, name, area_record_length, file_number)) status_records_missing(con);
    try {
        if (k.is_zero()) {
            read_items(files, file_number, 1, {&record.area_name, &record.done_flag});
        } else {
            read_items(files, file_number, record_number(k),
                       {&record.area_name, &record.done_flag, &record.area_min_x, &record.area_max_x,
                        &record.area_min_y, &record.area_max_y});
        }
    } catch (const failure& f) {
        close_after_failure(files, file_number);
        // The file is already closed here, so it is not held open while the prompt waits for the
        // operator. An end of file in a file that has contents is passed on as it is.
        if (f.code() == codes::end_of_file && file_size_kb(files, name) < 1) status_records_missing(con);
        throw;
    } catch (...) {
        close_after_failure(files, file_number);
        throw;
    }
    close_record_file(files, file_number);
}

namespace {

// A name as the search compares it: blanks around it dropped, a to z as A
// to Z, every other byte as it stands.
std::string search_form(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // A text of blanks only has no last character to measure to, so it ends here as an empty form.
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    std::string form(text.substr(first, last - first + 1));
    for (char& c : form) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return form;
}

}  // namespace

std::vector<named_area> areas_named(record_files& files, operator_console& con, const settings& names,
                                    const decimal& area_count, std::string_view text) {
    const std::string wanted = search_form(text);
    std::vector<named_area> found;
    // An empty form is the start of every name, so without this return a blank text would match
    // all areas.
    if (wanted.empty()) return found;
    record_pass pass(files);
    area_record record;
    for (decimal p = 1; p <= area_count; p += decimal(1)) {
        read_area_record(files, con, names, record, p);
        // Only the comparison uses the folded form: " oak" finds "Oak Hill", and the result keeps
        // the name as stored.
        if (search_form(record.area_name).starts_with(wanted)) found.push_back({p, record.area_name});
    }
    pass.finish();
    return found;
}

}  // namespace kestran

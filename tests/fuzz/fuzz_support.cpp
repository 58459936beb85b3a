/*
 * Turns bytes into printable reports, checks both layers for open files, and bridges run-time
 * string lists to the item writer and its read-back rule; the functions share no state.
 */
#include "fuzz_support.h"

#include <initializer_list>

namespace kestran::fuzzing {

std::string shown(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5C, so an escape in the report can't be confused with
        // literal input.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out.push_back(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

bool memory_files::all_closed() const {
    // A slot can be marked open without a disk handle, or the reverse, so both must be clear.
    for (const file_slot& slot : files.slots)
        if (slot.open) return false;
    return storage.open_handles() == 0;
}

void write_strings(record_files& files, int file_number, std::optional<long long> record,
                   const std::vector<std::string>& s) {
    // A braced list's length is fixed at compile time, hence one call per count; zero or nine
    // strings abort the run.
    switch (s.size()) {
    case 1: write_items(files, file_number, record, {s[0]}); return;
    case 2: write_items(files, file_number, record, {s[0], s[1]}); return;
    case 3: write_items(files, file_number, record, {s[0], s[1], s[2]}); return;
    case 4: write_items(files, file_number, record, {s[0], s[1], s[2], s[3]}); return;
    case 5: write_items(files, file_number, record, {s[0], s[1], s[2], s[3], s[4]}); return;
    case 6: write_items(files, file_number, record, {s[0], s[1], s[2], s[3], s[4], s[5]}); return;
    case 7: write_items(files, file_number, record, {s[0], s[1], s[2], s[3], s[4], s[5], s[6]}); return;
    case 8: write_items(files, file_number, record, {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]}); return;
    default: property_broken("write_strings takes one to eight items", std::to_string(s.size()));
    }
}

std::string string_read_back(std::string_view written) {
    // Cut at the quote first, then at 255 bytes: ab"cd gives ab, and a quote at offset 260 still
    // leaves 255. With no quote, find gives npos and substr keeps everything.
    std::string_view kept = written.substr(0, written.find('"'));
    return std::string(kept.substr(0, item_bytes_kept));
}

}  // namespace kestran::fuzzing

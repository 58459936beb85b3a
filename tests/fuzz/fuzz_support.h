// What every fuzz target shares: a property check that stops the run with a
// readable reason, a record file layer over the memory disk, and the item
// rules the targets expect a round trip to keep.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/error.h"
#include "db/memory_disk.h"
#include "db/record_file.h"

namespace kestran::fuzzing {

// A property that does not hold is a finding: say which, and stop the run so
// that libFuzzer keeps the input (and a corpus replay fails).
[[noreturn]] inline void property_broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "property broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// Checks a property; the detail (any expression giving a string) is worked
// out only when the property does not hold, so a run pays nothing for it.
#define FUZZ_EXPECT(holds, what, ...)                                                      \
    do {                                                                                   \
        if (!(holds)) ::kestran::fuzzing::property_broken(what, std::string(__VA_ARGS__)); \
    } while (false)

// Bytes shown with escapes, for the reason printed with a finding.
std::string shown(std::string_view bytes);

// The record file layer on a fresh memory disk whose every drive is the one
// directory of that disk.
struct memory_files {
    memory_disk storage;
    record_files files{storage, drives()};
    static drive_map drives() {
        drive_map map;
        map.current = memory_disk::directory;
        return map;
    }
    // No file number is left open, and the disk holds no handle.
    bool all_closed() const;
};

// The code a call fails with, "" when it does not fail.
template <typename F>
std::string failure_code(F&& call) {
    try {
        call();
    } catch (const failure& error) {
        return error.code();
    }
    return {};
}

// Writes one record of the given string items (one to eight).
void write_strings(record_files& files, int file_number, std::optional<long long> record,
                   const std::vector<std::string>& items);

// What a string item written as held reads back as: the reader ends a quoted
// string at its next double quote, and keeps at most the first 255 bytes of
// an item.
std::string string_read_back(std::string_view written);

// What a number reads back as once written: its number text, converted again.
inline decimal number_read_back(const decimal& written) { return decimal::parse(written.file_form()); }

inline constexpr std::size_t item_bytes_kept = 255;

}  // namespace kestran::fuzzing

// The record reader on a fixed-length file. The input's first byte gives
// the record length (1 to 255; 0 stands for 70, the status file's), its
// second how many string items a record is read as (1 to 8), the rest is the
// file.
//
// Records 1 to two past the end of the file (at most 24) are read in turn
// and then again in the opposite order: a record reads the same whatever was
// read before it. A record that read well is written back with the items it
// gave: the write fails with "ER" exactly when the items do not fit the
// record, and otherwise only that record's bytes change (to exactly the
// record's layout) and it reads back as written. No other record is touched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace kestran::fuzzing {
namespace {

constexpr int file_number = 1;

struct record_read {
    std::string code;  // "" when the read succeeded
    std::vector<std::string> items;
    bool operator==(const record_read&) const = default;
};

record_read read_record(memory_files& m, long long n, std::size_t count) {
    record_read r;
    r.items.assign(count, std::string());
    r.code = failure_code([&] {
        switch (count) {
        case 1: read_items(m.files, file_number, n, {&r.items[0]}); break;
        case 2: read_items(m.files, file_number, n, {&r.items[0], &r.items[1]}); break;
        case 3: read_items(m.files, file_number, n, {&r.items[0], &r.items[1], &r.items[2]}); break;
        case 4: read_items(m.files, file_number, n, {&r.items[0], &r.items[1], &r.items[2], &r.items[3]}); break;
        case 5:
            read_items(m.files, file_number, n, {&r.items[0], &r.items[1], &r.items[2], &r.items[3], &r.items[4]});
            break;
        case 6:
            read_items(m.files, file_number, n,
                       {&r.items[0], &r.items[1], &r.items[2], &r.items[3], &r.items[4], &r.items[5]});
            break;
        case 7:
            read_items(m.files, file_number, n,
                       {&r.items[0], &r.items[1], &r.items[2], &r.items[3], &r.items[4], &r.items[5], &r.items[6]});
            break;
        default:
            read_items(m.files, file_number, n,
                       {&r.items[0], &r.items[1], &r.items[2], &r.items[3], &r.items[4], &r.items[5], &r.items[6],
                        &r.items[7]});
            break;
        }
    });
    if (!r.code.empty()) r.items.clear();
    return r;
}

// The bytes write_items lays out for a record of string items.
std::string record_layout(const std::vector<std::string>& items, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text.push_back(',');
        text += '"' + items[i] + '"';
    }
    if (text.size() + 2 > length) return {};
    text.append(length - 2 - text.size(), ' ');
    return text + "\r\n";
}

}  // namespace
}  // namespace kestran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestran;
    using namespace kestran::fuzzing;
    if (size < 2) return 0;
    const std::size_t length = data[0] == 0 ? 70 : data[0];
    const std::size_t count = 1 + data[1] % 8;
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    // The records of the file and the two after its end; at most 24, which
    // keeps a run short when the records are tiny.
    const auto records = std::min<long long>(static_cast<long long>(bytes.size() / length + 2), 24);

    memory_files m;
    m.storage.put("FIXED", bytes);
    open_record_file(m.files, "FIXED", static_cast<int>(length), file_number);
    std::vector<record_read> forward;
    for (long long n = 1; n <= records; ++n) {
        forward.push_back(read_record(m, n, count));
        const std::string& code = forward.back().code;
        FUZZ_EXPECT(code.empty() || code == "EF" || code == "RE", "a record read fails only with EF or RE", code);
    }
    for (long long n = records; n >= 1; --n)
        FUZZ_EXPECT(read_record(m, n, count) == forward[static_cast<std::size_t>(n - 1)],
                    "a record reads the same whatever was read before it", std::to_string(n));
    close_record_file(m.files, file_number);
    FUZZ_EXPECT(m.storage.bytes_of("FIXED") == bytes, "reading changes no byte");

    for (long long n = 1; n <= records; ++n) {
        const record_read& r = forward[static_cast<std::size_t>(n - 1)];
        if (!r.code.empty()) continue;
        const std::string before = m.storage.bytes_of("FIXED");
        const std::string layout = record_layout(r.items, length);
        open_record_file(m.files, "FIXED", static_cast<int>(length), file_number);
        const std::string code = failure_code([&] { write_strings(m.files, file_number, n, r.items); });
        close_record_file(m.files, file_number);
        const std::string after = m.storage.bytes_of("FIXED");
        if (layout.empty()) {
            FUZZ_EXPECT(code == "ER", "a record too long fails with ER", code);
            FUZZ_EXPECT(after == before, "a record too long changes no byte");
            continue;
        }
        FUZZ_EXPECT(code.empty(), "a record that fits is written", code);
        const std::size_t begin = static_cast<std::size_t>(n - 1) * length;
        const std::size_t end = begin + length;
        FUZZ_EXPECT(after.size() == before.size() || after.size() % block_size == 0, "a file grows by whole blocks",
                    std::to_string(after.size()));
        FUZZ_EXPECT(after.size() >= std::max(before.size(), end), "the record is in the file");
        FUZZ_EXPECT(after.compare(begin, length, layout) == 0, "the record is laid out exactly",
                    shown(after.substr(begin, length)) + " / " + shown(layout));
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (i >= begin && i < end) continue;
            // Bytes the file grew by read as the end of the file; a block
            // passed over entirely is a hole of zero bytes.
            const bool kept = i < before.size() ? after[i] == before[i] : after[i] == '\x1A' || after[i] == '\0';
            if (!kept)
                property_broken("no other record is touched",
                                "byte " + std::to_string(i) + " of record " + std::to_string(n));
        }
        open_record_file(m.files, "FIXED", static_cast<int>(length), file_number);
        const record_read back = read_record(m, n, count);
        close_record_file(m.files, file_number);
        std::vector<std::string> expected;
        for (const std::string& s : r.items) expected.push_back(string_read_back(s));
        FUZZ_EXPECT(back.code.empty() && back.items == expected, "a written record reads back as written", back.code);
    }
    FUZZ_EXPECT(m.all_closed(), "files closed");
    return 0;
}

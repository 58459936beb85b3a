// A polygon slot of the geometry file. The input's first byte chooses the
// polygon (1 to 4), the rest is the file.
//
// Reading the polygon gives a whole node count from 0 to 72 or fails, and
// leaves no file open. Written back, only the polygon's own 73 records
// change, each laid out exactly; the nodes read back as their number text
// and a second write changes no byte. A node too wide for its record fails
// the write with "ER" and still touches nothing outside the slot.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/polygon_geometry.h"
#include "fuzz_support.h"
#include "support/headless.h"

namespace kestran::fuzzing {
namespace {

std::string node_record(const decimal& x, const decimal& y) {
    std::string text = x.file_form() + "," + y.file_form();
    if (text.size() + 2 > polygon_record_length) return {};
    text.append(polygon_record_length - 2 - text.size(), ' ');
    return text + "\r\n";
}

// Every byte outside [begin, end) is as before; bytes the file grew by are
// end-of-file bytes or, in a block passed over entirely, zero bytes.
void outside_untouched(const std::string& before, const std::string& after, std::size_t begin, std::size_t end) {
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i >= begin && i < end) continue;
        const bool kept = i < before.size() ? after[i] == before[i] : after[i] == '\x1A' || after[i] == '\0';
        if (!kept) property_broken("nothing outside the slot changes", "byte " + std::to_string(i));
    }
    FUZZ_EXPECT(after.size() >= before.size(), "the file never shrinks");
}

}  // namespace
}  // namespace kestran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestran;
    using namespace kestran::fuzzing;
    if (size < 1) return 0;
    const int number = 1 + data[0] % 4;
    const decimal p(number);
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    memory_files m;
    m.storage.put("FUZZ.GEO", bytes);
    settings names;
    names.database_name = "FUZZ.";
    headless_console h;
    h.keys.type("\r");
    stored_polygon polygon;
    const std::string code = failure_code([&] { read_polygon(m.files, h.con, names, polygon, p); });
    FUZZ_EXPECT(m.all_closed(), "files closed after reading the polygon");
    if (!code.empty()) {
        FUZZ_EXPECT(code == "EF" || code == "RE" || code == "BD" || (code == "CU" && bytes.empty()),
                    "a polygon read fails only with EF, RE, BD, or CU for an empty file", code);
        return 0;
    }
    FUZZ_EXPECT(
        polygon.node_count.is_whole() && !polygon.node_count.is_negative() && polygon.node_count <= decimal(most_nodes),
        "a node count from 0 to 72", polygon.node_count.file_form());

    const std::size_t begin = static_cast<std::size_t>(number - 1) * polygon_slot_records * polygon_record_length;
    const std::size_t end = begin + polygon_slot_records * polygon_record_length;
    stored_polygon written = polygon;
    const std::string write_code = failure_code([&] { write_polygon(m.files, names, written, p); });
    FUZZ_EXPECT(m.all_closed(), "files closed after writing the polygon");
    const std::string after = m.storage.bytes_of("FUZZ.GEO");
    outside_untouched(bytes, after, begin, end);
    const auto count = static_cast<int>(polygon.node_count.to_integer());
    if (!write_code.empty()) {
        FUZZ_EXPECT(write_code == "ER", "a polygon write fails only with ER", write_code);
        bool too_wide = false;
        for (int i = 1; i <= count; ++i)
            too_wide = too_wide || node_record(written.stored_x[static_cast<std::size_t>(i)],
                                               written.stored_y[static_cast<std::size_t>(i)])
                                       .empty();
        FUZZ_EXPECT(too_wide, "ER only for a node too wide for its record");
        return 0;
    }
    for (int i = count + 1; i <= most_nodes; ++i)
        FUZZ_EXPECT(written.stored_x[static_cast<std::size_t>(i)].is_zero() &&
                        written.stored_y[static_cast<std::size_t>(i)].is_zero(),
                    "nodes after the count are zero once written");
    FUZZ_EXPECT(after.size() >= end, "the slot is in the file");
    std::string header = p.file_form() + "," + polygon.node_count.file_form();
    header.append(polygon_record_length - 2 - header.size(), ' ');
    FUZZ_EXPECT(after.compare(begin, polygon_record_length, header + "\r\n") == 0, "the header is laid out exactly",
                shown(after.substr(begin, polygon_record_length)));
    for (int i = 1; i <= most_nodes; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const std::string record = node_record(written.stored_x[at], written.stored_y[at]);
        FUZZ_EXPECT(after.compare(begin + at * polygon_record_length, polygon_record_length, record) == 0,
                    "a node record is laid out exactly", std::to_string(i));
    }

    stored_polygon back;
    FUZZ_EXPECT(failure_code([&] { read_polygon(m.files, h.con, names, back, p); }).empty(), "the polygon reads back");
    FUZZ_EXPECT(back.node_count == polygon.node_count, "the node count reads back");
    for (int i = 1; i <= most_nodes; ++i) {
        const auto at = static_cast<std::size_t>(i);
        FUZZ_EXPECT(back.stored_x[at] == number_read_back(written.stored_x[at]) &&
                        back.stored_y[at] == number_read_back(written.stored_y[at]),
                    "a node reads back as its number text", std::to_string(i));
    }
    FUZZ_EXPECT(failure_code([&] { write_polygon(m.files, names, back, p); }).empty(), "written again");
    FUZZ_EXPECT(m.storage.bytes_of("FUZZ.GEO") == after, "a second write changes no byte");
    return 0;
}

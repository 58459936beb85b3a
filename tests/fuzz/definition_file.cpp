// The database definition file. The input is the file's bytes.
//
// Reading it gives six numbers or fails with "EF", and leaves no file open.
// The six numbers written over the file keep its length (whole blocks, at
// least one), are laid out as one record followed by the end-of-file byte,
// read back as their number text, and a second write changes no byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/definition.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestran;
    using namespace kestran::fuzzing;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    memory_files m;
    m.storage.put("FUZZ.DBD", bytes);
    settings names;
    names.database_name = "C:FUZZ.";
    definition values;
    values.area_count = decimal(-1);
    const std::string code = failure_code([&] { read_definition(m.files, names, values); });
    FUZZ_EXPECT(code.empty() || code == "EF", "reading the definition fails only with EF", code);
    FUZZ_EXPECT(m.all_closed(), "files closed after reading the definition");
    if (!code.empty()) return 0;
    FUZZ_EXPECT(values.planned_count == values.area_count, "the planned count is the area count read");

    FUZZ_EXPECT(failure_code([&] { write_definition(m.files, names, values); }).empty(), "the definition is written");
    const std::string written = m.storage.bytes_of("FUZZ.DBD");
    const std::size_t expected_size = bytes.size() < block_size ? block_size : bytes.size();
    FUZZ_EXPECT(written.size() == expected_size, "a rewrite keeps the file's length",
                std::to_string(bytes.size()) + " -> " + std::to_string(written.size()));
    const std::string text = values.loaded_count.file_form() + "," + values.area_count.file_form() + "," +
                             values.min_x.file_form() + "," + values.max_x.file_form() + "," +
                             values.min_y.file_form() + "," + values.max_y.file_form() + "\r\n\x1A";
    FUZZ_EXPECT(written.compare(0, text.size(), text) == 0, "the record is laid out exactly", shown(written));

    definition back;
    FUZZ_EXPECT(failure_code([&] { read_definition(m.files, names, back); }).empty(), "the definition reads back");
    FUZZ_EXPECT(back.loaded_count == number_read_back(values.loaded_count) &&
                    back.area_count == number_read_back(values.area_count) &&
                    back.min_x == number_read_back(values.min_x) && back.max_x == number_read_back(values.max_x) &&
                    back.min_y == number_read_back(values.min_y) && back.max_y == number_read_back(values.max_y),
                "the six values read back as their number text", shown(text));

    FUZZ_EXPECT(failure_code([&] { write_definition(m.files, names, back); }).empty(), "written again");
    FUZZ_EXPECT(m.storage.bytes_of("FUZZ.DBD") == written, "a second write changes no byte");
    FUZZ_EXPECT(m.all_closed(), "files closed");
    return 0;
}

// The settings file QUORIL. The input is the file's bytes.
//
// Reading it gives six settings or fails with "EF", and leaves no file open.
// The six settings written as one record, into a new file or over the old
// one, read back as written, and nothing is read after them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/settings.h"
#include "fuzz_support.h"

namespace kestran::fuzzing {
namespace {

std::vector<std::string> six(const settings& s) {
    return {s.database_name,  s.reserved_setting, s.secondary_device,
            s.primary_device, s.printer_heading,  s.editor_device};
}

// Writes the six settings over QUORIL (created when `fresh`), then reads them.
void written_and_read_back(memory_files& m, const std::vector<std::string>& values, bool fresh) {
    constexpr int file_number = 1;
    if (fresh) create_record_file(m.files, "QUORIL", 0, file_number);
    else open_record_file(m.files, "QUORIL", 0, file_number);
    write_strings(m.files, file_number, next_record, values);
    close_record_file(m.files, file_number);

    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i > 0 ? ",\"" : "\"") + values[i] + "\"";
    text += "\r\n";
    const std::string bytes = m.storage.bytes_of("QUORIL");
    FUZZ_EXPECT(bytes.compare(0, text.size(), text) == 0, "the record is laid out exactly", shown(bytes));
    if (fresh) {
        const std::string rest = bytes.substr(text.size());
        FUZZ_EXPECT(bytes.size() % block_size == 0 && rest.size() <= block_size &&
                        rest.find_first_not_of('\x1A') == std::string::npos,
                    "a new file ends with end-of-file bytes to its last block", shown(rest));
    }

    settings back;
    FUZZ_EXPECT(failure_code([&] { read_settings(m.files, back); }).empty(), "written settings read");
    const std::vector<std::string> got = six(back);
    for (std::size_t i = 0; i < values.size(); ++i)
        FUZZ_EXPECT(got[i] == string_read_back(values[i]), "a setting reads back as written",
                    shown(values[i]) + " / " + shown(got[i]));
    open_record_file(m.files, "QUORIL", 0, file_number);
    const std::string code = failure_code([&] {
        std::string skipped;
        for (std::size_t i = 0; i < values.size(); ++i) read_items(m.files, file_number, next_record, {&skipped});
        read_items(m.files, file_number, next_record, {&skipped});
    });
    close_after_failure(m.files, file_number);
    FUZZ_EXPECT(code == "EF", "nothing is read after the rewritten record", shown(m.storage.bytes_of("QUORIL")));
    FUZZ_EXPECT(m.all_closed(), "files closed");
}

}  // namespace
}  // namespace kestran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestran;
    using namespace kestran::fuzzing;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    memory_files m;
    m.storage.put("QUORIL", bytes);
    settings read;
    const std::string code = failure_code([&] { read_settings(m.files, read); });
    FUZZ_EXPECT(code.empty() || code == "EF", "reading the settings fails only with EF", code);
    FUZZ_EXPECT(m.all_closed(), "files closed after reading the settings");
    if (!code.empty()) return 0;
    const std::vector<std::string> values = six(read);
    written_and_read_back(m, values, false);
    memory_files fresh;
    written_and_read_back(fresh, values, true);
    return 0;
}

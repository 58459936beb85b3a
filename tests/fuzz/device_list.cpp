// The device list ASSIGN.SYS. The input's first three bytes choose the
// primary, secondary and editor device numbers (1 to 16), the rest is the
// file.
//
// Reading the list leaves no file open and gives names of at most 35
// characters. A comment line of any length put in front changes no name
// found: no item slips into the next. Looking up the driver of each of the
// three devices fails, if at all, only on a bad file name pattern.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "graphics/device_selection.h"

namespace kestran::fuzzing {
namespace {

struct names_found {
    std::string code;
    std::string primary, secondary, editor;
    bool operator==(const names_found&) const = default;
};

names_found read_names(const std::string& list, const settings& s) {
    memory_files m;
    m.storage.put("ASSIGN.SYS", list);
    graphics_state gs;
    names_found found;
    found.code = failure_code([&] { read_device_list(gs, m.files, s); });
    FUZZ_EXPECT(m.all_closed(), "files closed after reading the device list");
    found.primary = gs.primary_device_name;
    found.secondary = gs.secondary_device_name;
    found.editor = gs.editor_device_name;
    return found;
}

std::string device_text(std::uint8_t byte) {
    const int n = 1 + byte % 16;
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace
}  // namespace kestran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestran;
    using namespace kestran::fuzzing;
    if (size < 3) return 0;
    settings s;
    s.primary_device = device_text(data[0]);
    s.secondary_device = device_text(data[1]);
    s.editor_device = device_text(data[2]);
    const std::string list(reinterpret_cast<const char*>(data) + 3, size - 3);

    const names_found found = read_names(list, s);
    FUZZ_EXPECT(found.code.empty(), "the device list reads to its end", found.code);
    FUZZ_EXPECT(found.primary.size() <= 35 && found.secondary.size() <= 35 && found.editor.size() <= 35,
                "a device name has at most 35 characters");

    // A comment whose every piece would start like a device number.
    std::string comment = "; ";
    while (comment.size() < 300) comment += "10";
    comment += "\r\n";
    FUZZ_EXPECT(read_names(comment + list, s) == found, "a long comment in front changes no name found",
                found.primary + " / " + found.secondary + " / " + found.editor);

    memory_files m;
    m.storage.put("ASSIGN.SYS", list);
    for (const std::string& device : {s.primary_device, s.secondary_device, s.editor_device}) {
        const std::string code = failure_code(
            [&] { (void)find_device_driver(m.files, static_cast<int>(decimal::parse(device).to_integer())); });
        FUZZ_EXPECT(code.empty() || code == "IF", "a driver look-up fails only on a bad pattern", code);
        FUZZ_EXPECT(m.all_closed(), "files closed after a driver look-up");
    }
    return 0;
}

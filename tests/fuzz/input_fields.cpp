// Splitting a typed line into fields. The input's first byte gives the
// number of fields asked for (1 to 8), the rest is the line.
//
// A line splits into exactly the fields asked for or is refused. Fields
// quoted again (inner quotes doubled) and joined by commas split back into
// the same fields. A line without double quotes splits at every comma, with
// the blanks before each field dropped. Typed at the console, the line gives
// what the splitting gives, or after "improper input - reenter" the next line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "fuzz_support.h"
#include "support/headless.h"

namespace kestran::fuzzing {
namespace {

std::string quoted(const std::string& field) {
    std::string out = "\"";
    for (const char c : field) {
        out.push_back(c);
        if (c == '"') out.push_back('"');
    }
    return out + "\"";
}

std::vector<std::string> split_at_commas(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        std::string field = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        field.erase(0, field.find_first_not_of(' ') == std::string::npos ? field.size() : field.find_first_not_of(' '));
        fields.push_back(field);
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

}  // namespace
}  // namespace kestran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestran;
    using namespace kestran::fuzzing;
    if (size < 1) return 0;
    const int n = 1 + data[0] % 8;
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<std::string> fields;
    const bool ok = split_fields(line, n, fields);
    if (ok) FUZZ_EXPECT(fields.size() == static_cast<std::size_t>(n), "exactly the fields asked for", shown(line));

    if (line.find('"') == std::string::npos) {
        const std::vector<std::string> expected = split_at_commas(line);
        const bool fits = !line.empty() && expected.size() == static_cast<std::size_t>(n);
        FUZZ_EXPECT(ok == fits, "a line without quotes is taken when its commas give the fields", shown(line));
        if (ok) FUZZ_EXPECT(fields == expected, "a line without quotes splits at its commas", shown(line));
    }

    if (ok) {
        std::string joined;
        for (std::size_t i = 0; i < fields.size(); ++i) joined += (i > 0 ? ", " : " ") + quoted(fields[i]);
        std::vector<std::string> again;
        FUZZ_EXPECT(split_fields(joined, n, again) && again == fields, "quoted fields split back the same",
                    shown(line) + " / " + shown(joined));
    }

    // The same line typed at the console: only what line input takes as
    // typed characters, at most a full line.
    std::string typed;
    for (const char c : line)
        if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) != 127 && typed.size() < 254)
            typed.push_back(c);
    std::vector<std::string> expected_typed;
    const bool typed_ok = split_fields(typed, n, expected_typed);
    headless_console h;
    h.keys.type(typed + "\r");
    if (!typed_ok) {
        // A line of blanks is one empty field.
        h.keys.type(" " + std::string(static_cast<std::size_t>(n - 1), ',') + "\r");
        expected_typed.assign(static_cast<std::size_t>(n), std::string());
    }
    const std::vector<std::string> got = input_fields(h.con, "FIELDS", n);
    FUZZ_EXPECT(got == expected_typed, "typed fields are the split line", shown(typed));
    FUZZ_EXPECT(!h.keys.keys_left(), "every typed line is taken");
    return 0;
}

// A database's NAME.PRJ, read for the scale bars of a drawing.
//
// Reading never fails and leaves no file open. Units read have a positive,
// finite factor and a name, and a length along any parallel that is positive
// and finite where there is one. The file read through the disk gives what
// its text gives, and the same text with a DOS line end and end-of-file
// byte after it gives the same units.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "graphics/crs_units.h"

namespace kestran::fuzzing {
namespace {

bool same(const std::optional<crs_units>& a, const std::optional<crs_units>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->geographic == b->geographic && a->unit_name == b->unit_name && a->unit_factor == b->unit_factor &&
           a->semi_major == b->semi_major && a->inverse_flattening == b->inverse_flattening;
}

database_crs_file read(const std::string& bytes) {
    memory_files m;
    m.storage.put("VALLEY.PRJ", bytes);
    database_crs_file found;
    const std::string code = failure_code([&] { found = read_crs_units(m.files, "VALLEY."); });
    FUZZ_EXPECT(code.empty(), "reading NAME.PRJ never fails", code);
    FUZZ_EXPECT(m.all_closed(), "no file left open after reading NAME.PRJ");
    FUZZ_EXPECT(found.present, "a file there is present");
    return found;
}

}  // namespace
}  // namespace kestran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestran;
    using namespace kestran::fuzzing;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<crs_units> parsed = parse_crs_units(text);
    if (parsed) {
        FUZZ_EXPECT(!parsed->unit_name.empty() || parsed->unit_factor > 0, "units have a name or a factor");
        FUZZ_EXPECT(std::isfinite(parsed->unit_factor) && parsed->unit_factor > 0, "a positive finite factor");
        for (const double y : {-89.0, -30.0, 0.0, 45.0, 1e6}) {
            const std::optional<double> metres = parsed->metres_per_unit(y);
            FUZZ_EXPECT(!metres || (std::isfinite(*metres) && *metres > 0), "a length is positive and finite",
                        std::to_string(y));
        }
    }
    const database_crs_file found = read(text);
    if (text.find('\0') == std::string::npos)
        FUZZ_EXPECT(same(found.units, parsed), "the file gives what its text gives", shown(text));
    FUZZ_EXPECT(same(parse_crs_units(text + "\r\n\x1a"), parsed), "a DOS line end after it changes nothing",
                shown(text));
    return 0;
}

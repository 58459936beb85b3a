// The coverage geometry stands on core and GEOS alone: no source of its
// folder includes a header of a GIS format, the database files or the
// terminal, so its tests and its users need no GDAL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kestran::testing {
namespace {

TEST(topology_room, includes_only_core_its_own_headers_geos_and_the_standard_library) {
    const std::filesystem::path folder = std::filesystem::path(KESTRAN_SOURCE_DIR) / "src" / "topology";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#include", 0) != 0) continue;
            const bool own = line.find("\"topology/") != std::string::npos || line.find("\"core/") != std::string::npos;
            const bool standard = line.find('<') != std::string::npos && line.find(".h>") == std::string::npos;
            const bool geos = line == "#include <geos_c.h>";
            EXPECT_TRUE(own || standard || geos) << entry.path().filename() << ": " << line;
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace kestran::testing

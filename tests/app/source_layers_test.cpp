// The layers of the program as its includes show them: each folder of src/
// includes only its own headers and those of the layers it may use, so no
// arrow points upwards, no two layers use each other, and the interactive
// program holds no GIS code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace kestran::testing {
namespace {

// What each room may use besides itself. Graphics may take the plain data
// header of the editor's working polygon, never the editor's procedures.
const std::map<std::string, std::set<std::string>> may_use = {
    {"core", {}},
    {"console", {"core"}},
    {"db", {"core"}},
    {"topology", {"core"}},
    {"graphics", {"core", "console", "db", "editor/editor_state.h"}},
    {"editor", {"core", "console", "db", "graphics"}},
    {"app", {"core", "console", "db", "graphics", "editor"}},
    {"gis", {"core", "db", "topology"}},
    {"main.cpp", {"core", "console", "db", "graphics", "editor", "app"}},
    {"gis_main.cpp", {"core", "db", "gis"}},
};

// The project headers a source includes ("db/disk.h" for #include "db/disk.h").
std::vector<std::string> project_includes(const std::filesystem::path& file) {
    std::vector<std::string> found;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("#include \"")) continue;
        const std::size_t end = line.find('"', 10);
        if (end != std::string::npos) found.push_back(line.substr(10, end - 10));
    }
    return found;
}

bool allowed(const std::string& room, const std::string& header) {
    const std::string layer = header.substr(0, header.find('/'));
    if (layer == room) return true;
    const std::set<std::string>& uses = may_use.at(room);
    return uses.contains(layer) || uses.contains(header);
}

TEST(source_layers, every_include_points_to_the_room_itself_or_a_layer_it_may_use) {
    const std::filesystem::path src = std::filesystem::path(KESTRAN_SOURCE_DIR) / "src";
    std::set<std::string> rooms_seen;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::filesystem::path relative = std::filesystem::relative(entry.path(), src);
        const std::string room = relative.has_parent_path() ? relative.begin()->string() : relative.string();
        ASSERT_TRUE(may_use.contains(room)) << relative << " stands in a room the layers do not name";
        rooms_seen.insert(room);
        for (const std::string& header : project_includes(entry.path()))
            EXPECT_TRUE(allowed(room, header)) << relative << " includes " << header;
    }
    EXPECT_EQ(rooms_seen.size(), may_use.size());
}

// The table itself has no circle: following the uses from any room never
// comes back to it. The one header graphics takes from the editor counts
// as what it includes, which is plain data of the layers below.
TEST(source_layers, no_layer_reaches_itself_through_the_layers_it_uses) {
    const std::filesystem::path src = std::filesystem::path(KESTRAN_SOURCE_DIR) / "src";
    for (const std::string& header : project_includes(src / "editor" / "editor_state.h")) {
        const std::string layer = header.substr(0, header.find('/'));
        EXPECT_TRUE(layer == "core" || layer == "db" || header == "editor/editor_state.h")
            << "editor/editor_state.h, which graphics includes, includes " << header;
    }
    for (const auto& [room, uses] : may_use) {
        std::set<std::string> reached;
        std::vector<std::string> next;
        for (const std::string& use : uses)
            if (use.find('/') == std::string::npos) next.push_back(use);
        while (!next.empty()) {
            const std::string layer = next.back();
            next.pop_back();
            if (!reached.insert(layer).second) continue;
            EXPECT_NE(layer, room) << room << " reaches itself";
            for (const std::string& use : may_use.at(layer))
                if (use.find('/') == std::string::npos) next.push_back(use);
        }
    }
}

}  // namespace
}  // namespace kestran::testing

// The picture of what an import changed (--report-svg): the outlines as
// read and as stored over them, the features that lost most marked and
// named; its bytes on a small case, and what it shows of North Carolina's
// coast simplified hard.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "gis/import_picture.h"
#include "gis_fixture.h"

namespace kestran::testing {
namespace {

const std::filesystem::path golden = std::filesystem::path(KESTRAN_FIXTURES) / "gis" / "import_picture.svg";

// The texts a regular expression's first group finds in `text`.
std::vector<std::string> all_of(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// The group of the SVG with this id.
std::string group(const std::string& svg, const std::string& id) {
    const std::size_t start = svg.find("<g id='" + id + "'");
    if (start == std::string::npos) return "";
    return svg.substr(start, svg.find("</g>", start) - start);
}

TEST(import_picture, bytes_of_a_small_case) {
    // Two squares side by side; the second kept half its area (a part as
    // large as the one kept was dropped) and has a name that XML and a
    // terminal must not take as their own.
    std::vector<gis::feature_report> features(2);
    features[0].name = "West";
    features[0].area = 100;
    features[0].kept_area_before = features[0].kept_area_after = 100;
    features[0].areas = {1};
    features[1].name = "East <&> \"Isles\"\x1b[2J";
    features[1].area = 200;
    features[1].dropped_parts = {100};
    features[1].kept_area_before = features[1].kept_area_after = 100;
    features[1].areas = {2};
    gis::import_picture p;
    p.title = "import of layer t from t.gpkg into T.: the outlines as read and as stored";
    p.source = {{0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
                {1, {{10, 0}, {20, 0}, {20, 10}, {10, 10}}},
                {1, {{22, 0}, {32, 0}, {32, 10}, {22, 10}}}};
    p.stored = {{0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, {1, {{10, 0}, {20, 0}, {19, 10}, {10, 10}}}};
    const std::string svg = gis::import_picture_svg(p, features);
    if (svg != file_bytes(golden)) std::ofstream(std::string(KESTRAN_BINARY_DIR) + "/import_picture.svg") << svg;
    EXPECT_EQ(svg, file_bytes(golden)) << svg;
}

class import_picture_of_layer : public gis_test {};

TEST_F(import_picture_of_layer, a_coast_simplified_hard_shows_where_it_changed) {
    std::string why_not;
    const std::string layer = north_carolina(why_not);
    if (layer.empty()) GTEST_SKIP() << why_not;
    const std::string where = root + "/nc";
    std::filesystem::create_directory(where);
    const std::string picture = root + "/changed.svg";
    const command_result r =
        run("import",
            {layer, "--database", "NC.", "--name-field", "NAME", "--max-nodes", "12", "--report-svg", picture}, where);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = bytes_of(picture);
    ASSERT_FALSE(svg.empty());
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    std::filesystem::create_directories(std::string(KESTRAN_BINARY_DIR) + "/drawings/nc");
    std::filesystem::copy_file(picture, std::string(KESTRAN_BINARY_DIR) + "/drawings/nc/import-changed.svg",
                               std::filesystem::copy_options::overwrite_existing);

    // Every county as read, with the parts dropped, and every area stored.
    const std::vector<std::string> dropped = all_of(r.out, "([0-9]+) parts dropped");
    ASSERT_EQ(dropped.size(), 1U) << r.out;
    const std::size_t as_read = all_of(group(svg, "as-read"), "(<path)").size();
    EXPECT_EQ(as_read, 100U + std::stoul(dropped[0]));
    const std::size_t stored = all_of(group(svg, "as-stored"), "(<path)").size();
    const std::size_t lost_most = all_of(group(svg, "lost-most"), "(<path)").size();
    EXPECT_EQ(stored + lost_most, 100U);

    // The features the summary counts are the ones marked and named, each
    // with the share it lost as the summary gives it (the summary names the
    // worst ten).
    const std::vector<std::string> count = all_of(r.out, "([0-9]+) features? lost more than 10 %");
    ASSERT_EQ(count.size(), 1U) << r.out;
    const std::vector<std::string> summary = all_of(r.out, "[:,] ([A-Za-z ]+ \\([0-9.]+ %\\))");
    ASSERT_FALSE(summary.empty()) << r.out;
    std::set<std::string> named;
    for (const std::string& n : all_of(group(svg, "names"), ">([^<]+)</text>")) {
        const std::size_t space = n.rfind(' ', n.size() - 3);
        named.insert(n.substr(0, space) + " (" + n.substr(space + 1) + ")");
    }
    EXPECT_EQ(named.size(), std::stoul(count[0]));
    for (const std::string& s : summary) EXPECT_EQ(named.count(s), 1U) << s;
    EXPECT_GE(lost_most, named.size());
    // A screen shows it whole.
    const std::vector<std::string> size = all_of(svg, "<svg [^>]*width='([0-9.]+)'");
    ASSERT_EQ(size.size(), 1U);
    EXPECT_LE(std::stod(size[0]), 1200);
}

TEST_F(import_picture_of_layer, a_picture_that_cannot_be_written_stops_the_import_first) {
    std::filesystem::create_directory(root + "/a-folder");
    const std::string where = root + "/new";
    std::filesystem::create_directory(where);
    const std::string source = folder + "/valley.gpkg";
    ASSERT_EQ(run("export", {source}).status, 0);
    struct refusal {
        std::vector<std::string> args;
        const char* says;
    };
    const refusal refusals[] = {
        {{"--report-svg", "-"}, "--report-svg needs a file to write the picture into"},
        {{"--report-svg", root + "/a-folder"}, "it is a folder"},
        {{"--report-svg", where + "/quoril"}, "it is the workspace's QUORIL"},
        {{"--report", root + "/same", "--report-svg", root + "/./same"}, "name the same file"},
    };
    for (const refusal& each : refusals) {
        std::vector<std::string> args = {source, "--database", "VALLEY."};
        args.insert(args.end(), each.args.begin(), each.args.end());
        const command_result r = run("import", args, where);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(each.says), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(where));
    }
}

}  // namespace
}  // namespace kestran::testing

// The summary and the report of an import tell the same story on real
// layers: what was skipped, the parts and holes dropped, and the features
// without a name, counted once and in the same words.
#include <cstdio>
#include <regex>
#include <sstream>

#include "gis_fixture.h"

namespace kestran::testing {
namespace {

struct told {
    long long parts = 0, holes = 0, skipped = 0, unnamed = 0;
};

// The counts the summary line gives.
told summary_counts(const std::string& summary) {
    told t;
    std::smatch m;
    if (std::regex_search(summary, m,
                          std::regex(R"((\d+) parts dropped, (\d+) holes dropped, (\d+) features skipped)"))) {
        t.parts = std::stoll(m[1]);
        t.holes = std::stoll(m[2]);
        t.skipped = std::stoll(m[3]);
    }
    if (std::regex_search(summary, m,
                          std::regex(R"(; (\d+) features? without a name, stored as FEATURE and its number)")))
        t.unnamed = std::stoll(m[1]);
    return t;
}

// The same counted over the report's lines.
told report_counts(const std::string& report) {
    told t;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (line.find("': skipped, ") != std::string::npos) ++t.skipped;
        if (std::regex_search(line, m, std::regex(R"(; (\d+) parts? dropped \()"))) t.parts += std::stoll(m[1]);
        if (std::regex_search(line, m, std::regex(R"(; (\d+) holes? dropped \()"))) t.holes += std::stoll(m[1]);
        if (line.find("; no name, stored as 'FEATURE ") != std::string::npos) ++t.unnamed;
    }
    return t;
}

class summary_and_report : public gis_test {
protected:
    // Imports `layer` with a report; the summary and the report's text.
    std::pair<std::string, std::string> import_with_report(const std::string& layer, std::vector<std::string> args) {
        const std::string where = root + "/db";
        std::filesystem::create_directory(where);
        const std::string report = root + "/report.txt";
        args.insert(args.begin(), layer);
        for (const char* more : {"--database", "MAP.", "--report"}) args.emplace_back(more);
        args.push_back(report);
        const command_result r = run("import", args, where);
        EXPECT_EQ(r.status, 0) << r.err;
        return {r.out, bytes_of(report)};
    }
};

// Natural Earth split into parts: a tiny part of North Korea folds away when
// the layer is rounded to 5 decimals. It is a part dropped in both, and no
// feature is skipped.
TEST_F(summary_and_report, agree_on_a_part_that_rounding_folds_away) {
    std::string why_not;
    const std::string layer = natural_earth(why_not);
    if (layer.empty()) GTEST_SKIP() << why_not;
    const auto [summary, report] = import_with_report(layer, {"--name-field", "name", "--parts", "split"});
    const told said = summary_counts(summary), listed = report_counts(report);
    EXPECT_EQ(said.parts, 1) << summary;
    EXPECT_EQ(said.skipped, 0);
    EXPECT_EQ(said.holes, 0);  // South Africa keeps Lesotho as a keyhole
    EXPECT_EQ(listed.parts, said.parts);
    EXPECT_EQ(listed.skipped, said.skipped);
    EXPECT_EQ(listed.holes, said.holes);
    EXPECT_NE(report.find("feature 95 'North Korea': area 175; nodes 43 to 40; 1 part dropped ("), std::string::npos);
}

// NY8's tracts as a GeoPackage: 83 tracts have no AREANAME. Each is said in
// both and stored as FEATURE and its number, never under the layer's name.
TEST_F(summary_and_report, say_the_features_without_a_name_and_how_they_are_stored) {
    std::string why_not;
    const std::string layer = spdata_layer(std::string(KESTRAN_BINARY_DIR) + "/debian", "NY8_bna_utm18.gpkg", why_not);
    if (layer.empty()) GTEST_SKIP() << why_not;
    const auto [summary, report] = import_with_report(layer, {"--name-field", "AREANAME"});
    const told said = summary_counts(summary), listed = report_counts(report);
    EXPECT_EQ(said.unnamed, 83) << summary;
    EXPECT_EQ(listed.unnamed, 83);
    EXPECT_EQ(listed.parts, said.parts);
    EXPECT_EQ(listed.holes, said.holes);
    EXPECT_EQ(listed.skipped, said.skipped);
    EXPECT_NE(report.find("\nfeature 19 '': area 19; nodes 89 to 46; no name, stored as 'FEATURE 19'\n"),
              std::string::npos);
    std::string error;
    const std::optional<gis::database_contents> db = load(root + "/db", "MAP.", error);
    ASSERT_TRUE(db) << error;
    int unnamed = 0;
    for (const area_record& area : db->areas) {
        EXPECT_NE(area.area_name, "sf_bna2_utm18");
        unnamed += area.area_name.starts_with("FEATURE ") ? 1 : 0;
    }
    EXPECT_EQ(unnamed, 83);
    EXPECT_EQ(db->areas[18].area_name, "FEATURE 19");
}

}  // namespace
}  // namespace kestran::testing

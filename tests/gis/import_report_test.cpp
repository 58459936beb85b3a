// What the import's report and summary say of each feature's losses: the
// share of its area lost, and the worst losses named, from features made by
// hand.
#include <gtest/gtest.h>

#include "gis/import_report.h"

namespace kestran::gis {
namespace {

feature_report losing(const std::string& name, double area, std::vector<double> dropped, double before, double after) {
    feature_report f;
    f.name = name;
    f.area = area;
    f.dropped_parts = std::move(dropped);
    f.kept_area_before = before;
    f.kept_area_after = after;
    return f;
}

// A dropped part counts in full, even where simplifying grew the outline
// kept: the growth of one outline does not make good a part that is gone.
TEST(import_report, the_share_lost_counts_every_dropped_part_whatever_the_kept_outline_did) {
    const struct {
        const char* what;
        feature_report f;
        double share;
    } cases[] = {
        {"a part dropped, the kept outline grown", losing("A", 100, {10}, 90, 95), 0.10},
        {"a part dropped, the kept outline shrunk", losing("B", 100, {10}, 90, 80), 0.20},
        {"two parts dropped, the kept outline grown", losing("C", 100, {10, 5}, 85, 99), 0.15},
        {"nothing dropped, the outline grown", losing("D", 100, {}, 100, 120), 0},
        {"nothing dropped, the outline shrunk", losing("E", 100, {}, 100, 75), 0.25},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.f.lost_share(), c.share) << c.what;
    feature_report skipped = losing("F", 100, {}, 0, 0);
    skipped.skipped = "no outline";
    EXPECT_EQ(skipped.lost_share(), 1);
}

// The summary names the worst losses, worst first, at most the number it
// is given; "and N more" makes up the count it gives first.
TEST(import_report, the_summary_names_at_most_its_number_and_the_rest_add_up) {
    std::vector<feature_report> features;
    for (int i = 1; i <= 13; ++i) features.push_back(losing("F" + std::to_string(i), 100, {}, 100, 100 - 10 - i));
    features.push_back(losing("SMALL", 100, {}, 100, 95));  // within the share: not named
    const std::string all = worst_losses(features);
    EXPECT_EQ(all,
              "13 features lost more than 10 % of their area: F13 (23 %), F12 (22 %), F11 (21 %), F10 (20 %), "
              "F9 (19 %), F8 (18 %), F7 (17 %), F6 (16 %), F5 (15 %), F4 (14 %) and 3 more");
    EXPECT_EQ(worst_losses(features, 12), all.substr(0, all.find(" and ")) + ", F3 (13 %), F2 (12 %) and 1 more");
    EXPECT_EQ(worst_losses(features, 13).find(" and "), std::string::npos);
    EXPECT_TRUE(worst_losses(features, 13).ends_with(", F1 (11 %)"));
    EXPECT_EQ(worst_losses({features.back()}), "");
}

}  // namespace
}  // namespace kestran::gis

// Where a file drawing puts an area's label: inside its outline, clear of
// the labels before it, at the centroid or the nearest free place to it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "graphics/label_place.h"

namespace kestran {
namespace {

using ring = std::vector<page_point>;

const ring square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
// A U open at the top, its arms 30 wide and its base 30 high: its centroid
// (50, 44.2) lies in the notch, outside it.
const ring u_shape{{0, 0}, {100, 0}, {100, 100}, {70, 100}, {70, 30}, {30, 30}, {30, 100}, {0, 100}};
// An L whose centroid lies outside it, in the corner it leaves open.
const ring thin_l{{0, 0}, {100, 0}, {100, 10}, {10, 10}, {10, 100}, {0, 100}};
const page_box page_frame{-1000, -1000, 1000, 1000};

TEST(label_place, centroid_of_rings) {
    const page_point c = ring_centroid(square);
    EXPECT_DOUBLE_EQ(c.x, 50);
    EXPECT_DOUBLE_EQ(c.y, 50);
    const page_point l = ring_centroid(thin_l);
    EXPECT_NEAR(l.x, 28.68, 0.01);
    EXPECT_NEAR(l.y, 28.68, 0.01);
    // Far from the origin the digits stay.
    const ring far{{1e7, 1e7}, {1e7 + 2, 1e7}, {1e7 + 2, 1e7 + 2}, {1e7, 1e7 + 2}};
    EXPECT_NEAR(ring_centroid(far).x, 1e7 + 1, 1e-6);
    // A ring enclosing nothing: the mean of its points.
    const ring flat{{0, 0}, {10, 0}, {20, 0}};
    EXPECT_DOUBLE_EQ(ring_centroid(flat).x, 10);
}

TEST(label_place, box_inside_ring) {
    struct example {
        const char* name;
        page_box box;
        const ring* r;
        bool inside;
    };
    const example examples[] = {
        {"well inside", {10, 10, 90, 90}, &square, true},
        {"a corner outside", {90, 90, 110, 95}, &square, false},
        {"on the edge", {0, 10, 10, 20}, &square, false},
        {"round the notch of a U", {20, 40, 80, 50}, &u_shape, false},
        {"in one arm of the U", {5, 40, 25, 50}, &u_shape, true},
        {"across the notch below its bottom", {10, 10, 90, 20}, &u_shape, true},
        // All four corners inside, but the notch's bottom passes through.
        {"corners inside, a side of the ring through it", {10, 20, 90, 90}, &u_shape, false},
        {"in the corner the L leaves open", {20, 20, 40, 30}, &thin_l, false},
    };
    for (const example& e : examples) EXPECT_EQ(box_inside_ring(e.box, *e.r), e.inside) << e.name;
}

TEST(label_place, the_centroid_when_free) {
    const std::optional<page_box> b = place_label(square, 20, 10, page_frame, {}, 1, 2);
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->left, 40);
    EXPECT_DOUBLE_EQ(b->bottom, 45);
    EXPECT_DOUBLE_EQ(b->right, 60);
    EXPECT_DOUBLE_EQ(b->top, 55);
}

TEST(label_place, the_nearest_free_place_inside) {
    // The L's centroid is outside it: the label goes into the nearest arm.
    const std::optional<page_box> in_l = place_label(thin_l, 12, 6, page_frame, {}, 1, 1);
    ASSERT_TRUE(in_l);
    EXPECT_TRUE(box_inside_ring(*in_l, thin_l));
    // The nearest free place to (28.68, 28.68): the vertical arm at x 1..9
    // is too narrow for 12 + 2, the horizontal arm holds 6 + 2 in 0..10 high.
    EXPECT_NEAR((in_l->bottom + in_l->top) / 2, 5, 1.0);
    EXPECT_NEAR((in_l->left + in_l->right) / 2, 28.68, 1.0);

    // A label already at the centroid: the next one goes beside it, clear of
    // it by the gap, as near as a step allows.
    const std::vector<page_box> taken{{40, 45, 60, 55}};
    const std::optional<page_box> beside = place_label(square, 20, 10, page_frame, taken, 1, 1);
    ASSERT_TRUE(beside);
    EXPECT_FALSE(beside->meets(taken[0]));
    EXPECT_DOUBLE_EQ(std::abs((beside->bottom + beside->top) / 2 - 50), 12);
    EXPECT_DOUBLE_EQ((beside->left + beside->right) / 2, 50);

    // The frame cuts the ring: the label stays inside the frame too.
    const page_box low_frame{-1000, -1000, 1000, 30};
    const std::optional<page_box> low = place_label(square, 20, 10, low_frame, {}, 1, 1);
    ASSERT_TRUE(low);
    EXPECT_LE(low->top, 29);
}

TEST(label_place, left_out_where_nothing_is_free) {
    // Too wide for the outline.
    EXPECT_FALSE(place_label(square, 120, 10, page_frame, {}, 1, 1));
    // Too tall for the L's arms, though its bounds would hold it.
    EXPECT_FALSE(place_label(thin_l, 30, 30, page_frame, {}, 1, 1));
    // Every place taken.
    const std::vector<page_box> all{{-1, -1, 101, 101}};
    EXPECT_FALSE(place_label(square, 20, 10, page_frame, all, 1, 1));
    // No outline to put it in.
    EXPECT_FALSE(place_label(ring{{0, 0}, {10, 10}}, 1, 1, page_frame, {}, 0, 1));
}

}  // namespace
}  // namespace kestran

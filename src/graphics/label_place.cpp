/*
 * Finds a free box for an area's label by pure geometry. place_label first tries the centroid of
 * the ring, then walks a grid of centres around it from the nearest outwards, and returns the
 * first box that passes. A candidate passes when its box, widened by the gap, lies in the frame,
 * meets no box already taken and is accepted by box_inside_ring. Nothing is kept between calls, so
 * the caller must add each returned box to the taken ones before it asks for the next label.
 */
#include "graphics/label_place.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "graphics/plain_maths.h"

namespace kestran {

namespace {

// The most places looked at for one label: a step this fine over a large
// outline widens until its places number no more than this.
constexpr double most_places = 40000;

// Even-odd rule: counts the ring sides crossed by a ray from p towards larger x. Because one
// comparison decides the side of each end, a vertex level with p is not counted twice, and a
// horizontal side is skipped, which keeps the division by b.y - a.y away from zero.
bool point_inside(page_point p, std::span<const page_point> ring) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const page_point& a = ring[i];
        const page_point& b = ring[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// Positive when b lies to the left of the direction from o to a, negative to the right, zero when
// the three are in line.
double cross(page_point o, page_point a, page_point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Compares p only with the bounding box of ab, so the answer holds only when p is already known to
// be in line with a and b; segments_meet asks it only after a zero cross product.
bool on_segment(page_point a, page_point b, page_point p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Whether the closed segments ab and cd have a point in common.
bool segments_meet(page_point a, page_point b, page_point c, page_point d) {
    const double d1 = cross(c, d, a);
    const double d2 = cross(c, d, b);
    const double d3 = cross(a, b, c);
    const double d4 = cross(a, b, d);
    // A proper crossing: each segment has its two ends strictly on opposite sides of the other.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // Touching counts as meeting: an end in line with the other segment and within its extent.
    return (d1 == 0 && on_segment(c, d, a)) || (d2 == 0 && on_segment(c, d, b)) || (d3 == 0 && on_segment(a, b, c)) ||
           (d4 == 0 && on_segment(a, b, d));
}

page_box centred_box(page_point centre, double width, double height) {
    return {centre.x - width / 2, centre.y - height / 2, centre.x + width / 2, centre.y + height / 2};
}

page_box widened(const page_box& box, double by) {
    return {box.left - by, box.bottom - by, box.right + by, box.top + by};
}

}  // namespace

page_point ring_centroid(std::span<const page_point> ring) {
    if (ring.empty()) return {};
    double twice_area = 0;
    double cx = 0;
    double cy = 0;
    double mean_x = 0;
    double mean_y = 0;
    // Taken about the first point, so that a ring far from the origin keeps
    // its digits.
    const page_point o = ring.front();
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const page_point a{ring[i].x - o.x, ring[i].y - o.y};
        const page_point& next = ring[(i + 1) % ring.size()];
        const page_point b{next.x - o.x, next.y - o.y};
        // Each side adds the signed area of its triangle with the first point. The sign follows
        // the winding, but it is in the sums and in twice_area alike and cancels in the division.
        // For the square (0,0) (2,0) (2,2) (0,2), twice_area is 8 and cx is 24, giving 24 / (3 *
        // 8) = 1.
        const double c = a.x * b.y - b.x * a.y;
        twice_area += c;
        cx += (a.x + b.x) * c;
        cy += (a.y + b.y) * c;
        mean_x += a.x;
        mean_y += a.y;
    }
    const auto n = static_cast<double>(ring.size());
    // Points in one line, or loops that cancel, leave no area to divide by, so the mean of the
    // points stands in.
    if (std::abs(twice_area) < 1e-12) return {o.x + mean_x / n, o.y + mean_y / n};
    return {o.x + cx / (3 * twice_area), o.y + cy / (3 * twice_area)};
}

bool box_inside_ring(const page_box& box, std::span<const page_point> ring) {
    if (ring.size() < 3) return false;
    // In order round the box, so that corners k and k + 1 are the ends of one of its sides.
    const page_point corners[4] = {
        {box.left, box.bottom}, {box.right, box.bottom}, {box.right, box.top}, {box.left, box.top}};
    for (const page_point& c : corners)
        if (!point_inside(c, ring)) return false;
    // With every corner inside, the box leaves the ring only where a side of
    // the ring passes through it, and that side then meets a side of the box.
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const page_point& a = ring[i];
        const page_point& b = ring[(i + 1) % ring.size()];
        // A side wholly to one side of the box cannot meet it; one that just touches is kept for
        // the full test.
        if (std::max(a.x, b.x) < box.left || std::min(a.x, b.x) > box.right || std::max(a.y, b.y) < box.bottom ||
            std::min(a.y, b.y) > box.top)
            continue;
        for (int k = 0; k < 4; ++k)
            if (segments_meet(a, b, corners[k], corners[(k + 1) % 4])) return false;
    }
    return true;
}

std::optional<page_box> place_label(std::span<const page_point> ring, double width, double height,
                                    const page_box& frame, std::span<const page_box> taken, double gap, double step) {
    // Fewer than three points enclose nothing; returning here also makes ring.front() valid below.
    if (ring.size() < 3) return std::nullopt;
    // The tests are made on the box with its gap, the ring test last because it walks the whole
    // outline. The box returned to the caller is the one without the gap.
    const auto free_at = [&](page_point centre) {
        const page_box box = centred_box(centre, width, height);
        const page_box room = widened(box, gap);
        if (!room.inside(frame)) return false;
        for (const page_box& other : taken)
            if (room.meets(other)) return false;
        return box_inside_ring(room, ring);
    };
    const page_point centre = ring_centroid(ring);
    if (free_at(centre)) return centred_box(centre, width, height);

    page_box bounds{ring.front().x, ring.front().y, ring.front().x, ring.front().y};
    for (const page_point& p : ring) {
        bounds.left = std::min(bounds.left, p.x);
        bounds.right = std::max(bounds.right, p.x);
        bounds.bottom = std::min(bounds.bottom, p.y);
        bounds.top = std::max(bounds.top, p.y);
    }
    // Only places within the frame can pass. If ring and frame do not overlap, these bounds turn
    // inside out and the span test below ends the search.
    bounds = {std::max(bounds.left, frame.left), std::max(bounds.bottom, frame.bottom),
              std::min(bounds.right, frame.right), std::min(bounds.top, frame.top)};
    // The centres whose widened box stays within the ring's bounds.
    const double half_w = width / 2 + gap;
    const double half_h = height / 2 + gap;
    const double span_x = bounds.right - bounds.left - 2 * half_w;
    const double span_y = bounds.top - bounds.bottom - 2 * half_h;
    if (span_x < 0 || span_y < 0) return std::nullopt;
    step = std::max(step, 1.0);
    // Spans of 999 by 999 give sqrt(1000 * 1000 / 40000) = 5, so about 200 places along each axis.
    step = std::max(step, std::sqrt((span_x + 1) * (span_y + 1) / most_places));
    // Steps are counted from the centroid, so i and j may be negative. Rounding the first up and
    // the last down keeps every centre within the limits; if that leaves first above last, the
    // loops add nothing.
    const auto first_i = static_cast<long>(ceil_of((bounds.left + half_w - centre.x) / step));
    const auto last_i = static_cast<long>(floor_of((bounds.right - half_w - centre.x) / step));
    const auto first_j = static_cast<long>(ceil_of((bounds.bottom + half_h - centre.y) / step));
    const auto last_j = static_cast<long>(floor_of((bounds.top - half_h - centre.y) / step));
    std::vector<std::tuple<long, long, long>> places;  // distance squared in steps, j, i
    for (long j = first_j; j <= last_j; ++j)
        for (long i = first_i; i <= last_i; ++i) places.emplace_back(i * i + j * j, j, i);
    // Nearest first; equal distances go by j and then i, so the lower place wins, then the one
    // further left, and the same input gives the same drawing.
    std::sort(places.begin(), places.end());
    for (const auto& [distance, j, i] : places) {
        (void)distance;
        const page_point at{centre.x + static_cast<double>(i) * step, centre.y + static_cast<double>(j) * step};
        if (free_at(at)) return centred_box(at, width, height);
    }
    return std::nullopt;
}

}  // namespace kestran

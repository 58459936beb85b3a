// Where the label of an area goes on a file drawing: inside its outline,
// clear of every label placed before it, at its outline's centroid when the
// label fits there and otherwise at the nearest place inside that is free;
// no place at all when none is. Device units, y upwards; pure geometry, so
// that a drawing and its tests ask the same questions.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace kestran {

struct page_point {
    double x = 0;
    double y = 0;
};

struct page_box {
    double left = 0, bottom = 0, right = 0, top = 0;
    bool meets(const page_box& other) const {
        return left <= other.right && other.left <= right && bottom <= other.top && other.bottom <= top;
    }
    bool inside(const page_box& outer) const {
        return left >= outer.left && right <= outer.right && bottom >= outer.bottom && top <= outer.top;
    }
};

// The centroid of the area a closed ring encloses (the ring's last point
// joins its first); the mean of its points when it encloses none.
page_point ring_centroid(std::span<const page_point> ring);

// Whether the box lies wholly inside the ring: its corners inside (even-odd)
// and no side of the ring passing through it.
bool box_inside_ring(const page_box& box, std::span<const page_point> ring);

// The place of a label `width` x `height` inside `ring` and `frame`, meeting
// none of `taken` (each widened by `gap` all round, as the ring is kept
// `gap` away from the label): centred on the ring's centroid when it fits
// there, else the free place nearest to it among the places a step apart
// (`step`, at least 1) around it; nothing when no place is free.
std::optional<page_box> place_label(std::span<const page_point> ring, double width, double height,
                                    const page_box& frame, std::span<const page_box> taken, double gap, double step);

}  // namespace kestran

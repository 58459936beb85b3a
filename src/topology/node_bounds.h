// The rectangle the nodes of an outline or a layer lie in.
#pragma once

#include <algorithm>

#include "topology/node.h"

namespace kestran::topology {

// The smallest rectangle holding every node or rectangle added to it; all 0
// while nothing has been added.
struct node_bounds {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool any = false;

    void add(double low_x, double low_y, double high_x, double high_y) {
        min_x = any ? std::min(min_x, low_x) : low_x;
        min_y = any ? std::min(min_y, low_y) : low_y;
        max_x = any ? std::max(max_x, high_x) : high_x;
        max_y = any ? std::max(max_y, high_y) : high_y;
        any = true;
    }
    void add(const node_value& n) { add(n.x, n.y, n.x, n.y); }
    // Whether the two rectangles share a point (edges touching included).
    bool meets(const node_bounds& o) const {
        return any && o.any && min_x <= o.max_x && o.min_x <= max_x && min_y <= o.max_y && o.min_y <= max_y;
    }
    double width() const { return std::max(max_x - min_x, max_y - min_y); }
};

}  // namespace kestran::topology

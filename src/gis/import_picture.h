// The picture of what an import changed, for --report-svg: one SVG drawing,
// at a size a screen shows whole, of the layer's outlines as read (grey,
// every part, the dropped ones too) and the outlines as stored over them
// (red), the features that lost more than worst_loss_share of their area
// stored in blue and named with the share they lost. The SVG is written as
// text, as the program's other exchange formats are; names from the layer
// are escaped for XML, their control characters written out.
#pragma once

#include <string>
#include <vector>

#include "gis/import_report.h"
#include "topology/node.h"

namespace kestran::gis {

// One outline of the picture and the feature (index into the features of
// the report) it belongs to.
struct picture_ring {
    std::size_t feature = 0;
    std::vector<topology::node_value> nodes;
};

struct import_picture {
    std::string title;  // UTF-8
    std::vector<picture_ring> source;
    std::vector<picture_ring> stored;
};

// The SVG document of the picture.
std::string import_picture_svg(const import_picture& picture, const std::vector<feature_report>& features);

}  // namespace kestran::gis

/*
 * Turns outlines in map coordinates into one SVG string, built from front to back. A first pass
 * over the source and stored rings finds their common bounds, from which one scale and offset
 * follow, so both sets line up on the page. The groups are then appended in painting order, later
 * ones covering earlier ones: source, stored, marked stored, names, legend. One predicate on the
 * feature report decides both a stored ring's colour and whether its feature is named.
 */
#include "gis/import_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/terminal_text.h"
#include "topology/node.h"

namespace kestran::gis {

namespace {

// A screen shows the picture whole: at most this wide, its map at most
// this high.
constexpr double widest = 1200;
// This limits the map alone, while the width limit includes both side margins. The tallest page is
// therefore 44 + 700 + 34 = 778.
constexpr double highest_map = 700;
constexpr double side = 20;         // room left and right of the map
constexpr double map_top = 44;      // below the title
constexpr double legend_room = 34;  // below the map

constexpr const char* source_colour = "#999999";
constexpr const char* stored_colour = "#cc0000";
constexpr const char* marked_colour = "#0000cc";

// Fixed notation with one decimal keeps exponents out of the SVG and places points to a tenth of a
// unit.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Text for XML character data and attribute values, without control
// characters.
std::string xml_text(const std::string& text) {
    std::string out;
    // Control characters are dealt with first, so whatever terminal_safe returns is still escaped
    // for XML.
    for (const char c : terminal_safe(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

using topology::signed_area;

// Area centroid by the shoelace sums: each edge, including the closing one from last node to
// first, is weighted by its cross product. For the square (0,0), (2,0), (2,2), (0,2) the x sum is
// 16 + 8 = 24 and the area 4, giving 24 / (6 * 4) = 1. The sign of the area cancels that of the
// sums, so either ring direction works.
topology::node_value centroid(const std::vector<topology::node_value>& ring) {
    const double a = signed_area(ring);
    double cx = 0;
    double cy = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        const double c = p.x * q.y - q.x * p.y;
        cx += (p.x + q.x) * c;
        cy += (p.y + q.y) * c;
    }
    // A ring collapsed to a line or point has no area to divide by, so the mean of its nodes
    // stands in.
    if (std::abs(a) < std::numeric_limits<double>::min() || ring.empty()) {
        topology::node_value mean;
        for (const auto& p : ring) {
            mean.x += p.x / static_cast<double>(ring.size());
            mean.y += p.y / static_cast<double>(ring.size());
        }
        return mean;
    }
    return {cx / (6 * a), cy / (6 * a)};
}

// The comparison is strict: a share equal to the limit is not marked. Nor is a feature with a
// skipped entry, whatever its share.
bool marked(const feature_report& f) { return f.skipped.empty() && f.lost_share() > worst_loss_share; }

}  // namespace

std::string import_picture_svg(const import_picture& picture, const std::vector<feature_report>& features) {
    // The bounds start inverted, so the first node sets all four, and without nodes the minimum
    // stays above the maximum.
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    for (const std::vector<picture_ring>* rings : {&picture.source, &picture.stored})
        for (const picture_ring& r : *rings)
            for (const auto& p : r.nodes) {
                min_x = std::min(min_x, p.x);
                max_x = std::max(max_x, p.x);
                min_y = std::min(min_y, p.y);
                max_y = std::max(max_y, p.y);
            }
    const bool any = min_x <= max_x;
    const double w = any ? max_x - min_x : 0;
    const double h = any ? max_y - min_y : 0;
    // The tighter direction decides, which keeps the proportions. An extent of 2000 by 500 allows
    // 1160 / 2000 = 0.58 across and 700 / 500 = 1.4 up, so 0.58 is used and the map is 1160 by
    // 290. A zero extent is left out of the division; if both are zero, the scale stays 1.
    double scale = 1;
    if (w > 0 && h > 0) scale = std::min((widest - 2 * side) / w, highest_map / h);
    else if (w > 0) scale = (widest - 2 * side) / w;
    else if (h > 0) scale = highest_map / h;
    const double map_w = std::round(w * scale);
    const double map_h = std::round(h * scale);
    // A narrow map still gets a page 600 wide and is centred on it: a map 100 wide starts at 250.
    const double width = std::max(map_w + 2 * side, 600.0);
    const double height = map_top + map_h + legend_room;
    const double left = (width - map_w) / 2;
    const auto px = [&](double x) { return number(left + (x - min_x) * scale); };
    // Map y grows upwards and SVG y downwards, so y is measured from the top bound.
    const auto py = [&](double y) { return number(map_top + (max_y - y) * scale); };
    // Z closes the outline, so a ring need not repeat its first node.
    const auto path = [&](const picture_ring& r) {
        std::string d = "<path d='";
        for (std::size_t i = 0; i < r.nodes.size(); ++i)
            d += (i == 0 ? "M" : " L") + px(r.nodes[i].x) + " " + py(r.nodes[i].y);
        return d + " Z'/>\n";
    };

    std::string svg = "<?xml version='1.0' encoding='UTF-8'?>\n";
    svg += "<svg xmlns='http://www.w3.org/2000/svg' width='" + number(width) + "' height='" + number(height) +
           "' viewBox='0 0 " + number(width) + " " + number(height) + "'>\n";
    svg += "<title>" + xml_text(picture.title) + "</title>\n";
    svg += "<rect width='100%' height='100%' fill='white'/>\n";
    svg += "<text x='" + number(side) + "' y='26.0' font-family='sans-serif' font-size='16'>" +
           xml_text(picture.title) + "</text>\n";
    // Grey is drawn wider than the red above it, so it still shows on both sides where the
    // outlines coincide.
    svg += std::string("<g id='as-read' fill='none' stroke='") + source_colour + "' stroke-width='2'>\n";
    for (const picture_ring& r : picture.source) svg += path(r);
    svg += "</g>\n";
    svg += std::string("<g id='as-stored' fill='none' stroke='") + stored_colour + "' stroke-width='0.8'>\n";
    // This test and the one for the blue group are exact opposites, so each stored ring is drawn
    // once. The bounds check must come before the lookup; a ring whose index is outside the report
    // is drawn red.
    for (const picture_ring& r : picture.stored)
        if (r.feature >= features.size() || !marked(features[r.feature])) svg += path(r);
    svg += "</g>\n";

    // The features that lost most: stored in blue, named at the middle of
    // their largest outline as read, in the order of the layer.
    svg += std::string("<g id='lost-most' fill='") + marked_colour + "' fill-opacity='0.12' stroke='" + marked_colour +
           "' stroke-width='1.5'>\n";
    for (const picture_ring& r : picture.stored)
        if (r.feature < features.size() && marked(features[r.feature])) svg += path(r);
    svg += "</g>\n";
    // Painting the stroke first puts the white outline behind the letters, keeping them readable
    // over the lines.
    svg +=
        "<g id='names' font-family='sans-serif' font-size='12' text-anchor='middle' fill='black' "
        "stroke='white' stroke-width='3' paint-order='stroke'>\n";
    std::size_t named = 0;
    for (std::size_t f = 0; f < features.size(); ++f) {
        if (!marked(features[f])) continue;
        // Areas are compared without sign, as ring direction may differ; the first of equal rings
        // wins.
        const picture_ring* largest = nullptr;
        for (const picture_ring& r : picture.source)
            if (r.feature == f &&
                (largest == nullptr || std::abs(signed_area(r.nodes)) > std::abs(signed_area(largest->nodes))))
                largest = &r;
        // Without a source outline there is no place for a name, and the feature is not counted in
        // the legend.
        if (largest == nullptr) continue;
        const topology::node_value at = centroid(largest->nodes);
        svg += "<text x='" + px(at.x) + "' y='" + py(at.y) + "'>" + xml_text(features[f].name) + " " +
               percent_words(features[f].lost_share()) + "</text>\n";
        ++named;
    }
    svg += "</g>\n";
    // The baseline lies 22 below the map, inside the legend room.
    svg += "<text x='" + number(side) + "' y='" + number(height - 12) +
           "' font-family='sans-serif' font-size='12'><tspan fill='" + source_colour +
           "'>grey: the outlines as read</tspan>, <tspan fill='" + stored_colour +
           "'>red: as stored</tspan>, <tspan fill='" + marked_colour + "'>blue: " + std::to_string(named) +
           (named == 1 ? " feature" : " features") + " that lost more than " + percent_words(worst_loss_share) +
           " of " + (named == 1 ? "its" : "their") + " area, named</tspan></text>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace kestran::gis

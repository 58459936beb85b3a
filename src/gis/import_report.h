// What an import did to each feature of the layer, for --report and for the
// summary's worst losses: one line per feature that lost anything (nodes,
// parts, holes, letters of its name, its place where its nodes were snapped
// to a neighbour's), in the layer's order.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "gis/names.h"
#include "topology/node.h"

namespace kestran::gis {

// A feature that loses more than this share of its area is named in the
// summary.
inline constexpr double worst_loss_share = 0.10;

struct feature_report {
    long long fid = 0;
    std::string name;                         // UTF-8, as the layer has it ("" for none)
    bool unnamed = false;                     // no name or an empty one: stored as unnamed_area_name
    std::string skipped;                      // why it made no area; "" when it made one
    double area = 0;                          // the feature's area as read, holes taken out
    std::vector<double> dropped_parts;        // the area of each part dropped
    std::vector<double> filled_holes;         // the area of each hole filled
    std::vector<long long> areas;             // the numbers of the areas made from it
    std::size_t nodes_before = 0;             // of its outlines kept, as read
    std::size_t nodes_after = 0;              // of the same outlines, as stored
    double kept_area_before = 0;              // of its outlines kept, as read (holes filled)
    double kept_area_after = 0;               // of the same outlines, as stored
    std::size_t nodes_snapped = 0;            // moved onto a neighbour's, or added where one lies on its edge
    std::size_t junctions_collapsed = 0;      // arcs of its border collapsed to a node its neighbours share
    std::vector<std::string> rounded_fields;  // variable fields whose value had more digits than number text holds
    std::vector<std::string> stored_names;    // code page 437, of each area made
    name_fit fit;                             // what fitting the name did (to any of its areas)

    // The share of its area it lost: the parts dropped, and what the outlines
    // kept lost of their area (net) when simplified and stored.
    double lost_share() const;
    bool lost_anything() const;
};

// The name an area of a feature without a name is stored under: "FEATURE"
// and the feature's id.
std::string unnamed_area_name(long long fid);

// The area of a closed ring of nodes (without the closing repeat), shoelace.
template <typename Nodes>
double ring_area(const Nodes& ring) {
    const double area = topology::signed_area(ring);
    return area < 0 ? -area : area;
}

// A share as the report writes it: "39.5 %".
std::string percent_words(double share);

// The report's line for one feature ("" when it lost nothing).
std::string report_line(const feature_report& feature);

// The report: a heading, then the line of every feature that lost anything.
void write_report(std::ostream& out, const std::string& heading, const std::vector<feature_report>& features);

// The summary's clause for the features that lost more than
// `worst_loss_share` of their area, worst first, at most `most_named` of
// them by name ("" when none did).
std::string worst_losses(const std::vector<feature_report>& features, std::size_t most_named = 10);

}  // namespace kestran::gis

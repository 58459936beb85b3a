/*
 * Turns the records an import keeps for its features into text for people. lost_anything decides
 * whether a feature gets a line at all, report_line builds that line clause by clause, and
 * write_report prints the lines that are not empty. lost_share supplies the fraction of area that
 * both the report and worst_losses show, so the two agree. Nothing here changes a record, so its
 * counts and areas have to be complete before these functions run.
 */
#include "gis/import_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <numeric>
#include <ostream>

#include "core/terminal_text.h"
#include "gis/number_text.h"

namespace kestran::gis {

namespace {

// An area or a share in six significant digits at most, as a person reads it.
std::string number_words(double value, int digits = 6) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.*g", digits, value);
    return text.data();
}

std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string area_list(const std::vector<long long>& areas) {
    std::string text = areas.size() == 1 ? "area " : "areas ";
    for (std::size_t i = 0; i < areas.size(); ++i) text += (i ? ", " : "") + std::to_string(areas[i]);
    return text;
}

}  // namespace

std::string unnamed_area_name(long long fid) { return "FEATURE " + std::to_string(fid); }

// Three significant digits: 0.12345 gives "12.3 %", and 0.9996 already reads "100 %".
std::string percent_words(double share) { return number_words(share * 100, 3) + " %"; }

double feature_report::lost_share() const {
    if (!skipped.empty()) return 1;
    // Written this way round so that a NaN area also ends here, before the division.
    if (!(area > 0)) return 0;
    const double dropped = std::accumulate(dropped_parts.begin(), dropped_parts.end(), 0.0);
    // Outlines that grew count as no loss, so they cannot offset the dropped parts. With an area
    // of 200, dropped parts of 30 and kept outlines going from 170 to 160, the share is (30 + 10)
    // / 200 = 0.2.
    const double shrunk = std::max(0.0, kept_area_before - kept_area_after);
    // The kept areas count holes as filled while the feature's area leaves them out, so the
    // quotient can pass 1.
    return std::min(1.0, (dropped + shrunk) / area);
}

bool feature_report::lost_anything() const {
    return !skipped.empty() || !dropped_parts.empty() || !filled_holes.empty() || nodes_after < nodes_before ||
           fit.changed || fit.cut || nodes_snapped > 0 || junctions_collapsed > 0 || unnamed || !rounded_fields.empty();
}

std::string report_line(const feature_report& f) {
    if (!f.lost_anything()) return "";
    std::string line = "feature " + std::to_string(f.fid) + " '" + f.name + "': ";
    if (!f.skipped.empty()) return line + "skipped, " + f.skipped;
    line += area_list(f.areas);
    // Also written when the count rose, though a rise alone does not make lost_anything true.
    if (f.nodes_after != f.nodes_before)
        line += "; nodes " + std::to_string(f.nodes_before) + " to " + std::to_string(f.nodes_after);
    if (!f.dropped_parts.empty()) {
        std::vector<double> parts = f.dropped_parts;  // the largest first
        std::sort(parts.begin(), parts.end(), std::greater<>());
        line += "; " + plural(parts.size(), "part", "parts") + " dropped (";
        // Parts of 30 and 10 in a feature of 200 read "15 %, 5 %"; a feature without a positive
        // area shows 0 % for each.
        for (std::size_t i = 0; i < parts.size(); ++i)
            line += (i ? ", " : "") + percent_words(f.area > 0 ? parts[i] / f.area : 0);
        line += " of its area)";
    }
    if (!f.filled_holes.empty()) {
        line += "; " + plural(f.filled_holes.size(), "hole", "holes") + " dropped (area ";
        for (std::size_t i = 0; i < f.filled_holes.size(); ++i)
            line += (i ? ", " : "") + number_words(f.filled_holes[i]);
        line += ")";
    }
    if (f.fit.changed || f.fit.cut) {
        // The flags cover all areas of the feature, but only the first stored name is shown,
        // turned back into UTF-8 like the rest of the line.
        line += std::string("; name ") + (f.fit.changed ? "folded" : "") + (f.fit.changed && f.fit.cut ? " and " : "") +
                (f.fit.cut ? "cut" : "") + " to '" +
                (f.stored_names.empty() ? "" : utf8_from_cp437(f.stored_names[0])) + "'";
    }
    if (f.unnamed) line += "; no name, stored as '" + unnamed_area_name(f.fid) + "'";
    if (f.nodes_snapped > 0) line += "; " + plural(f.nodes_snapped, "node", "nodes") + " snapped to neighbours";
    if (f.junctions_collapsed > 0)
        line += "; " + plural(f.junctions_collapsed, "border", "borders") + " with neighbours collapsed to a node";
    for (const std::string& field : f.rounded_fields)
        line += "; " + field + " rounded to " + std::to_string(most_digits) + " significant digits";
    if (const double lost = f.lost_share(); lost > 0) line += "; lost " + percent_words(lost) + " of its area";
    return line;
}

void write_report(std::ostream& out, const std::string& heading, const std::vector<feature_report>& features) {
    out << terminal_safe(heading) << '\n';
    for (const feature_report& f : features)
        if (const std::string line = report_line(f); !line.empty()) out << terminal_safe(line) << '\n';
}

std::string worst_losses(const std::vector<feature_report>& features, std::size_t most_named) {
    std::vector<const feature_report*> worst;
    // Skipped features stay out, since their share is always 1 and would push the partial losses
    // down the list.
    for (const feature_report& f : features)
        if (f.skipped.empty() && f.lost_share() > worst_loss_share) worst.push_back(&f);
    if (worst.empty()) return "";
    // Stable, so features with equal shares keep the layer's order.
    std::stable_sort(worst.begin(), worst.end(), [](const feature_report* a, const feature_report* b) {
        return a->lost_share() > b->lost_share();
    });
    std::string text = plural(worst.size(), "feature", "features") + " lost more than " +
                       percent_words(worst_loss_share) + " of " + (worst.size() == 1 ? "its" : "their") + " area: ";
    for (std::size_t i = 0; i < worst.size() && i < most_named; ++i)
        text += (i ? ", " : "") + (worst[i]->unnamed ? unnamed_area_name(worst[i]->fid) : worst[i]->name) + " (" +
                percent_words(worst[i]->lost_share()) + ")";
    // With 12 features and a limit of 10 the clause ends in " and 2 more".
    if (worst.size() > most_named) text += " and " + std::to_string(worst.size() - most_named) + " more";
    return text;
}

}  // namespace kestran::gis

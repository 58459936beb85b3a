/*
 * Lays out and draws the page around a map, then places the labels on it. begin_map_page works out
 * the rows of text and the frame, draws the title, frame, corner coordinates and scale bars, and
 * sets the viewport and window that later drawing relies on. label_outline turns an outline into
 * device units through that window, asks place_label for a box and records the result in the
 * map_page. finish_map_page writes the count from those records, so the three are called in that
 * order, with label_outline once for each outline.
 */
#include "graphics/map_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/cp437.h"
#include "graphics/drivers.h"
#include "graphics/plain_maths.h"

namespace kestran {

namespace {

constexpr int page_ink = 0;            // black: title, frame, corners, scale
constexpr int label_ink = 1;           // the areas' labels, as on the terminal
constexpr double margin_share = 0.05;  // of the page's shorter side
constexpr double bar_share = 0.25;     // the longest a scale bar is, of the frame's width

// The cast keeps codes 128 to 255 from turning negative where char is signed.
std::u32string unicode_of(std::string_view cp437) {
    std::u32string out;
    for (const char c : cp437) out += cp437_glyph(static_cast<unsigned char>(c));
    return out;
}

std::u32string ascii(std::string_view text) { return {text.begin(), text.end()}; }

// Each character takes the same advance, so the width follows from the count alone; right-aligned
// text is placed by it.
double text_width(const graphics_driver& driver, std::size_t characters, int height) {
    return static_cast<double>(characters) * driver.char_width(height);
}

// A length of 1, 2 or 5 times a power of ten, the longest not above `most`.
struct round_length {
    long long digit = 1;
    int exponent = 0;
    double value() const { return static_cast<double>(digit) * power_of_ten(exponent); }
    // Its digits without an exponent: "5000", "0.02".
    std::string text() const {
        // The digit is a single one, so the zeros follow from the exponent: 5 with exponent 3
        // gives "5000", 2 with exponent -2 gives "0." + "0" + "2".
        if (exponent >= 0) return std::to_string(digit) + std::string(static_cast<std::size_t>(exponent), '0');
        return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + std::to_string(digit);
    }
};

// For 0.037 the exponent is -2 and the power 0.01; 0.037 is at least 2 * 0.01 but below 5 * 0.01,
// so the length is 0.02. Zero, negative, infinite and NaN lengths give no bar.
std::optional<round_length> longest_round_length(double most) {
    if (!(most > 0) || !std::isfinite(most)) return std::nullopt;
    const int exponent = decimal_exponent(most);
    const double power = power_of_ten(exponent);
    const long long digit = most >= 5 * power ? 5 : most >= 2 * power ? 2 : 1;
    return round_length{digit, exponent};
}

// The unit of a bar in words, singular or plural.
std::string unit_words(const std::optional<crs_units>& units, bool plural) {
    // Without a CRS that could be read, the map's units have no name. Known units are found by a
    // part of the lowered name; a name that matches none is returned as it stands, with no plural
    // made.
    if (!units) return plural ? "map units" : "map unit";
    std::string name = units->unit_name;
    std::string lower;
    for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    if (has("degree")) return plural ? "degrees" : "degree";
    if (has("metre") || has("meter")) return plural ? "metres" : "metre";
    if (has("foot") || has("feet")) {
        const bool survey = has("us") || has("survey");
        return std::string(survey ? "US survey " : "") + (plural ? "feet" : "foot");
    }
    return name;
}

// A decimal with `places` decimals at most, as digits without an exponent.
std::string fixed_text(const decimal& value, int places) {
    // The value is scaled by 10^places and rounded to an integer, and the point is then put back
    // into its digits as text, so no exponent can appear.
    decimal scale(1);
    for (int i = 0; i < places; ++i) scale = scale * decimal(10);
    const long long scaled = (value * scale).to_rounded_integer();
    const bool negative = scaled < 0;
    std::string digits = std::to_string(negative ? -scaled : scaled);
    if (places > 0) {
        // Pads so that a digit stands before the point: 0.05 with 2 places is scaled to "5",
        // padded to "005" and becomes "0.05".
        if (digits.size() <= static_cast<std::size_t>(places))
            digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(places), ".");
        while (digits.back() == '0') digits.pop_back();
        // Zeros are stripped only after a point was put in, so 12.50 becomes "12.5" and 3.00
        // becomes "3", while a whole 100 asked for with no places keeps its zeros.
        if (digits.back() == '.') digits.pop_back();
    }
    return (negative && digits != "0" ? "-" : "") + digits;
}

// Decimals enough to tell apart points a thousandth of `extent` apart.
int places_for(double extent) {
    // An extent of 5000 needs no decimals, since a thousandth is 5; one of 50 needs two, since a
    // thousandth is 0.05. The result is held between 0 and 8.
    if (!(extent > 0)) return 0;
    // ceil(-log10(extent / 1000)), which is minus the exponent of the
    // largest power of ten not above a thousandth of the extent.
    return std::clamp(-decimal_exponent(extent / 1000), 0, 8);
}

void page_line(graphics_driver& driver, double x0, double y0, double x1, double y1) {
    driver.line(x0, y0, x1, y1, page_ink);
}

// A scale bar on the row whose text stands at `y`: "0", the bar of `length`
// device units with a tick at each end and in the middle, then `words`.
void scale_bar(graphics_driver& driver, double x, double y, int height, double length, std::u32string_view words) {
    const double advance = driver.char_width(height);
    // The bar starts one character's width after the "0", so x is moved before anything else is
    // placed.
    x += draw_page_text(driver, x, y, U"0", page_ink, height) + advance;
    // The bar runs at 0.4 of the text height with ticks 0.3 up and down: for text 10 high, the
    // line is at 4 and the ticks reach from 1 to 7 above y.
    const double middle = y + height * 0.4;
    const double tick = height * 0.3;
    page_line(driver, x, middle, x + length, middle);
    for (const double at : {x, x + length / 2, x + length}) page_line(driver, at, middle - tick, at, middle + tick);
    draw_page_text(driver, x + length + advance, y, words, page_ink, height);
}

}  // namespace

std::string database_title_name(std::string_view database_name) {
    // A colon in second place marks a drive letter. It goes first, then the dots and blanks at the
    // end; a name made only of those comes out empty.
    if (database_name.size() >= 2 && database_name[1] == ':') database_name.remove_prefix(2);
    while (!database_name.empty() && (database_name.back() == '.' || database_name.back() == ' '))
        database_name.remove_suffix(1);
    return std::string(database_name);
}

std::u32string page_title(std::string_view database_name, std::string_view what) {
    return unicode_of(database_title_name(database_name)) + U" \u2014 " + unicode_of(what);
}

// A space draws no glyph but still takes its advance, so the width returned counts spaces too,
// also those at the end.
double draw_page_text(graphics_driver& driver, double x, double y, std::u32string_view text, int colour, int height) {
    const double advance = driver.char_width(height);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != U' ') driver.glyph(x + static_cast<double>(i) * advance, y, text[i], colour, height);
    return static_cast<double>(text.size()) * advance;
}

namespace {

// The world rectangle: what is drawn with room round it (three hundredths
// of its larger side each way), widened on one axis to the frame's
// proportions, centred.
struct world_box {
    decimal x0, x1, y0, y1;
    decimal width;     // x1 - x0
    decimal centre_y;  // where the metres of a geographic CRS are measured
};

// The cast drops any fraction, so callers pass lengths that are already whole device units.
decimal whole_units(double v) { return decimal::from_integer(static_cast<long long>(v)); }

world_box world_of(const page_subject& subject, const page_box& f) {
    decimal w = subject.x_max - subject.x_min;
    decimal h = subject.y_max - subject.y_min;
    // The room comes from the larger side, so a subject of no height still gets some: 100 by 0
    // becomes 106 by 6.
    const decimal pad = (w > h ? w : h) * decimal::parse("0.03");
    w += pad * decimal(2);
    h += pad * decimal(2);
    const decimal frame_w = whole_units(f.right - f.left);
    const decimal frame_h = whole_units(f.top - f.bottom);
    // Compares the proportions by cross-multiplying. In a frame of 400 by 300, a padded subject of
    // 106 by 106 gives 31800 against 42400, so the width grows to 106 * 400 / 300, about 141.3. A
    // side is only ever widened, so the subject stays whole.
    if (w * frame_h >= h * frame_w) {
        h = w * frame_h / frame_w;
    } else {
        w = h * frame_w / frame_h;
    }
    const decimal two(2);
    const decimal cx = (subject.x_min + subject.x_max) / two;
    const decimal cy = (subject.y_min + subject.y_max) / two;
    return {cx - w / two, cx + w / two, cy - h / two, cy + h / two, w, cy};
}

// The scale bars under the frame, from `row_y` down a row each: the map's
// own units unless they are metres, and metres where the CRS says.
void draw_scale_bars(graphics_driver& driver, const page_subject& subject, const page_box& f, const world_box& world,
                     double row_y, double row_step, int small) {
    const std::optional<crs_units>& units = subject.crs.units;
    // The same condition decides in begin_map_page how many rows are kept free for the bars; the
    // two must change together.
    const bool in_metres = units && !units->geographic && units->unit_factor == 1;
    // Device units per world unit, the same on both axes.
    const double per_unit = (f.right - f.left) / world.width.to_double();
    const double longest = (f.right - f.left) * bar_share;
    if (!in_metres) {
        // The limit is turned into world units, rounded down to a round length and turned back for
        // drawing. With 200 device units at most and 0.08 to a map unit, the limit is 2500, the
        // bar reads 2000 and is 160 long.
        if (const std::optional<round_length> bar = longest_round_length(longest / per_unit)) {
            // Singular only for exactly 1; 10 and 0.1 take the plural.
            std::string words = bar->text() + " " + unit_words(units, bar->digit != 1 || bar->exponent != 0);
            if (subject.crs.present && !units) words += " (" + subject.crs_file + " not read)";
            scale_bar(driver, f.left, row_y, small, bar->value() * per_unit, ascii(words));
        }
        // The row is given up even when no bar was drawn, so the metre bar keeps its own row.
        row_y -= row_step;
    }
    if (!units) return;
    // In a geographic CRS the metres in a unit depend on the latitude, so they are taken at the
    // middle of the map, and the bar's text names that latitude.
    const double centre_y = world.centre_y.to_double();
    const std::optional<double> metres = units->metres_per_unit(centre_y);
    if (!metres) return;
    const double per_metre = per_unit / *metres;
    const std::optional<round_length> bar = longest_round_length(longest / per_metre);
    if (!bar) return;
    // Only the text changes to kilometres: 5000 m has digit 5 and exponent 3, shown with exponent
    // 0 as "5 km". The drawn length still comes from the bar in metres.
    const bool km = bar->value() >= 1000;
    const round_length shown = km ? round_length{bar->digit, bar->exponent - 3} : *bar;
    std::u32string words = ascii(shown.text() + (km ? " km" : " m"));
    if (units->geographic) {
        char latitude[32];
        // The centre times unit_factor is taken as radians and turned into degrees. The sign is
        // shown as N or S, the equator as N.
        const double degrees = centre_y * units->unit_factor * 180 / 3.14159265358979323846;
        std::snprintf(latitude, sizeof latitude, " at %.1f", std::abs(degrees));
        words += ascii(latitude) + U"\u00b0" + (degrees < 0 ? U" S" : U" N");
    }
    scale_bar(driver, f.left, row_y, small, bar->value() * per_metre, words);
}

}  // namespace

map_page begin_map_page(graphics_state& gs, const page_subject& subject) {
    graphics_driver& driver = *gs.driver;
    const double width = driver.width();
    const double height = driver.height();
    const int small = driver.smallest_char_height();
    const int large = driver.pick_char_height(2 * small);
    // Rounded so that the margin, and the frame edges built from it, fall on whole device units.
    const double margin = round_of(std::min(width, height) * margin_share);
    const double gap = std::max(2, small / 3);

    // The units of the bars: the map's own, and metres where the CRS says.
    const std::optional<crs_units>& units = subject.crs.units;
    const bool in_metres = units && !units->geographic && units->unit_factor == 1;
    // Two rows when there are units other than metres: the map's own above, metres below.
    // Otherwise one row is enough.
    const int bar_rows = units && !in_metres ? 2 : 1;
    const double row_step = small * 1.6;

    map_page page;
    page.label_height = small;
    // The rows are stacked from both ends of the page and the frame takes what is left. On a page
    // of 800 by 600 with small text 10, large text 20, margin 30, gap 3 and two bar rows, the
    // title stands at 550 and the upper corner texts at 535, so the frame's top is 532; the bars
    // end at 56, the lower corner texts stand at 62 and the frame's bottom is 75.
    const double title_y = height - margin - large;
    const double top_corner_y = title_y - small / 2.0 - small;
    const double bars_top = margin + small + (bar_rows - 1) * row_step;
    const double bottom_corner_y = bars_top + small * 0.6;
    // Whole device units, so that the viewport's fractions are exact.
    page.frame = {margin, round_of(bottom_corner_y + small + gap), width - margin, round_of(top_corner_y - gap)};
    // The count of labels shares the lowest bar row and ends at the right margin, while the bars
    // start at the left.
    page.note_at = {width - margin, margin};
    const page_box& f = page.frame;

    // The title, cut to the frame's width.
    std::u32string title = subject.title;
    // Whole characters that fit. A longer title keeps one fewer than that, and the ellipsis takes
    // the last place.
    const auto room = static_cast<std::size_t>((f.right - f.left) / driver.char_width(large));
    if (title.size() > room) title = title.substr(0, room > 0 ? room - 1 : 0) + U"\u2026";
    draw_page_text(driver, f.left, title_y, title, page_ink, large);

    const world_box world = world_of(subject, f);
    const decimal page_w = whole_units(width);
    const decimal page_h = whole_units(height);
    // The viewport is given as fractions of the page. It and the window stay set on return,
    // because label_outline converts its nodes through them.
    set_viewport(gs, whole_units(f.left) / page_w, whole_units(f.right) / page_w, whole_units(f.bottom) / page_h,
                 whole_units(f.top) / page_h);
    // Comes before the frame and the bars: a subject of no extent gives a world of no width, which
    // must be refused here, before draw_scale_bars divides by it.
    set_window(gs, world.x0, world.x1, world.y0, world.y1);

    // The frame and its corners.
    page_line(driver, f.left, f.bottom, f.right, f.bottom);
    page_line(driver, f.right, f.bottom, f.right, f.top);
    page_line(driver, f.right, f.top, f.left, f.top);
    page_line(driver, f.left, f.top, f.left, f.bottom);
    // One number of decimals, taken from the width of the world, serves both axes.
    const int places = places_for(world.width.to_double());
    const auto corner = [&](const decimal& x, const decimal& y) {
        return ascii(fixed_text(x, places) + ", " + fixed_text(y, places));
    };
    // Upper left, upper right, lower left, lower right. corner_y follows the same order, and the
    // even entries are set to the frame's left edge, the odd ones to end at its right.
    const std::u32string corners[4] = {corner(world.x0, world.y1), corner(world.x1, world.y1),
                                       corner(world.x0, world.y0), corner(world.x1, world.y0)};
    const double corner_y[4] = {f.top + gap, f.top + gap, f.bottom - gap - small, f.bottom - gap - small};
    for (int i = 0; i < 4; ++i) {
        const double x = i % 2 == 0 ? f.left : f.right - text_width(driver, corners[i].size(), small);
        draw_page_text(driver, x, corner_y[i], corners[i], page_ink, small);
    }

    // Starts at the uppermost bar row; stepping down from there puts the last row on the margin.
    draw_scale_bars(driver, subject, f, world, margin + (bar_rows - 1) * row_step, row_step, small);
    return page;
}

void label_outline(graphics_state& gs, map_page& page, std::span<const decimal> xs, std::span<const decimal> ys,
                   int last_index, std::string_view label) {
    // An outline without a label is not counted, neither as drawn nor as left out.
    if (label.empty()) return;
    std::vector<page_point> ring;
    // A last_index below zero gives no nodes; the empty ring then finds no place and the label
    // counts as left out.
    const auto last = static_cast<std::size_t>(std::max(last_index, -1) + 1);
    for (std::size_t i = 0; i < last && i < xs.size() && i < ys.size(); ++i) {
        const device_xy p = device_position(gs, xs[i], ys[i]);
        ring.push_back({p.x, p.y});
    }
    graphics_driver& driver = *gs.driver;
    // Counted in bytes, since a code page 437 character is one byte.
    const double w = text_width(driver, label.size(), page.label_height);
    // Keeps one device unit clear all round and searches in steps of a fifth of the text height: 2
    // units for text 10 high.
    const std::optional<page_box> place =
        place_label(ring, w, page.label_height, page.frame, page.labels, 1.0, page.label_height / 5.0);
    if (!place) {
        ++page.labels_left_out;
        return;
    }
    // Recorded so that later labels keep clear of it; the order of the calls therefore decides
    // which label gets a contested place.
    page.labels.push_back(*place);
    ++page.labels_drawn;
    draw_page_text(driver, place->left, place->bottom, unicode_of(label), label_ink, page.label_height);
}

void finish_map_page(graphics_state& gs, const map_page& page) {
    graphics_driver& driver = *gs.driver;
    const int total = page.labels_drawn + page.labels_left_out;
    if (total == 0) return;
    // Gives "its label drawn" for one of one, "all 3 labels drawn" for three of three, and "5
    // labels drawn, 1 left out: no free place inside its outline" when one of six found no place.
    const std::string note = page.labels_left_out == 0
                                 ? (total == 1 ? "its label drawn" : "all " + std::to_string(total) + " labels drawn")
                                 : std::to_string(page.labels_drawn) + " labels drawn, " +
                                       std::to_string(page.labels_left_out) + " left out: no free place inside " +
                                       (page.labels_left_out == 1 ? "its outline" : "their outlines");
    // note_at is the right end of the text, so its start is found by taking off the width.
    const double x = page.note_at.x - text_width(driver, note.size(), page.label_height);
    draw_page_text(driver, x, page.note_at.y, ascii(note), page_ink, page.label_height);
}

}  // namespace kestran

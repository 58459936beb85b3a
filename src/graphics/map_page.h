// The page of a file drawing (SVG, PNG, PDF), laid out as a map is printed:
// within margins on every side, a title naming the database and what is
// drawn at the top; under it the map's frame, as large as the page leaves
// it, holding the map at one scale on both axes, centred on what is drawn;
// the world coordinates of the frame's corners beside them; below the frame
// a scale bar in map units and, where the database keeps a CRS in NAME.PRJ,
// one in metres or kilometres; and the count of labels left out.
//
// Labels are placed inside their outlines, never over one another (see
// label_place.h). The terminal's drawings keep their own layout.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "graphics/crs_units.h"
#include "graphics/device.h"
#include "graphics/label_place.h"

namespace kestran {

// The name of the database as a title gives it: "C:VALLEY." is "VALLEY".
std::string database_title_name(std::string_view database_name);

// "NAME — what", in Unicode: the database's name, a dash and what the page
// shows (code page 437).
std::u32string page_title(std::string_view database_name, std::string_view what);

// The world rectangle a page shows and what it knows of its CRS.
struct page_subject {
    std::u32string title;
    decimal x_min, x_max, y_min, y_max;  // what the map must hold
    database_crs_file crs;
    std::string crs_file;  // NAME.PRJ as the page names it when it cannot be read
};

// A page being drawn: its frame in device units and the labels placed.
struct map_page {
    page_box frame;
    int label_height = 0;
    page_point note_at;  // the right end of the row of the labels' count
    std::vector<page_box> labels;
    int labels_drawn = 0;
    int labels_left_out = 0;
};

// Draws the page's title, frame, corners and scale bars on the open device,
// and leaves the viewport on the frame and the window on the world
// rectangle it shows, so that what follows is drawn on the map. A subject
// of no width and no height is refused as set_window refuses it ("GE").
map_page begin_map_page(graphics_state& gs, const page_subject& subject);

// The label of an outline (nodes 0 to last_index in the current window),
// placed and drawn in colour 1 at the smallest text, or counted as left out.
void label_outline(graphics_state& gs, map_page& page, std::span<const decimal> xs, std::span<const decimal> ys,
                   int last_index, std::string_view label);

// The count of labels drawn and left out, when the page counts labels.
void finish_map_page(graphics_state& gs, const map_page& page);

// Text of the page in Unicode, `height` units high, its lower left corner
// at (x, y), in colour `colour`; returns the width it took.
double draw_page_text(graphics_driver& driver, double x, double y, std::u32string_view text, int colour, int height);

}  // namespace kestran

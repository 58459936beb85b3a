// The graphics device layer over one driver at a time. World coordinates are
// decimals; the mapping onto device units is done in double, which is only
// ever drawn, never stored, shown or compared as a value of the system.
#include "graphics/device.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "console/output.h"
#include "core/cp437.h"
#include "core/error.h"
#include "db/record_file.h"
#include "graphics/device_selection.h"
#include "graphics/drivers.h"

namespace kestran {

namespace {

constexpr std::uint16_t at_no_layer = 0x0501;
constexpr std::uint16_t at_not_open = 0x0502;
constexpr std::uint16_t at_viewport_range = 0x0503;
constexpr std::uint16_t at_viewport_thin = 0x0504;
constexpr std::uint16_t at_window_thin = 0x0505;

constexpr int highest_polyline_index = 71;

// The thinnest window or viewport side the layer accepts.
decimal thinnest() { return decimal::parse("0.00001"); }

graphics_driver& open_driver(const graphics_state& gs) {
    if (gs.driver == nullptr) fail(codes::graphics_error, at_not_open);
    return *gs.driver;
}

// Device units of a world point under the current window and viewport.
struct device_point {
    double x;
    double y;
};

device_point to_device(const graphics_state& gs, const decimal& x, const decimal& y) {
    const double w = gs.driver->width();
    const double h = gs.driver->height();
    const double vx0 = gs.viewport_x_left.to_double();
    const double vx1 = gs.viewport_x_right.to_double();
    const double vy0 = gs.viewport_y_bottom.to_double();
    const double vy1 = gs.viewport_y_top.to_double();
    const double wx0 = gs.window_x_left.to_double();
    const double wx1 = gs.window_x_right.to_double();
    const double wy0 = gs.window_y_bottom.to_double();
    const double wy1 = gs.window_y_top.to_double();
    const double fx = (x.to_double() - wx0) / (wx1 - wx0);
    const double fy = (y.to_double() - wy0) / (wy1 - wy0);
    return {(vx0 + fx * (vx1 - vx0)) * w, (vy0 + fy * (vy1 - vy0)) * h};
}

struct device_box {
    double left, right, bottom, top;
};

device_box viewport_box(const graphics_state& gs) {
    const double w = gs.driver->width();
    const double h = gs.driver->height();
    return {gs.viewport_x_left.to_double() * w, gs.viewport_x_right.to_double() * w,
            gs.viewport_y_bottom.to_double() * h, gs.viewport_y_top.to_double() * h};
}

// Liang-Barsky: cuts the segment to the box; false when nothing is left.
bool clip_segment(const device_box& box, double& x0, double& y0, double& x1, double& y1) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - box.left, box.right - x0, y0 - box.bottom, box.top - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    const double nx0 = x0 + t0 * dx;
    const double ny0 = y0 + t0 * dy;
    const double nx1 = x0 + t1 * dx;
    const double ny1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
    return true;
}

void draw_segment(graphics_state& gs, double x0, double y0, double x1, double y1) {
    if (!clip_segment(viewport_box(gs), x0, y0, x1, y1)) return;
    gs.driver->line(x0, y0, x1, y1, gs.colour);
}

// Device units per world unit on the y axis, as decimals:
// (viewport height * surface height) / window height, the window's height
// taken by its size so that a window running downwards gives text a height.
decimal y_scale(const graphics_state& gs) {
    return (gs.viewport_y_top - gs.viewport_y_bottom) * decimal(gs.driver->height()) /
           (gs.window_y_top - gs.window_y_bottom).abs();
}

bool inside_unit(const decimal& v) { return v >= decimal(0) && v <= decimal(1); }

// Makes `driver` the open device with the unit window and viewport.
void start_device(graphics_state& gs, console& con, graphics_driver* driver, int device_number) {
    gs.driver = driver;
    gs.shown_on = &con;
    gs.open_number = device_number;
    gs.window_x_left = 0;
    gs.window_x_right = 1;
    gs.window_y_bottom = 0;
    gs.window_y_top = 1;
    gs.viewport_x_left = 0;
    gs.viewport_x_right = 1;
    gs.viewport_y_bottom = 0;
    gs.viewport_y_top = 1;
    gs.colour = 1;
    gs.char_height = gs.driver->smallest_char_height();
    gs.pen_down = false;
    gs.pen_x = 0;
    gs.pen_y = 0;
}

}  // namespace

void open_device_with(graphics_state& gs, console& con, std::unique_ptr<graphics_driver> driver, int device_number) {
    if (!driver) fail(codes::no_graphics_layer, at_no_layer);
    if (gs.driver != nullptr) close_device(gs);
    gs.owned_driver = std::move(driver);
    start_device(gs, con, gs.owned_driver.get(), device_number);
}

void open_device(graphics_state& gs, console& con, record_files& files, int device_number) {
    if (!gs.layer_present) fail(codes::no_graphics_layer, at_no_layer);
    if (gs.fixed_driver != nullptr) {
        if (gs.driver != nullptr) close_device(gs);
        start_device(gs, con, gs.fixed_driver, device_number);
        return;
    }
    if (gs.driver != nullptr) close_device(gs);
    const driver_choice choice = find_device_driver(files, device_number);
    std::unique_ptr<graphics_driver> driver;
    if (choice.kind == driver_kind::screen) {
        if (con.backend == nullptr) fail(codes::no_graphics_layer, at_no_layer);
        driver = make_screen_driver(con);
    } else {
        driver = make_file_driver(choice.kind, choice.pattern, files.drives.current);
    }
    open_device_with(gs, con, std::move(driver), device_number);
}

void close_device(graphics_state& gs) {
    graphics_driver& driver = open_driver(gs);
    console* con = gs.shown_on;
    // The device counts as released whatever the driver reports, so that a
    // failed file write never leaves a device open.
    std::unique_ptr<graphics_driver> owned = std::move(gs.owned_driver);
    gs.driver = nullptr;
    gs.shown_on = nullptr;
    gs.open_number = 0;
    gs.pen_down = false;
    const std::string written = driver.finish();
    if (!written.empty() && con != nullptr) print_line(*con, written + " WRITTEN");
}

bool device_open(const graphics_state& gs) { return gs.driver != nullptr; }

void clear_surface(graphics_state& gs) { open_driver(gs).clear(); }

void set_colour(graphics_state& gs, int colour_index) {
    open_driver(gs);
    gs.colour = colour_index;
}

void set_char_height(graphics_state& gs, const decimal& height) {
    graphics_driver& driver = open_driver(gs);
    if (height <= decimal(0)) {
        gs.char_height = driver.smallest_char_height();
        return;
    }
    const decimal requested = (height * y_scale(gs)).rounded();
    const long long units = std::clamp<long long>(requested.to_integer(), 1, driver.height());
    gs.char_height = std::max(driver.pick_char_height(static_cast<int>(units)), 1);
}

decimal ask_char_height(const graphics_state& gs) {
    open_driver(gs);
    return decimal(gs.char_height) / y_scale(gs);
}

aspect_ratio ask_aspect(const graphics_state& gs) {
    const graphics_driver& driver = open_driver(gs);
    const decimal w(driver.width());
    const decimal h(driver.height());
    if (w >= h) return {decimal(1), h / w};
    return {w / h, decimal(1)};
}

void set_viewport(graphics_state& gs, const decimal& x_left, const decimal& x_right, const decimal& y_bottom,
                  const decimal& y_top) {
    if (!inside_unit(x_left) || !inside_unit(x_right) || !inside_unit(y_bottom) || !inside_unit(y_top))
        fail(codes::graphics_error, at_viewport_range);
    if (x_right - x_left < thinnest() || y_top - y_bottom < thinnest()) fail(codes::graphics_error, at_viewport_thin);
    gs.viewport_x_left = x_left;
    gs.viewport_x_right = x_right;
    gs.viewport_y_bottom = y_bottom;
    gs.viewport_y_top = y_top;
}

void set_window(graphics_state& gs, const decimal& x_left, const decimal& x_right, const decimal& y_bottom,
                const decimal& y_top) {
    // A window may run either way on each axis (the map window of an empty
    // group selection runs from 999999 down to -9999999); only its size counts.
    if ((x_right - x_left).abs() < thinnest() || (y_top - y_bottom).abs() < thinnest())
        fail(codes::graphics_error, at_window_thin);
    gs.window_x_left = x_left;
    gs.window_x_right = x_right;
    gs.window_y_bottom = y_bottom;
    gs.window_y_top = y_top;
}

void graphics_driver::glyph(double x, double y, char32_t c, int colour, int char_height) {
    if (const std::optional<std::uint8_t> code = unicode_to_cp437(c)) character(x, y, *code, colour, char_height);
}

bool label_names_from_environment() {
    const char* value = std::getenv("KESTRAN_LABELS");
    if (value == nullptr) return false;
    std::string word(value);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "names";
}

namespace {

// Calls `draw` with the device position of each character of `text` that
// draw_text would draw at (x, y), in order.
template <typename Draw>
void for_each_text_cell(const graphics_state& gs, const decimal& x, const decimal& y, std::string_view text,
                        Draw draw) {
    const graphics_driver& driver = *gs.driver;
    const device_point start = to_device(gs, x, y);
    const device_box box = viewport_box(gs);
    const double advance = driver.char_width(gs.char_height);
    // A small allowance so that a character ending exactly on the viewport
    // edge is not lost to rounding in the mapping.
    const double slack = 1e-9 * std::max(driver.width(), driver.height());
    if (start.y < box.bottom - slack || start.y > box.top + slack) return;
    // A text that starts inside the viewport (a node number at the node on
    // its right edge) is drawn whole, as far as the surface reaches; one
    // that starts outside keeps only its characters inside the viewport.
    const bool anchored_inside = start.x >= box.left - slack && start.x <= box.right + slack;
    const double left_limit = anchored_inside ? 0 : box.left;
    const double right_limit = anchored_inside ? driver.width() : box.right;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const double left = start.x + static_cast<double>(i) * advance;
        if (left < left_limit - slack || left + advance > right_limit + slack) continue;
        draw(left, start.y, static_cast<unsigned char>(text[i]));
    }
}

}  // namespace

void draw_text(graphics_state& gs, const decimal& x, const decimal& y, std::string_view text) {
    graphics_driver& driver = open_driver(gs);
    for_each_text_cell(gs, x, y, text, [&](double left, double bottom, unsigned char code) {
        driver.character(left, bottom, code, gs.colour, gs.char_height);
    });
}

bool text_would_meet_text(const graphics_state& gs, const decimal& x, const decimal& y, std::string_view text) {
    const graphics_driver& driver = open_driver(gs);
    const double advance = driver.char_width(gs.char_height);
    bool meets = false;
    bool first = true;
    double last = 0;
    double bottom = 0;
    for_each_text_cell(gs, x, y, text, [&](double left, double at, unsigned char) {
        // The cell before the first character counts too, so that a text
        // never runs on from one that ends there.
        if (first && left - advance >= 0 && driver.text_at(left - advance, at)) meets = true;
        first = false;
        if (driver.text_at(left, at)) meets = true;
        last = left;
        bottom = at;
    });
    if (!first && last + 2 * advance <= driver.width() && driver.text_at(last + advance, bottom)) meets = true;
    return meets;
}

device_xy device_position(const graphics_state& gs, const decimal& x, const decimal& y) {
    open_driver(gs);
    const device_point p = to_device(gs, x, y);
    return {p.x, p.y};
}

void draw_polyline(graphics_state& gs, std::span<const decimal> xs, std::span<const decimal> ys, int last_index) {
    open_driver(gs);
    gs.pen_down = false;
    const long long available = static_cast<long long>(std::min(xs.size(), ys.size())) - 1;
    const auto last = std::min<long long>({last_index, highest_polyline_index, available});
    if (last < 0) return;
    device_point previous = to_device(gs, xs[0], ys[0]);
    for (long long i = 1; i <= last; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const device_point next = to_device(gs, xs[k], ys[k]);
        draw_segment(gs, previous.x, previous.y, next.x, next.y);
        previous = next;
    }
}

void plot_point(graphics_state& gs, const decimal& x, const decimal& y) {
    open_driver(gs);
    const device_point p = to_device(gs, x, y);
    if (gs.pen_down) draw_segment(gs, gs.pen_x, gs.pen_y, p.x, p.y);
    gs.pen_x = p.x;
    gs.pen_y = p.y;
    gs.pen_down = true;
}

void end_plot(graphics_state& gs) {
    open_driver(gs);
    gs.pen_down = false;
}

void pen_up(graphics_state& gs) { end_plot(gs); }

}  // namespace kestran

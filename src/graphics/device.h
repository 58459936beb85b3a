// Room graphics (src/graphics): devices, drivers and the displays; it uses
// core, console and db, and of the editor its plain data header only.
//
// The graphics device layer: numbered output devices with a world window
// mapped onto a viewport, clipping to that viewport, polylines, plotted points
// and text. One device is open at a time. The displays of the polygon editor
// draw through these operations only; which driver stands behind a device
// number (terminal, SVG, PNG, PDF) is chosen by the ASSIGN.SYS entry of that
// number when the device is opened.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "core/decimal.h"

namespace kestran {

struct record_files;

// What a driver does for the layer. Device units: origin at the bottom left
// of the surface, x to the right, y upwards, 0..width by 0..height. Lines
// arrive already clipped to the viewport; characters arrive one by one, each
// already known to lie on the surface.
class graphics_driver {
public:
    virtual ~graphics_driver() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int smallest_char_height() const = 0;
    // The text height the device uses for a request (device units, at least 1).
    virtual int pick_char_height(int requested) const = 0;
    // Advance from one character to the next for a text height.
    virtual int char_width(int char_height) const = 0;
    virtual void clear() = 0;
    virtual void line(double x0, double y0, double x1, double y1, int colour) = 0;
    // One code page 437 character with its lower left corner at (x, y).
    virtual void character(double x, double y, unsigned char code, int colour, int char_height) = 0;
    // One character of any script with its lower left corner at (x, y), for
    // the texts of a file drawing's page (a title, an area's name); a driver
    // without it draws the code page 437 character of the same glyph, where
    // the code page has one.
    virtual void glyph(double x, double y, char32_t c, int colour, int char_height);
    // Whether the character cell at (x, y) holds a character drawn since the
    // surface was last cleared, on a device whose text stands in cells (the
    // terminal); false on one whose text lies anywhere.
    virtual bool text_at(double x, double y) const {
        (void)x;
        (void)y;
        return false;
    }
    // Ends the drawing; returns the name of the file written, empty when the
    // device writes none.
    virtual std::string finish() = 0;
    // Whether the drawing goes to a file rather than onto the console.
    virtual bool writes_file() const { return false; }
};

struct aspect_ratio {
    decimal x_aspect;
    decimal y_aspect;
};

// Everything the layer holds, plus the device names of device selection.
struct graphics_state {
    // Whether a graphics layer is installed at all; without one open_device
    // fails with "NG".
    bool layer_present = true;
    // When set, every open_device draws with this driver (not owned) instead
    // of the one ASSIGN.SYS names: tests set it to a recording driver.
    graphics_driver* fixed_driver = nullptr;
    // The open device; null while none is open.
    graphics_driver* driver = nullptr;
    std::unique_ptr<graphics_driver> owned_driver;
    console* shown_on = nullptr;  // console that receives the "WRITTEN" line
    int open_number = 0;          // device number of the open device

    decimal window_x_left = 0, window_x_right = 1, window_y_bottom = 0, window_y_top = 1;
    decimal viewport_x_left = 0, viewport_x_right = 1, viewport_y_bottom = 0, viewport_y_top = 1;
    int colour = 1;
    int char_height = 1;          // device units
    bool pen_down = false;        // whether the next plot_point draws
    double pen_x = 0, pen_y = 0;  // device units

    // Device selection: the device in use by the editor and the descriptions
    // found in ASSIGN.SYS for the three settings devices.
    int active_device = 0;
    std::string primary_device_name;
    std::string secondary_device_name;
    std::string editor_device_name;
    // The other devices of ASSIGN.SYS, as the selection screen lists them
    // below the three: their number text ("03") and name, in list order.
    struct listed_device {
        std::string number;
        std::string name;
    };
    std::vector<listed_device> other_devices;

    // What labels an area on a file drawing: its number, or its name
    // (KESTRAN_LABELS=names). The terminal labels areas by number.
    bool label_names = false;
};

// Whether the environment asks for areas labelled by name on file drawings:
// KESTRAN_LABELS is "names" (any case).
bool label_names_from_environment();

// Opens device `device_number` with the driver its ASSIGN.SYS entry names
// (SCREEN when the number names no installed device or the list is absent);
// a file driver writes into the current directory of `files`.
// Window and viewport become the unit square, colour 1, smallest text, pen up.
// A device still open is closed first, so one device is open at a time.
void open_device(graphics_state& gs, console& con, record_files& files, int device_number);
// Opens a device on the given driver (the step open_device ends with).
void open_device_with(graphics_state& gs, console& con, std::unique_ptr<graphics_driver> driver, int device_number);
// Releases the device; a file driver writes its file and the console says so.
// Fails with "GE" when no device is open.
void close_device(graphics_state& gs);
bool device_open(const graphics_state& gs);

void clear_surface(graphics_state& gs);
void set_colour(graphics_state& gs, int colour_index);
// Height in world units; 0 (or less) asks for the smallest the device has.
void set_char_height(graphics_state& gs, const decimal& height);
decimal ask_char_height(const graphics_state& gs);
aspect_ratio ask_aspect(const graphics_state& gs);
// Window and viewport are settings of the layer: set while no device is open
// they are kept (the next open_device starts from the unit square again), so
// that closing the map device fails only at the close itself.
void set_viewport(graphics_state& gs, const decimal& x_left, const decimal& x_right, const decimal& y_bottom,
                  const decimal& y_top);
// Either axis of the window may run backwards (the drawing is then mirrored);
// a width or height whose size is below 0.00001 fails with "GE".
void set_window(graphics_state& gs, const decimal& x_left, const decimal& x_right, const decimal& y_bottom,
                const decimal& y_top);
// Text from (x, y), left-aligned. A text that starts inside the viewport is
// drawn whole where the surface can show it; of one that starts outside,
// only the characters inside the viewport are drawn.
void draw_text(graphics_state& gs, const decimal& x, const decimal& y, std::string_view text);
// One line through points 0..last_index; last_index above 71 counts as 71,
// below 0 draws nothing. The pen is up afterwards.
void draw_polyline(graphics_state& gs, std::span<const decimal> xs, std::span<const decimal> ys, int last_index);
// Whether draw_text of `text` at (x, y) would put a character into a cell
// that holds one already, or next to one on either end, so that the two
// would read as one text (see graphics_driver::text_at).
bool text_would_meet_text(const graphics_state& gs, const decimal& x, const decimal& y, std::string_view text);
// Where a world point lies on the open device under the current window and
// viewport, in device units.
struct device_xy {
    double x = 0;
    double y = 0;
};
device_xy device_position(const graphics_state& gs, const decimal& x, const decimal& y);
void plot_point(graphics_state& gs, const decimal& x, const decimal& y);
void end_plot(graphics_state& gs);
void pen_up(graphics_state& gs);

}  // namespace kestran

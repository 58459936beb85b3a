// The terminal driver: lines as Unicode braille dots, 2 dots wide and 4 high
// per character cell, text as characters in the cell of its starting point.
// It draws into the console's graphics overlay, which the backend shows in
// place of the text screen at the next key wait; the bottom row is left to the
// console line. Closing removes the overlay and the text screen shows again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/cp437.h"
#include "graphics/drivers.h"

namespace kestran {

namespace {

constexpr char32_t braille_base = U'\u2800';
constexpr std::uint8_t colour_1_attr = 0x0F;  // bright white on black
constexpr std::uint8_t colour_2_attr = 0x0E;  // yellow on black
constexpr int dots_across = 2;
constexpr int dots_down = 4;
// The largest grid the driver accepts from a backend, so a bad terminal size
// cannot ask for an unbounded drawing.
constexpr int most_rows = 500;
constexpr int most_columns = 1000;

// Braille dot bits by (column in cell, row in cell from the top).
constexpr std::uint8_t dot_bit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

std::uint8_t colour_attr(int colour) { return colour == 2 ? colour_2_attr : colour_1_attr; }

class screen_driver : public graphics_driver {
public:
    explicit screen_driver(console& con) : con_(con) {
        rows_ = std::clamp(con.backend->overlay_rows(), 2, most_rows);
        columns_ = std::clamp(con.backend->overlay_columns(), 1, most_columns);
        overlay grid;
        grid.rows = rows_;
        grid.columns = columns_;
        grid.cells.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), overlay_cell{});
        grid.console_line_at_bottom = true;
        con.graphics = std::move(grid);
        dots_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), 0);
        text_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), false);
    }

    // The bottom row shows the console line, so the drawing has one row less.
    int width() const override { return columns_ * dots_across; }
    int height() const override { return (rows_ - 1) * dots_down; }
    int smallest_char_height() const override { return dots_down; }
    int pick_char_height(int) const override { return dots_down; }
    int char_width(int) const override { return dots_across; }

    void clear() override {
        overlay* g = grid();
        if (g == nullptr) return;
        std::fill(g->cells.begin(), g->cells.end(), overlay_cell{});
        std::fill(dots_.begin(), dots_.end(), std::uint8_t{0});
        std::fill(text_.begin(), text_.end(), false);
    }

    void line(double x0, double y0, double x1, double y1, int colour) override {
        // Bresenham between the dots nearest the two end points.
        int dx0 = line_dot(x0, width()), dy0 = line_dot(y0, height());
        const int dx1 = line_dot(x1, width()), dy1 = line_dot(y1, height());
        const int sx = dx0 < dx1 ? 1 : -1;
        const int sy = dy0 < dy1 ? 1 : -1;
        const int ax = std::abs(dx1 - dx0);
        const int ay = -std::abs(dy1 - dy0);
        int err = ax + ay;
        for (;;) {
            set_dot(dx0, dy0, colour);
            if (dx0 == dx1 && dy0 == dy1) break;
            const int e2 = 2 * err;
            if (e2 >= ay) {
                err += ay;
                dx0 += sx;
            }
            if (e2 <= ax) {
                err += ax;
                dy0 += sy;
            }
        }
    }

    void character(double x, double y, unsigned char code, int colour, int) override {
        overlay* g = grid();
        if (g == nullptr) return;
        const std::size_t k = text_cell(x, y);
        g->cells[k] = overlay_cell{cp437_glyph(code), colour_attr(colour)};
        text_[k] = true;
    }

    bool text_at(double x, double y) const override { return text_[text_cell(x, y)]; }

    std::string finish() override {
        con_.graphics.reset();
        con_.screen.changed = true;
        return {};
    }

private:
    // Lines map the surface 0..n onto the dot centres 0..n-1, so that an end
    // point on the viewport's right or top edge lands on the last dot inside
    // it, as one on the left or bottom edge lands on the first.
    // The nearest whole number, halves away from zero, of a value within
    // the dots (rounding by the cast and the exact fraction, without the
    // maths library).
    static int line_dot(double v, int n) {
        const double x = within(v * (n - 1) / n, -1.0, n);
        auto whole = static_cast<int>(x);
        const double fraction = x - whole;
        if (fraction >= 0.5) ++whole;
        else if (fraction <= -0.5) --whole;
        return std::clamp(whole, 0, n - 1);
    }

    // Text stands in the cell that holds its starting point.
    static int cell_dot(double v, int n) { return static_cast<int>(within(v, 0.0, n - 1)); }

    // A value held between two bounds; one that is no number takes the lower.
    static double within(double v, double low, double high) {
        if (!(v >= low)) return low;
        return v > high ? high : v;
    }

    // The cell of a character whose lower left corner is at (x, y).
    std::size_t text_cell(double x, double y) const {
        const int column = cell_dot(x, width()) / dots_across;
        const int row = (height() - 1 - cell_dot(y, height())) / dots_down;
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    }

    // The overlay this driver made, while the console still holds it as made.
    overlay* grid() {
        if (!con_.graphics || con_.graphics->rows != rows_ || con_.graphics->columns != columns_ ||
            con_.graphics->cells.size() != dots_.size())
            return nullptr;
        return &*con_.graphics;
    }

    // Dot (x, y) in dots from the bottom left.
    void set_dot(int x, int y, int colour) {
        overlay* g = grid();
        if (g == nullptr) return;
        const int from_top = height() - 1 - y;
        const int row = from_top / dots_down;
        const int column = x / dots_across;
        const auto k =
            static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
        dots_[k] = static_cast<std::uint8_t>(dots_[k] | dot_bit[x % dots_across][from_top % dots_down]);
        if (text_[k]) return;  // a character keeps its cell
        g->cells[k] = overlay_cell{braille_base + dots_[k], colour_attr(colour)};
    }

    console& con_;
    int rows_ = 0;
    int columns_ = 0;
    std::vector<std::uint8_t> dots_;
    std::vector<bool> text_;
};

}  // namespace

char32_t cp437_glyph(unsigned char code) { return code == 0 ? U' ' : cp437_to_unicode(code); }

std::unique_ptr<graphics_driver> make_screen_driver(console& con) { return std::make_unique<screen_driver>(con); }

}  // namespace kestran

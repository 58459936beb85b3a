// The graphics driver for tests.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/cp437.h"
#include "graphics/device.h"
#include "graphics/drivers.h"

namespace kestran {

// Keeps every call in device units, for tests of the layer and its callers.
class recording_driver : public graphics_driver {
public:
    struct call {
        enum class kind { clear, line, character, finish };
        kind what = kind::line;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // a character uses x0, y0
        int colour = 0;
        unsigned char code = 0;  // a glyph that code page 437 lacks: '?'
        int char_height = 0;
        char32_t glyph = 0;  // the character as Unicode
    };

    recording_driver(int width, int height, int smallest_char_height = 10)
        : width_(width), height_(height), smallest_(smallest_char_height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    int smallest_char_height() const override { return smallest_; }
    int pick_char_height(int requested) const override { return requested < smallest_ ? smallest_ : requested; }
    int char_width(int char_height) const override { return (char_height + 1) / 2; }
    void clear() override { calls.push_back({call::kind::clear}); }
    void line(double x0, double y0, double x1, double y1, int colour) override {
        calls.push_back({call::kind::line, x0, y0, x1, y1, colour});
    }
    void character(double x, double y, unsigned char code, int colour, int char_height) override {
        calls.push_back({call::kind::character, x, y, 0, 0, colour, code, char_height, cp437_glyph(code)});
    }
    void glyph(double x, double y, char32_t c, int colour, int char_height) override {
        const unsigned char code = unicode_to_cp437(c).value_or('?');
        calls.push_back({call::kind::character, x, y, 0, 0, colour, code, char_height, c});
    }
    std::string finish() override {
        calls.push_back({call::kind::finish});
        return file_name;
    }
    // A driver that names a file written draws on a file.
    bool writes_file() const override { return !file_name.empty(); }

    std::vector<call> calls;
    std::string file_name;  // what finish reports as written

private:
    int width_;
    int height_;
    int smallest_;
};

// A recording driver of the size, text heights and character advance of a
// file device, that draws on a file.
class file_recording_driver : public recording_driver {
public:
    explicit file_recording_driver(driver_kind kind)
        : recording_driver(file_surface_of(kind).width, file_surface_of(kind).height,
                           file_surface_of(kind).smallest_char_height) {
        file_name = "PLOT0001.SVG";
    }
    int char_width(int char_height) const override { return file_char_width(char_height); }
};

// A real driver (the terminal's) whose calls are recorded on their way to
// it; at the finish the console's overlay is kept as the drawing left it.
class recording_proxy : public recording_driver {
public:
    recording_proxy(std::unique_ptr<graphics_driver> real, console& con)
        : recording_driver(real->width(), real->height(), real->smallest_char_height()),
          real_(std::move(real)),
          con_(con) {}
    int pick_char_height(int requested) const override { return real_->pick_char_height(requested); }
    int char_width(int char_height) const override { return real_->char_width(char_height); }
    void clear() override {
        recording_driver::clear();
        real_->clear();
    }
    void line(double x0, double y0, double x1, double y1, int colour) override {
        recording_driver::line(x0, y0, x1, y1, colour);
        real_->line(x0, y0, x1, y1, colour);
    }
    void character(double x, double y, unsigned char code, int colour, int char_height) override {
        recording_driver::character(x, y, code, colour, char_height);
        real_->character(x, y, code, colour, char_height);
    }
    bool text_at(double x, double y) const override { return real_->text_at(x, y); }
    std::string finish() override {
        if (con_.graphics) left = *con_.graphics;
        recording_driver::finish();
        return real_->finish();
    }
    overlay left;  // the overlay at the finish

private:
    std::unique_ptr<graphics_driver> real_;
    console& con_;
};

// The calls of a drawing as readable lines for golden files: a run of
// characters of one height and colour along one baseline as one "text"
// line (blanks where the run skips a cell), lines as "line" with their end
// points. With `outlines_counted`, lines of colour 2 (the areas' outlines)
// are not listed but counted, with the sum of their end points, on one line
// before the finish.
inline std::string calls_as_text(const std::vector<recording_driver::call>& calls, const graphics_driver& driver,
                                 bool outlines_counted = false) {
    using kind = recording_driver::call::kind;
    std::string out;
    std::string run;
    const recording_driver::call* run_start = nullptr;
    double run_next = 0;
    long outline_count = 0;
    double outline_sum = 0;
    char line[200];
    const auto end_run = [&] {
        if (run_start == nullptr) return;
        std::snprintf(line, sizeof line, "text %.2f %.2f %d %d ", run_start->x0, run_start->y0, run_start->char_height,
                      run_start->colour);
        out += line;
        out += "'" + run + "'\n";
        run.clear();
        run_start = nullptr;
    };
    for (const recording_driver::call& c : calls) {
        if (c.what == kind::character) {
            const double advance = driver.char_width(c.char_height);
            const bool continues = run_start != nullptr && c.y0 == run_start->y0 && c.colour == run_start->colour &&
                                   c.char_height == run_start->char_height && c.x0 >= run_next - 1e-9 &&
                                   c.x0 <= run_next + 3 * advance + 1e-9;
            if (!continues) {
                end_run();
                run_start = &c;
            } else {
                for (double x = run_next; x < c.x0 - 1e-9; x += advance) run += ' ';
            }
            append_utf8(run, c.glyph);
            run_next = c.x0 + advance;
            continue;
        }
        end_run();
        if (c.what == kind::clear) out += "clear\n";
        if (c.what == kind::line) {
            if (outlines_counted && c.colour == 2) {
                ++outline_count;
                outline_sum += c.x0 + c.y0 + c.x1 + c.y1;
                continue;
            }
            std::snprintf(line, sizeof line, "line %.2f %.2f %.2f %.2f %d\n", c.x0, c.y0, c.x1, c.y1, c.colour);
            out += line;
        }
        if (c.what == kind::finish) {
            if (outlines_counted) {
                std::snprintf(line, sizeof line, "outlines %ld segments, end points adding up to %.1f\n", outline_count,
                              outline_sum);
                out += line;
            }
            out += "finish\n";
        }
    }
    end_run();
    return out;
}

}  // namespace kestran

// The graphics driver for tests.
#pragma once

#include <string>
#include <vector>

#include "graphics/device.h"

namespace kestran {

// Keeps every call in device units, for tests of the layer and its callers.
class recording_driver : public graphics_driver {
public:
    struct call {
        enum class kind { clear, line, character, finish };
        kind what = kind::line;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // a character uses x0, y0
        int colour = 0;
        unsigned char code = 0;
        int char_height = 0;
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
        calls.push_back({call::kind::character, x, y, 0, 0, colour, code, char_height});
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

}  // namespace kestran

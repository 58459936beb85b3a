// The file drivers: one SVG, PNG or PDF file per open and close, drawn with
// cairo on a white landscape surface. The file is created when the device is
// opened, under the first counter value whose name is still free (created
// exclusively, so two drawings never share a file), and written out when the
// device is closed.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/error.h"
#include "graphics/drivers.h"

namespace kestran {

namespace {

constexpr std::uint16_t at_bad_pattern = 0x0510;
constexpr std::uint16_t at_no_free_name = 0x0511;
constexpr std::uint16_t at_create = 0x0512;
constexpr std::uint16_t at_write = 0x0513;

constexpr std::string_view bad_file_name = "IF";
constexpr int most_counter_digits = 9;

struct rgb {
    double r, g, b;
};
constexpr rgb colour_1{0.0, 0.0, 0.8};  // blue
constexpr rgb colour_2{0.8, 0.0, 0.0};  // red

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Start and length of the one "#" run; fails "IF" when the pattern could
// leave its folder or does not hold exactly one counter.
std::pair<std::size_t, std::size_t> counter_run(std::string_view pattern) {
    if (pattern.empty() || pattern.find("..") != std::string_view::npos) fail(bad_file_name, at_bad_pattern);
    for (char c : pattern) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) fail(bad_file_name, at_bad_pattern);
    }
    const std::size_t start = pattern.find('#');
    if (start == std::string_view::npos) fail(bad_file_name, at_bad_pattern);
    std::size_t end = start;
    while (end < pattern.size() && pattern[end] == '#') ++end;
    if (pattern.find('#', end) != std::string_view::npos || end - start > most_counter_digits)
        fail(bad_file_name, at_bad_pattern);
    return {start, end - start};
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct surface_closer {
    void operator()(cairo_surface_t* surface) const {
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
};
struct context_closer {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

cairo_status_t write_to_file(void* closure, const unsigned char* data, unsigned int length) {
    auto* file = static_cast<std::FILE*>(closure);
    if (length > 0 && std::fwrite(data, 1, length, file) != length) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
}

class file_driver : public graphics_driver {
public:
    file_driver(driver_kind kind, std::string_view pattern, const std::filesystem::path& folder) : kind_(kind) {
        const std::string chosen = pattern.empty() ? std::string("PLOT####") + (kind == driver_kind::svg   ? ".SVG"
                                                                                : kind == driver_kind::png ? ".PNG"
                                                                                                           : ".PDF")
                                                   : std::string(pattern);
        const auto [start, digits] = counter_run(chosen);
        (void)start;
        long long limit = 1;
        for (std::size_t i = 0; i < digits; ++i) limit *= 10;
        for (long long n = 1; n < limit && !file_; ++n) {
            const std::string name = plot_file_name(chosen, n);
            const std::filesystem::path path = folder.empty() ? std::filesystem::path(name) : folder / name;
            file_.reset(std::fopen(path.c_str(), "wbx"));
            if (file_) {
                name_ = name;
                path_ = path;
            } else if (errno != EEXIST) {
                fail(codes::graphics_error, at_create);
            }
        }
        if (!file_) fail(codes::graphics_error, at_no_free_name);

        if (kind == driver_kind::pdf) {
            width_ = 842;
            height_ = 595;
            surface_.reset(cairo_pdf_surface_create_for_stream(write_to_file, file_.get(), width_, height_));
        } else if (kind == driver_kind::svg) {
            surface_.reset(cairo_svg_surface_create_for_stream(write_to_file, file_.get(), width_, height_));
            cairo_svg_surface_set_document_unit(surface_.get(), CAIRO_SVG_UNIT_PX);
        } else {
            surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_));
        }
        cr_.reset(cairo_create(surface_.get()));
        if (cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS) {
            abandon();
            fail(codes::graphics_error, at_create);
        }
        // A pixel picture gets a slightly wider pen so that its lines keep
        // their colour when they fall between two rows of pixels.
        cairo_set_line_width(cr_.get(), kind == driver_kind::png ? 1.5 : 1.0);
        cairo_set_line_cap(cr_.get(), CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr_.get(), CAIRO_LINE_JOIN_ROUND);
        cairo_select_font_face(cr_.get(), "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        paint_white();
    }

    file_driver(const file_driver&) = delete;
    file_driver& operator=(const file_driver&) = delete;
    ~file_driver() override {
        // Reached without finish only when a drawing was abandoned: the
        // half-made file is not left behind as if it were a drawing.
        if (file_) abandon();
    }

    int width() const override { return width_; }
    int height() const override { return height_; }
    int smallest_char_height() const override { return kind_ == driver_kind::pdf ? 8 : 10; }
    int pick_char_height(int requested) const override {
        return requested < smallest_char_height() ? smallest_char_height() : requested;
    }
    int char_width(int char_height) const override { return (char_height * 3 + 4) / 5; }

    void clear() override {
        end_path();
        paint_white();
    }

    void line(double x0, double y0, double x1, double y1, int colour) override {
        // Joined segments of one colour become one path.
        const bool continues = path_open_ && colour == path_colour_ && x0 == path_x_ && y0 == path_y_;
        if (!continues) {
            end_path();
            cairo_move_to(cr_.get(), x0, height_ - y0);
            path_open_ = true;
            path_colour_ = colour;
        }
        cairo_line_to(cr_.get(), x1, height_ - y1);
        path_x_ = x1;
        path_y_ = y1;
    }

    void character(double x, double y, unsigned char code, int colour, int char_height) override {
        end_path();
        set_rgb(colour);
        cairo_set_font_size(cr_.get(), char_height);
        // The baseline stands a fifth of the height above the cell's bottom,
        // leaving room for descenders inside the character's cell.
        cairo_move_to(cr_.get(), x, height_ - (y + char_height * 0.2));
        const std::string text = utf8(cp437_glyph(code));
        cairo_show_text(cr_.get(), text.c_str());
        cairo_new_path(cr_.get());
    }

    std::string finish() override {
        end_path();
        cairo_status_t status = cairo_status(cr_.get());
        cr_.reset();
        if (status == CAIRO_STATUS_SUCCESS && kind_ == driver_kind::png)
            status = cairo_surface_write_to_png_stream(surface_.get(), write_to_file, file_.get());
        cairo_surface_finish(surface_.get());
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_.get());
        surface_.reset();
        // A write refused along the way (a full disk, the file-size limit)
        // is not always passed on: cairo's PDF surface can finish without an
        // error after its stream failed, and once stdio has dropped the
        // buffer it could not write, fclose has nothing left to fail on. The
        // stream's error indicator keeps every refusal.
        const bool written = std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0;
        const bool closed = std::fclose(file_.release()) == 0;
        if (status != CAIRO_STATUS_SUCCESS || !written || !closed) {
            std::remove(path_.c_str());
            fail(codes::graphics_error, at_write);
        }
        return name_;
    }

private:
    // A drawing that will not be finished: everything let go, and the
    // half-made file is not left behind as if it were a drawing.
    void abandon() {
        cr_.reset();
        surface_.reset();
        file_.reset();
        std::remove(path_.c_str());
    }

    void paint_white() {
        cairo_set_source_rgb(cr_.get(), 1.0, 1.0, 1.0);
        cairo_paint(cr_.get());
    }

    void set_rgb(int colour) {
        const rgb& c = colour == 2 ? colour_2 : colour_1;
        cairo_set_source_rgb(cr_.get(), c.r, c.g, c.b);
    }

    void end_path() {
        if (!path_open_) return;
        set_rgb(path_colour_);
        cairo_stroke(cr_.get());
        path_open_ = false;
    }

    driver_kind kind_;
    int width_ = 800;
    int height_ = 600;
    // Let go in the reverse order: the context, the surface (which writes
    // its last bytes to the file), the file.
    std::unique_ptr<std::FILE, file_closer> file_;
    std::string name_;
    std::filesystem::path path_;
    std::unique_ptr<cairo_surface_t, surface_closer> surface_;
    std::unique_ptr<cairo_t, context_closer> cr_;
    bool path_open_ = false;
    int path_colour_ = 1;
    double path_x_ = 0;
    double path_y_ = 0;
};

}  // namespace

std::optional<driver_choice> parse_driver_item(std::string_view item) {
    item = trimmed(item);
    const std::size_t equals = item.find('=');
    const std::string word = upper(trimmed(item.substr(0, equals)));
    driver_choice choice;
    if (word == "SCREEN") return choice;
    if (word == "SVG") choice.kind = driver_kind::svg;
    else if (word == "PNG") choice.kind = driver_kind::png;
    else if (word == "PDF") choice.kind = driver_kind::pdf;
    else return std::nullopt;
    if (equals != std::string_view::npos) {
        choice.pattern = std::string(trimmed(item.substr(equals + 1)));
        if (!choice.pattern.empty()) counter_run(choice.pattern);
    }
    return choice;
}

std::string plot_file_name(std::string_view pattern, long long counter) {
    const auto [start, digits] = counter_run(pattern);
    std::string number = std::to_string(counter);
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    std::string out(pattern.substr(0, start));
    out += number;
    out += pattern.substr(start + digits);
    return out;
}

std::unique_ptr<graphics_driver> make_file_driver(driver_kind kind, std::string_view pattern,
                                                  const std::filesystem::path& folder) {
    return std::make_unique<file_driver>(kind, pattern, folder);
}

}  // namespace kestran

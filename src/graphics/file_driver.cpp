// The file drivers: one SVG, PNG or PDF file per open and close, drawn on a
// white landscape surface by the drawing module (see file_canvas.h), which is
// loaded with the first file device; when it cannot be, the device fails to
// open ("GE") and no file is made. The file is created when the device is
// opened, under the first counter value whose name is still free (created
// exclusively, so two drawings never share a file), and written out when the
// device is closed.
#include <dlfcn.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/cp437.h"
#include "core/error.h"
#include "core/program_folder.h"
#include "graphics/drivers.h"
#include "graphics/file_canvas.h"

namespace kestran {

namespace {

constexpr std::uint16_t at_bad_pattern = 0x0510;
constexpr std::uint16_t at_no_free_name = 0x0511;
constexpr std::uint16_t at_create = 0x0512;
constexpr std::uint16_t at_write = 0x0513;
constexpr std::uint16_t at_no_module = 0x0514;

constexpr std::string_view bad_file_name = codes::bad_file_name;
constexpr int most_counter_digits = 9;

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
    append_utf8(out, c);
    return out;
}

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The entry point of the drawing module, loaded once for the process: from
// the folder of the running binary (the build tree), then from where an
// installation puts it relative to that folder. Null while it cannot be
// loaded; the next file device tries again.
make_file_canvas drawing_module_entry() {
    static make_file_canvas entry = nullptr;
    if (entry != nullptr) return entry;
    const std::optional<std::filesystem::path> folder = program_folder();
    if (!folder) return nullptr;
    for (const std::filesystem::path& candidate :
         {*folder / drawing_module_name, *folder / KESTRAN_MODULE_FROM_BIN / drawing_module_name}) {
        // Kept loaded for the rest of the process: fontconfig and cairo
        // keep caches that must not be unmapped under them.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) continue;
        entry = reinterpret_cast<make_file_canvas>(::dlsym(module, file_canvas_entry));
        if (entry != nullptr) return entry;
        ::dlclose(module);
    }
    return nullptr;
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
        // Without the drawing module no file is made.
        const make_file_canvas make_canvas = drawing_module_entry();
        if (make_canvas == nullptr) fail(codes::graphics_error, at_no_module);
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

        const file_surface surface = file_surface_of(kind);
        width_ = surface.width;
        height_ = surface.height;
        const canvas_format format = kind == driver_kind::pdf   ? canvas_format::pdf
                                     : kind == driver_kind::svg ? canvas_format::svg
                                                                : canvas_format::png;
        canvas_.reset(make_canvas(format, file_.get(), width_, height_));
        if (!canvas_) {
            abandon();
            fail(codes::graphics_error, at_create);
        }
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
    int smallest_char_height() const override { return file_surface_of(kind_).smallest_char_height; }
    int pick_char_height(int requested) const override {
        return requested < smallest_char_height() ? smallest_char_height() : requested;
    }
    int char_width(int char_height) const override { return file_char_width(char_height); }

    void clear() override { canvas_->clear(); }

    void line(double x0, double y0, double x1, double y1, int colour) override {
        canvas_->line(x0, height_ - y0, x1, height_ - y1, colour);
    }

    void character(double x, double y, unsigned char code, int colour, int char_height) override {
        glyph(x, y, cp437_glyph(code), colour, char_height);
    }

    void glyph(double x, double y, char32_t c, int colour, int char_height) override {
        // The baseline stands a fifth of the height above the cell's bottom,
        // leaving room for descenders inside the character's cell.
        const std::string text = utf8(c);
        canvas_->text(x, height_ - (y + char_height * 0.2), text.c_str(), colour, char_height);
    }

    bool writes_file() const override { return true; }
    std::string finish() override {
        const bool drawn = canvas_->finish();
        canvas_.reset();
        // A write refused along the way (a full disk, the file-size limit)
        // is not always passed on: cairo's PDF surface can finish without an
        // error after its stream failed, and once stdio has dropped the
        // buffer it could not write, fclose has nothing left to fail on. The
        // stream's error indicator keeps every refusal.
        const bool written = std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0;
        const bool closed = std::fclose(file_.release()) == 0;
        if (!drawn || !written || !closed) {
            std::remove(path_.c_str());
            fail(codes::graphics_error, at_write);
        }
        return name_;
    }

private:
    // A drawing that will not be finished: everything let go, and the
    // half-made file is not left behind as if it were a drawing.
    void abandon() {
        canvas_.reset();
        file_.reset();
        std::remove(path_.c_str());
    }

    driver_kind kind_;
    int width_ = 0;
    int height_ = 0;
    // Let go in the reverse order: the canvas (which writes its last bytes
    // to the file), then the file.
    std::unique_ptr<std::FILE, file_closer> file_;
    std::string name_;
    std::filesystem::path path_;
    std::unique_ptr<file_canvas> canvas_;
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

file_surface file_surface_of(driver_kind kind) {
    if (kind == driver_kind::pdf) return {842, 595, 8};
    return {800, 600, 10};
}

int file_char_width(int char_height) { return (char_height * 3 + 4) / 5; }

std::unique_ptr<graphics_driver> make_file_driver(driver_kind kind, std::string_view pattern,
                                                  const std::filesystem::path& folder) {
    return std::make_unique<file_driver>(kind, pattern, folder);
}

}  // namespace kestran

// The drawing module kestran-draw.so: the surface of a file device drawn
// with cairo on a white landscape page. SVG and PDF go to the stream as cairo
// writes them; a PNG is drawn in memory and written once finished.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <memory>

#include "graphics/file_canvas.h"

namespace kestran {
namespace {

// Cairo takes each part of a colour as a fraction from 0 to 1, not as a byte from 0 to 255.
struct rgb {
    double r, g, b;
};
constexpr rgb colour_0{0.0, 0.0, 0.0};  // black
constexpr rgb colour_1{0.0, 0.0, 0.8};  // blue
constexpr rgb colour_2{0.8, 0.0, 0.0};  // red
constexpr rgb colour_3{0.6, 0.6, 0.6};  // grey

// Finishing makes cairo write what it still holds of a PDF or SVG, so the stream must still be
// open when this runs. Finishing a surface a second time, as happens after finish(), does nothing.
struct surface_closer {
    void operator()(cairo_surface_t* surface) const {
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
};
struct context_closer {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// A short write is reported as an error, which cairo keeps in the surface's status; finish() reads
// it there and returns false.
cairo_status_t write_to_stream(void* closure, const unsigned char* data, unsigned int length) {
    auto* stream = static_cast<std::FILE*>(closure);
    if (length > 0 && std::fwrite(data, 1, length, stream) != length) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
}

class cairo_canvas : public file_canvas {
public:
    // A surface that cannot be created gives a context in an error state, not a null one, so the
    // constructor only stops early and leaves made() to tell the caller.
    cairo_canvas(canvas_format format, std::FILE* stream, int width, int height) : format_(format), stream_(stream) {
        if (format == canvas_format::pdf) {
            surface_.reset(cairo_pdf_surface_create_for_stream(write_to_stream, stream, width, height));
        } else if (format == canvas_format::svg) {
            surface_.reset(cairo_svg_surface_create_for_stream(write_to_stream, stream, width, height));
            // Makes one drawing unit one pixel, so that width and height mean pixels as they do
            // for a PNG.
            cairo_svg_surface_set_document_unit(surface_.get(), CAIRO_SVG_UNIT_PX);
        } else {
            surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
        }
        cr_.reset(cairo_create(surface_.get()));
        if (!made()) return;
        // A pixel picture gets a slightly wider pen so that its lines keep
        // their colour when they fall between two rows of pixels.
        cairo_set_line_width(cr_.get(), format == canvas_format::png ? 1.5 : 1.0);
        cairo_set_line_cap(cr_.get(), CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr_.get(), CAIRO_LINE_JOIN_ROUND);
        cairo_select_font_face(cr_.get(), "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        paint_white();
    }

    bool made() const { return cairo_status(cr_.get()) == CAIRO_STATUS_SUCCESS; }

    // The open path is stroked first although the white covers it: otherwise its lines would
    // appear on the cleared page at the next stroke.
    void clear() override {
        end_path();
        paint_white();
    }

    // Segments that join are gathered into one path and stroked together, which gives them round
    // joins. (0,0)-(10,0) followed by (10,0)-(10,5) in the same colour is one path; a new colour
    // or a start even slightly off the last end strokes the old path and begins another.
    void line(double x0, double y0, double x1, double y1, int colour) override {
        const bool continues = path_open_ && colour == path_colour_ && x0 == path_x_ && y0 == path_y_;
        if (!continues) {
            end_path();
            cairo_move_to(cr_.get(), x0, y0);
            path_open_ = true;
            path_colour_ = colour;
        }
        cairo_line_to(cr_.get(), x1, y1);
        path_x_ = x1;
        path_y_ = y1;
    }

    void text(double x, double y, const char* utf8, int colour, int size) override {
        end_path();
        set_rgb(colour);
        cairo_set_font_size(cr_.get(), size);
        cairo_move_to(cr_.get(), x, y);
        cairo_show_text(cr_.get(), utf8);
        // Showing text leaves a current point behind the last letter; it is dropped so that no
        // later path starts from it.
        cairo_new_path(cr_.get());
    }

    // The order matters: the context's status is read before the context goes, a PNG is written
    // while its surface is still open, and the surface's status is read after finishing, since a
    // PDF or SVG may fail only with its last bytes. No drawing call may follow, as the context is
    // gone.
    bool finish() override {
        end_path();
        cairo_status_t status = cairo_status(cr_.get());
        cr_.reset();
        if (status == CAIRO_STATUS_SUCCESS && format_ == canvas_format::png)
            status = cairo_surface_write_to_png_stream(surface_.get(), write_to_stream, stream_);
        cairo_surface_finish(surface_.get());
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_.get());
        surface_.reset();
        return status == CAIRO_STATUS_SUCCESS;
    }

private:
    void paint_white() {
        cairo_set_source_rgb(cr_.get(), 1.0, 1.0, 1.0);
        cairo_paint(cr_.get());
    }

    // Any index other than 0, 2 or 3 draws in colour_1, so 7 gives blue.
    void set_rgb(int colour) {
        const rgb& c = colour == 0 ? colour_0 : colour == 2 ? colour_2 : colour == 3 ? colour_3 : colour_1;
        cairo_set_source_rgb(cr_.get(), c.r, c.g, c.b);
    }

    // Must run before anything else uses the context's path or colour, and before the end, or the
    // gathered lines are lost. The colour is set only here because cairo applies it when stroking.
    void end_path() {
        if (!path_open_) return;
        set_rgb(path_colour_);
        cairo_stroke(cr_.get());
        path_open_ = false;
    }

    canvas_format format_;
    // Not owned: the canvas never closes it, and it must outlive surface_.
    std::FILE* stream_;
    // Let go in the reverse order: the context, then the surface (which
    // writes its last bytes to the stream).
    std::unique_ptr<cairo_surface_t, surface_closer> surface_;
    std::unique_ptr<cairo_t, context_closer> cr_;
    bool path_open_ = false;
    int path_colour_ = 1;
    double path_x_ = 0;
    double path_y_ = 0;
};

}  // namespace
}  // namespace kestran

// C linkage keeps the symbol's name plain, so that it can be looked up in the loaded module. The
// caller owns the canvas returned; null means that cairo could not set up the surface or context.
extern "C" __attribute__((visibility("default"))) kestran::file_canvas* kestran_make_file_canvas(
    kestran::canvas_format format, std::FILE* stream, int width, int height) {
    auto canvas = std::make_unique<kestran::cairo_canvas>(format, stream, width, height);
    if (!canvas->made()) return nullptr;
    return canvas.release();
}

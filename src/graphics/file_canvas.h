// The drawing surface of a file device, drawn by cairo in the drawing module
// kestran-draw.so. The module is loaded when the first file device opens, so
// the program loads the cairo stack (cairo, pixman, fontconfig, freetype,
// libpng, X libraries) only when it writes a drawing. This header is all the
// module and the program share: a surface of fixed size that writes its file
// through a stdio stream the program opened, and one C entry point that
// makes it.
#pragma once

#include <cstdio>

namespace kestran {

// Device units, as the drivers take them: origin at the top left of the
// surface, y downwards (the driver turns its y round).
class file_canvas {
public:
    virtual ~file_canvas() = default;
    // White all over; a line still open is stroked first.
    virtual void clear() = 0;
    // Joined segments of one colour are stroked as one path. Colour 0 is
    // black, 1 blue, 2 red, 3 grey; any other blue.
    virtual void line(double x0, double y0, double x1, double y1, int colour) = 0;
    // UTF-8 text with its baseline starting at (x, y), `size` units high.
    virtual void text(double x, double y, const char* utf8, int colour, int size) = 0;
    // Writes what is left of the drawing to the stream (a PNG is written
    // whole here); false when any write along the way failed. The stream
    // stays open: the caller flushes and closes it.
    virtual bool finish() = 0;
};

enum class canvas_format : int { svg = 0, png = 1, pdf = 2 };

// The module's entry point, by the name `file_canvas_entry`: a canvas of
// width x height units of the format, writing to `stream`; null when cairo
// cannot make one. The caller owns the canvas (delete).
using make_file_canvas = file_canvas* (*)(canvas_format format, std::FILE* stream, int width, int height);
inline constexpr const char* file_canvas_entry = "kestran_make_file_canvas";
inline constexpr const char* drawing_module_name = "kestran-draw.so";

}  // namespace kestran

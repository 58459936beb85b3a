// Display figures: one show_working_polygon of 72 nodes on the terminal
// driver (through the real terminal backend on a pseudo-terminal) and into an
// SVG, and the group display of all 1000 areas of a full database into an
// SVG. Each runs next to its floor, in the same iteration: plain C making the
// system calls the display makes (the disk calls replayed from a trace, the
// keys read with poll and read) and writing the bytes it must send (the
// terminal's bytes, the SVG file's bytes), with nothing else.
#include <benchmark/benchmark.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "db/area_status.h"
#include "db/disk.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "disk_trace.h"
#include "graphics/map_window.h"
#include "graphics/polygon_display.h"
#include "support/headless.h"
#include "support/recording_driver.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

constexpr int areas = 1000;
constexpr int nodes = 72;
constexpr std::size_t stdio_buffer = 4096;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Writes a file's bytes the way stdio does: created exclusively, written in
// buffer-sized pieces, closed.
void write_file_bare(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    for (std::size_t at = 0; at < bytes.size(); at += stdio_buffer) {
        benchmark::DoNotOptimize(::write(fd, bytes.data() + at, std::min(stdio_buffer, bytes.size() - at)));
    }
    ::close(fd);
}

// The drawing's driver calls made straight to cairo, as a plain C program
// drawing the same lines and characters into an SVG file would: the
// irreducible cost of the file's bytes through the library.
cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                    : CAIRO_STATUS_WRITE_ERROR;
}

void draw_with_cairo(const std::string& path, const std::vector<recording_driver::call>& calls) {
    using kind = recording_driver::call::kind;
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(write_to, file, 800, 600);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    auto colour = [&](int c) {
        if (c == 2) cairo_set_source_rgb(cr, 0.8, 0, 0);
        else cairo_set_source_rgb(cr, 0, 0, 0.8);
    };
    auto white = [&] {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    };
    white();
    bool open_path = false;
    int path_colour = 0;
    double end_x = 0;
    double end_y = 0;
    auto stroke = [&] {
        if (!open_path) return;
        colour(path_colour);
        cairo_stroke(cr);
        open_path = false;
    };
    for (const auto& c : calls) {
        if (c.what == kind::clear) {
            stroke();
            white();
        } else if (c.what == kind::line) {
            if (!open_path || c.colour != path_colour || c.x0 != end_x || c.y0 != end_y) {
                stroke();
                cairo_move_to(cr, c.x0, 600 - c.y0);
                open_path = true;
                path_colour = c.colour;
            }
            cairo_line_to(cr, c.x1, 600 - c.y1);
            end_x = c.x1;
            end_y = c.y1;
        } else if (c.what == kind::character) {
            stroke();
            colour(c.colour);
            cairo_set_font_size(cr, c.char_height);
            cairo_move_to(cr, c.x0, 600 - (c.y0 + c.char_height * 0.2));
            const char text[2] = {static_cast<char>(c.code), 0};
            cairo_show_text(cr, text);
            cairo_new_path(cr);
        }
    }
    stroke();
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    std::fclose(file);
}

// A scratch workspace: ASSIGN.SYS naming device 1 the terminal and device 2
// an SVG file, and a database of 1000 areas with 72-node polygons.
struct workspace {
    scratch_folder folder;
    posix_disk real;
    tracing_disk recorder{real};
    record_files files{recorder, drives_at(folder.path)};
    settings setup;
    definition def;
    editor_state editor;
    diagnostics diag;
    graphics_state graphics;

    explicit workspace(bool with_database) {
        std::ofstream(folder.path / "ASSIGN.SYS", std::ios::binary)
            << "01\r\nSCREEN\r\n\"01 SCRN TERMINAL SCREEN\"\r\n02\r\nSVG\r\n\"02 SVG  SVG PLOTS\"\r\n";
        setup.database_name = "C:BENCH.";
        def.min_x = 0;
        def.max_x = 10000;
        def.min_y = 0;
        def.max_y = 10000;
        def.area_count = areas;
        def.planned_count = areas;
        def.loaded_count = areas;
        editor.current_name = "AREA NAME";
        editor.display_label = "17";
        // 72 nodes on a circle inside the map.
        for (int i = 0; i < nodes; ++i) {
            const double a = 2 * M_PI * i / nodes;
            const auto at = static_cast<std::size_t>(i);
            editor.polygon.work_x[at] = decimal::parse(std::to_string(std::lround(5000 + 3000 * std::cos(a))));
            editor.polygon.work_y[at] = decimal::parse(std::to_string(std::lround(5000 + 3000 * std::sin(a))));
        }
        editor.polygon.last_node = nodes - 1;
        if (!with_database) return;
        (void)write_area_record(files, setup, {"AREA", "0", {}, {}, {}, {}}, decimal(0));
        for (int p = 1; p <= areas; ++p) {
            // Areas on a 40 x 25 grid of cells 250 wide, each a 72-node ring.
            const int cx = 125 + 250 * ((p - 1) % 40);
            const int cy = 125 + 400 * ((p - 1) / 40);
            stored_polygon polygon;
            polygon.node_count = nodes;
            area_record record{"AREA NAME", "1", 100000, -100000, 100000, -100000};
            for (int i = 1; i <= nodes; ++i) {
                const double a = 2 * M_PI * i / nodes;
                const auto at = static_cast<std::size_t>(i);
                polygon.stored_x[at] = decimal::parse(std::to_string(cx + 100 * std::cos(a)).substr(0, 9));
                polygon.stored_y[at] = decimal::parse(std::to_string(cy + 100 * std::sin(a)).substr(0, 9));
                if (polygon.stored_x[at] < record.area_min_x) record.area_min_x = polygon.stored_x[at];
                if (polygon.stored_x[at] > record.area_max_x) record.area_max_x = polygon.stored_x[at];
                if (polygon.stored_y[at] < record.area_min_y) record.area_min_y = polygon.stored_y[at];
                if (polygon.stored_y[at] > record.area_max_y) record.area_max_y = polygon.stored_y[at];
            }
            write_polygon(files, setup, polygon, decimal(p));
            (void)write_area_record(files, setup, record, decimal(p));
        }
    }

    display_context context(console& con) { return {graphics, con, files, setup, def, editor, diag}; }
};

void report(benchmark::State& state, double layer_seconds, double floor_seconds, std::size_t bytes) {
    state.counters["floor_ms"] = benchmark::Counter(floor_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_seconds > 0 ? layer_seconds / floor_seconds : 0;
    state.counters["bytes"] = static_cast<double>(bytes);
}

// One regular display of the 72-node working polygon on the terminal: the
// two keys of the question and the key that ends the drawing, read from a
// pseudo-terminal, the drawing sent, and the text screen shown again. Floor:
// the device list's disk calls replayed, the three keys read with poll and
// read and the same bytes written, one write for each time the display
// shows the screen.
void working_polygon_on_terminal(benchmark::State& state) {
    workspace ws(false);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    // Everything sent so far; the terminal passes bytes on asynchronously,
    // so this waits until nothing more has come for a few milliseconds.
    std::string drained;
    auto drain = [&] {
        char buffer[8192];
        for (;;) {
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, 5) <= 0) break;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            drained.append(buffer, static_cast<std::size_t>(n));
        }
    };
    {
        auto backend = make_terminal_backend({slave, slave, false});
        headless_console hc;
        hc.con.backend = backend.get();
        backend->flush(hc.con.screen, nullptr);
        drain();
        ws.graphics.active_device = 1;
        display_context c = ws.context(hc.con);
        const std::string keys = "R\r ";
        constexpr int shows = 4;  // a wait for each of the three keys, then the text screen again
        double layer_seconds = 0;
        double floor_seconds = 0;
        std::size_t bytes = 0;
        // The device list read at the opening of the device, replayed bare.
        const std::vector<disk_call> trace = trace_of(ws.recorder, [&] {
            (void)::write(master, keys.data(), keys.size());
            show_working_polygon(c);
            backend->flush(hc.con.screen, nullptr);
        });
        drain();
        for (auto _ : state) {
            (void)::write(master, keys.data(), keys.size());
            auto start = clock_type::now();
            show_working_polygon(c);
            backend->flush(hc.con.screen, nullptr);
            const double layer = seconds_since(start);
            drained.clear();
            drain();
            bytes = drained.size();
            const std::string sent = drained;
            // The floor on the same pseudo-terminal.
            (void)::write(master, keys.data(), keys.size());
            start = clock_type::now();
            replay(trace);
            for (std::size_t k = 0; k < keys.size(); ++k) {
                pollfd fd{slave, POLLIN, 0};
                benchmark::DoNotOptimize(::poll(&fd, 1, -1));
                char key = 0;
                benchmark::DoNotOptimize(::read(slave, &key, 1));
            }
            const std::size_t piece = (bytes + shows - 1) / shows;
            for (std::size_t at = 0; at < bytes; at += piece)
                benchmark::DoNotOptimize(::write(slave, sent.data() + at, std::min(piece, bytes - at)));
            const double floor = seconds_since(start);
            drained.clear();
            drain();
            layer_seconds += layer;
            floor_seconds += floor;
            state.SetIterationTime(layer);
        }
        report(state, layer_seconds, floor_seconds, bytes);
        hc.con.backend = &hc.keys;
    }
    ::close(master);
    ::close(slave);
}

// Times a drawing into an SVG with two floors: the drawing's disk calls
// replayed and the SVG file's bytes written as stdio writes them (floor_ms),
// and the disk calls replayed with the same lines and characters drawn
// straight through cairo (cairo_floor_ms).
template <typename Draw>
void measure_svg(benchmark::State& state, workspace& ws, Draw&& draw) {
    const std::string svg_path = (ws.folder.path / "PLOT0001.SVG").string();
    const std::vector<disk_call> trace = trace_of(ws.recorder, draw);
    const std::string svg = file_bytes(svg_path);
    recording_driver calls(800, 600, 10);
    ws.graphics.fixed_driver = &calls;
    draw();
    ws.graphics.fixed_driver = nullptr;
    double layer_seconds = 0;
    double floor_seconds = 0;
    double cairo_seconds = 0;
    for (auto _ : state) {
        std::filesystem::remove(svg_path);
        auto start = clock_type::now();
        draw();
        const double layer = seconds_since(start);
        std::filesystem::remove(svg_path);
        start = clock_type::now();
        replay(trace);
        write_file_bare(svg_path, svg);
        const double floor = seconds_since(start);
        std::filesystem::remove(svg_path);
        start = clock_type::now();
        replay(trace);
        draw_with_cairo(svg_path, calls.calls);
        const double with_cairo = seconds_since(start);
        layer_seconds += layer;
        floor_seconds += floor;
        cairo_seconds += with_cairo;
        state.SetIterationTime(layer);
    }
    const trace_tally tally = tally_of(trace);
    report(state, layer_seconds, floor_seconds, svg.size());
    state.counters["cairo_floor_ms"] = benchmark::Counter(cairo_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["cairo_ratio"] = cairo_seconds > 0 ? layer_seconds / cairo_seconds : 0;
    state.counters["opens"] = static_cast<double>(tally.opens);
    state.counters["block_reads"] = static_cast<double>(tally.reads);
}

void working_polygon_into_svg(benchmark::State& state) {
    workspace ws(false);
    headless_console hc;
    ws.graphics.active_device = 2;
    display_context c = ws.context(hc.con);
    measure_svg(state, ws, [&] {
        hc.keys.type("R\r ");
        show_working_polygon(c);
        hc.con.screen = video_screen{};
    });
}

void group_of_all_areas_into_svg(benchmark::State& state) {
    workspace ws(true);
    headless_console hc;
    ws.graphics.active_device = 2;
    display_context c = ws.context(hc.con);
    measure_svg(state, ws, [&] {
        hc.keys.type(" ");
        show_area_group(c, decimal(1), decimal(areas), false);
        hc.con.screen = video_screen{};
    });
}

BENCHMARK(working_polygon_on_terminal)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(working_polygon_into_svg)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(group_of_all_areas_into_svg)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestran

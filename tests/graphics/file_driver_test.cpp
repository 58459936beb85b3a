// The SVG, PNG and PDF drivers: the files they write, their names and the
// driver items of the device list.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <regex>

#include "core/error.h"
#include "db/disk.h"
#include "graphics/device.h"
#include "graphics/drivers.h"
#include "support/headless.h"
#include "support/scratch_folder.h"
#include "support/values.h"

// cairo's text goes through fontconfig, whose process-wide caches live until
// the process ends; they are not leaks of the drawing.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
// LeakSanitizer looks this function up by its unmangled name, hence the C linkage. The option
// keeps the list of matched suppressions out of the test output.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace kestran {
namespace {

// A test opens a file driver on the scratch folder, draws through gs and closes the device; the
// finished file is then read from folder and the report of its name from the rows of hc.
struct file_drawing : ::testing::Test {
    headless_console hc;
    graphics_state gs;
    scratch_folder folder;

    // With an empty pattern the file is named PLOT and a four-digit counter, with the extension of
    // the driver kind.
    void open(driver_kind kind, std::string_view pattern = "") {
        open_device_with(gs, hc.con, make_file_driver(kind, pattern, folder.path), 2);
    }
    void draw_corner() {
        const std::array<decimal, 3> xs{d("0.25"), d("0.75"), d("0.75")};
        const std::array<decimal, 3> ys{d("0.25"), d("0.25"), d("0.75")};
        // The last argument is the index of the final point, so 2 draws all three.
        draw_polyline(gs, xs, ys, 2);
    }
};

TEST_F(file_drawing, svg_holds_the_path_points_in_two_colours) {
    open(driver_kind::svg);
    draw_corner();
    set_colour(gs, 2);
    // Successive plot_point calls are joined: these two give the single line from 0 0 to 400 300
    // expected below.
    plot_point(gs, d("0"), d("1"));
    plot_point(gs, d("0.5"), d("0.5"));
    draw_text(gs, d("0.1"), d("0.9"), "AREA 7");
    close_device(gs);

    const std::string svg = folder.read("PLOT0001.SVG");
    EXPECT_NE(svg.find("width=\"800px\" height=\"600px\""), std::string::npos);
    // The first group takes the stroke colour and the second the path data. The title drawn above
    // must not match, as only two stroked paths are expected.
    const std::regex stroke(R"re(stroke:rgb\(([^)]*)\);[^"]*" d="([^"]*)")re");
    std::vector<std::pair<std::string, std::string>> paths;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), stroke); it != std::sregex_iterator(); ++it)
        paths.emplace_back((*it)[1], (*it)[2]);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].first, "0%,0%,80%");
    // On 800 by 600 pixels x is scaled by 800, and y is turned over because SVG counts downwards:
    // (0.25, 0.25) becomes 200 and (1 - 0.25) * 600 = 450.
    EXPECT_EQ(paths[0].second, "M 200 450 L 600 450 L 600 150 ");
    EXPECT_EQ(paths[1].first, "80%,0%,0%");
    EXPECT_EQ(paths[1].second, "M 0 0 L 400 300 ");
    EXPECT_EQ(hc.row_text(0).substr(0, 21), "PLOT0001.SVG WRITTEN ");
}

TEST_F(file_drawing, png_and_pdf_surfaces) {
    open(driver_kind::png);
    draw_corner();
    close_device(gs);
    const std::string png = folder.read("PLOT0001.PNG");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Width and height are big-endian in the PNG header: 3 * 256 + 32 = 800 and 2 * 256 + 88 =
    // 600. The explicit length is needed because the literal holds zero bytes, at which the string
    // would otherwise end.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x20\0\0\x02\x58", 8));  // 800 x 600

    open(driver_kind::pdf);
    const aspect_ratio a = ask_aspect(gs);
    EXPECT_EQ(a.x_aspect, d("1"));
    EXPECT_EQ(a.y_aspect, d("0.70665083135392"));  // 595 / 842
    draw_corner();
    close_device(gs);
    const std::string pdf = folder.read("PLOT0001.PDF");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("MediaBox [ 0 0 842 595 ]"), std::string::npos);
    // Each close reports on a line of its own, so the second file is named on row 1.
    EXPECT_EQ(hc.row_text(1).substr(0, 21), "PLOT0001.PDF WRITTEN ");
}

TEST_F(file_drawing, counter_takes_the_first_free_name) {
    folder.write("PLOT0001.SVG", "kept");
    folder.write("PLOT0002.SVG", "kept");
    open(driver_kind::svg);
    close_device(gs);
    open(driver_kind::svg);
    close_device(gs);
    EXPECT_EQ(folder.read("PLOT0001.SVG"), "kept");
    // Names 1 and 2 are taken, so the first drawing gets 3; its file then makes the second one get
    // 4.
    EXPECT_TRUE(folder.has("PLOT0003.SVG"));
    EXPECT_TRUE(folder.has("PLOT0004.SVG"));
    EXPECT_EQ(hc.row_text(1).substr(0, 20), "PLOT0004.SVG WRITTEN");

    open(driver_kind::png, "MAP##.PNG");
    close_device(gs);
    EXPECT_TRUE(folder.has("MAP01.PNG"));

    // One counter digit allows X1 to X9 only. X0.PDF does not exist, yet the open has to fail, so
    // 0 is not a number the counter tries.
    for (char n = '1'; n <= '9'; ++n) folder.write(std::string("X") + n + ".PDF", "");
    try {
        open(driver_kind::pdf, "X#.PDF");
        FAIL() << "no free name";
    } catch (const failure& f) {
        EXPECT_EQ(f.code(), "GE");
    }
    // A failed open must not leave the state with an open device.
    EXPECT_FALSE(device_open(gs));
}

TEST_F(file_drawing, an_abandoned_drawing_leaves_no_file) {
    {
        // A state of its own, destroyed at the end of the block without close_device; the file
        // exists from the open on and has to go with the state.
        graphics_state other;
        open_device_with(other, hc.con, make_file_driver(driver_kind::svg, "", folder.path), 2);
        EXPECT_TRUE(folder.has("PLOT0001.SVG"));
    }
    EXPECT_FALSE(folder.has("PLOT0001.SVG"));
}

// In a child process under a file-size limit of one kilobyte, taken as a full
// disk as the program takes it, draws a few hundred lines of both colours and
// a title and closes the device. The child's exit status: 0 when the close
// failed with "GE" and left no file behind, 1 when it reported the drawing
// written, 2 when it failed otherwise, 4 when it left the cut file.
int status_of_drawing_past_the_file_size_limit(const scratch_folder& folder, driver_kind kind) {
    // The limit holds for the whole process, so it is set in a child and the other tests keep
    // writing freely. Ending the child with _exit also skips gtest's teardown and the destructors
    // of objects copied from the parent, such as its scratch folder.
    const pid_t child = ::fork();
    if (child == 0) {
        // By default a write past the limit raises SIGXFSZ, which kills the process; the parent
        // would then see no exit status at all.
        take_file_size_limit_as_disk_full();
        const rlimit limit{1024, 1024};
        // Status 3 means the limit could not be set, so the drawing was not tried.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        headless_console hc;
        graphics_state gs;
        // Stays 1 unless a failure is caught, so a close that returns normally counts as reported
        // written.
        int result = 1;
        try {
            open_device_with(gs, hc.con, make_file_driver(kind, "", folder.path), 2);
            for (int i = 0; i < 300; ++i) {
                set_colour(gs, 1 + i % 2);
                // The remainders by different primes scatter the lines while keeping coordinates
                // from 0 to below 1: i = 20 runs from (3/17, 7/13) to (20/23, 20/29).
                const std::array<decimal, 2> xs{decimal(i % 17) / decimal(17), decimal(i % 23) / decimal(23)};
                const std::array<decimal, 2> ys{decimal(i % 13) / decimal(13), decimal(i % 29) / decimal(29)};
                draw_polyline(gs, xs, ys, 1);
            }
            // Text makes the PDF surface embed its font.
            draw_text(gs, d("0.1"), d("0.9"), "AREAS 1 TO 300");
            close_device(gs);
        } catch (const failure& f) {
            result = f.code() == "GE" && !device_open(gs) ? 0 : 2;
        }
        // Only a correct failure is checked for leftovers, so statuses 1 and 2 are not masked by
        // 4.
        if (result == 0 && !std::filesystem::is_empty(folder.path)) result = 4;
        ::_exit(result);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(file_size_limit, a_drawing_file_cut_short_fails_and_is_removed) {
    for (const driver_kind kind : {driver_kind::svg, driver_kind::png, driver_kind::pdf}) {
        // A new folder for each kind, since the child expects it to be empty after the failure.
        scratch_folder folder;
        const int status = status_of_drawing_past_the_file_size_limit(folder, kind);
        // The exit status means something only after a normal exit, so a child killed by a signal
        // stops the test here.
        ASSERT_TRUE(WIFEXITED(status)) << static_cast<int>(kind) << ": " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "driver " << static_cast<int>(kind);
    }
}

TEST(driver_item, names_and_patterns) {
    struct item_case {
        const char* item;
        bool installed;
        driver_kind kind;
        const char* pattern;
    };
    // Blanks and letter case do not matter, and nothing after the equals sign is the same as no
    // pattern. The whole name must match, so SVGA is not SVG. For items not installed, kind and
    // pattern are fillers that the loop never compares.
    const item_case cases[] = {
        {"SCREEN", true, driver_kind::screen, ""},
        {" svg ", true, driver_kind::svg, ""},
        {"PNG=MAP####.PNG", true, driver_kind::png, "MAP####.PNG"},
        {"pdf = X#.PDF", true, driver_kind::pdf, "X#.PDF"},
        {"SVG=", true, driver_kind::svg, ""},
        {"IBMCGA.SYS", false, driver_kind::screen, ""},
        {"", false, driver_kind::screen, ""},
        {"SVGA", false, driver_kind::screen, ""},
    };
    for (const item_case& c : cases) {
        SCOPED_TRACE(c.item);
        const auto choice = parse_driver_item(c.item);
        ASSERT_EQ(choice.has_value(), c.installed);
        if (!choice) continue;
        EXPECT_EQ(choice->kind, c.kind);
        EXPECT_EQ(choice->pattern, c.pattern);
    }
}

TEST(driver_item, patterns_that_could_leave_their_folder_are_refused) {
    // Refused are separators of either kind, double dots, control characters, a missing counter,
    // two separate counters and a run of ten counter marks; a run of nine is still filled below.
    const char* refused[] = {
        "SVG=../PLOT#.SVG", "SVG=DIR/PLOT#.SVG", "SVG=/tmp/PLOT#.SVG", "SVG=A\\B#.SVG", "SVG=A..#.SVG",
        "SVG=A\x01#.SVG",   "SVG=A\x7f#.SVG",    "SVG=NOCOUNTER.SVG",  "SVG=A#B#.SVG",  "SVG=##########.SVG",
    };
    for (const char* item : refused) {
        SCOPED_TRACE(item);
        try {
            parse_driver_item(item);
            // Does not leave the test as FAIL would, so the remaining patterns are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const failure& f) {
            EXPECT_EQ(f.code(), "IF");
        }
    }
    // The number is padded with zeros to the length of the run: four marks turn 1 into 0001.
    EXPECT_EQ(plot_file_name("PLOT####.SVG", 1), "PLOT0001.SVG");
    EXPECT_EQ(plot_file_name("#MAP", 7), "7MAP");
    EXPECT_EQ(plot_file_name("A#########", 123456789), "A123456789");
}

}  // namespace
}  // namespace kestran

// The working polygon display on the real terminal backend over a
// pseudo-terminal: the drawing and the text screen that returns after it are
// sent as the cells that change, never as a cleared and repainted screen.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/output.h"
#include "console/primitives.h"
#include "console/terminal.h"
#include "display_fixture.h"
#include "graphics/polygon_display.h"
#include "support/pseudo_terminal.h"

namespace kestran::testing {
namespace {

class display_on_terminal : public display_test {
protected:
    void SetUp() override {
        backend_ = make_terminal_backend({pty_.terminal(), pty_.terminal(), false});
        hc.con.backend = backend_.get();
        graphics.fixed_driver = nullptr;  // the terminal driver of the console
    }
    void TearDown() override {
        hc.con.backend = &hc.keys;
        backend_.reset();
    }
    std::string drain() { return pty_.drain(); }
    void type(const std::string& bytes) { ASSERT_TRUE(pty_.type(bytes)); }

    pseudo_terminal pty_;
    std::unique_ptr<terminal_backend> backend_;
};

// Erasing the whole display, or all of it from the top left corner (erasing
// the bottom row from its start is an ordinary change of that row).
bool clears_the_screen(const std::string& bytes) {
    return bytes.find("\x1b[2J") != std::string::npos || bytes.find("\x1b[H\x1b[J") != std::string::npos ||
           bytes.find("\x1b[1;1H\x1b[J") != std::string::npos;
}

TEST_F(display_on_terminal, drawing_and_return_send_only_changed_cells) {
    // The editor's screen: a node list over the upper rows.
    clear_screen(hc.con);
    for (int r = 0; r < 19; ++r) {
        set_cursor(hc.con, r, 0);
        put_text(hc.con,
                 " " + std::to_string(r) + "   1234.5   678.9      " + std::to_string(r + 19) + "   42.0   17.5");
    }
    backend_->flush(hc.con.screen, nullptr);
    drain();

    editor.current_name = "MILL END";
    editor.display_label = "7";
    work({{"10", "10"}, {"90", "10"}, {"50", "40"}});
    type("R\r ");
    display_context c = context();
    show_working_polygon(c);
    const std::string drawing = drain();
    EXPECT_FALSE(clears_the_screen(drawing));
    EXPECT_NE(drawing.find("\u28C0"), std::string::npos);  // braille dots of the base line

    // The key that ended the drawing: the text screen comes back cell by cell.
    backend_->flush(hc.con.screen, nullptr);
    const std::string back = drain();
    EXPECT_FALSE(clears_the_screen(back));
    EXPECT_NE(back.find("1234.5"), std::string::npos);
    // Far less than a repaint of the 1920 cells above the console line.
    EXPECT_LT(back.size(), 1920u);
    // Shown again unchanged: nothing but the cursor.
    backend_->flush(hc.con.screen, nullptr);
    EXPECT_LT(drain().size(), 16u);
}

// What is printed while a drawing is shown stands over its bottom rows, the
// latest line last: a report of several lines stays readable whole, while
// the text printed before the drawing stays covered.
TEST_F(display_on_terminal, lines_printed_over_a_drawing_show_at_its_bottom) {
    clear_screen(hc.con);
    print_line(hc.con, "BEFORE THE DRAWING");
    backend_->flush(hc.con.screen, nullptr);
    drain();
    open_device(graphics, hc.con, files(), 1);
    const std::array<decimal, 2> xs{d("0"), d("1")};
    const std::array<decimal, 2> ys{d("0"), d("1")};
    draw_polyline(graphics, xs, ys, 1);
    print_line(hc.con, "FIRST LINE OVER IT");
    print_line(hc.con, "SECOND LINE OVER IT");
    put_text(hc.con, "? ");
    backend_->flush(hc.con.screen, hc.con.graphics ? &*hc.con.graphics : nullptr);
    const std::string shown = drain();
    EXPECT_EQ(hc.con.graphics->lines_written, 2);
    EXPECT_NE(shown.find("FIRST LINE OVER IT"), std::string::npos);
    EXPECT_NE(shown.find("SECOND LINE OVER IT"), std::string::npos);
    EXPECT_LT(shown.find("FIRST LINE OVER IT"), shown.find("SECOND LINE OVER IT"));
    EXPECT_EQ(shown.find("BEFORE THE DRAWING"), std::string::npos);
    // The drawing itself is there too: braille dots (U+2800 to U+28FF).
    bool dots = false;
    for (std::size_t i = 0; i + 1 < shown.size(); ++i)
        dots = dots || (shown[i] == '\xE2' && shown[i + 1] >= '\xA0' && shown[i + 1] <= '\xA3');
    EXPECT_TRUE(dots);
    close_device(graphics);
}

}  // namespace
}  // namespace kestran::testing

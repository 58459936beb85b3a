/*
 * Draws a boxed menu and moves a highlight bar over its options until Enter is pressed. Each pass
 * of the key loop paints the bar, waits for a key, then repaints that option as normal before the
 * bar moves. F1 changes the shared colour scheme and redraws everything, so the new colours
 * outlast the call.
 */
#include "console/selector.h"

#include <algorithm>

#include "console/keyboard.h"
#include "console/keys.h"
#include "console/primitives.h"

namespace kestran {
namespace {

constexpr int prompt_row = 7;

void write_centred(console& con, int row, std::string_view text, int attribute) {
    // A text wider than the frame starts at column 0 so that its beginning
    // stays readable; the screen edge cuts the rest.
    set_cursor(con, row, std::max(0, centre_column(text)));
    write_attr(con, text, attribute);
}

// Options count from 1: option 1 is element 0 and stands on row 9. Twelve fit above the key hint
// on row 21.
void write_option(console& con, const menu_request& request, int option, int attribute) {
    set_cursor(con, 8 + option, 20);
    write_attr(con, (*request.options)[static_cast<std::size_t>(option - 1)], attribute);
}

void draw_menu(console& con, colour_scheme& colours, const menu_request& request, int count) {
    // F1 sets the plain attribute and raises the count, so the press that brings it to 3 turns
    // colour back on here. From 1, one press gives plain and the next colour. write_attr keeps the
    // low byte of 279, 0x17.
    if (colours.colour_toggle_count == 3) {
        colours.colour_toggle_count = 1;
        colours.normal_attr = 279;
    }
    draw_frame(con, 22, 78, colours.normal_attr);
    write_centred(con, 1, "TERVALIX GEOGRAPHIC ANALYSIS SYSTEM", colours.normal_attr);
    set_cursor(con, 5, 60);
    write_attr(con, "<F1> COLOR OFF", 0x07);
    write_centred(con, 2, request.title, colours.normal_attr);
    set_cursor(con, 5, 2);
    write_attr(con, "DATABASE SET AS ", 0x07);
    write_attr(con, request.database_name, 0x07);
    write_centred(con, 3, request.status_line, colours.normal_attr);
    set_cursor(con, 6, 0);
    // Needs the rule that draw_frame has just stored.
    write_attr(con, "\xCC" + con.frame_rule + "\xB9", colours.normal_attr);
    for (int option = 1; option <= count; ++option) write_option(con, request, option, colours.normal_attr);
    write_centred(con, 21, "PRESS SPACE BAR TO POINT TO OPTION, THEN PRESS ENTER", 0x70);
    set_cursor(con, prompt_row, 2);
    write_attr(con, request.prompt, colours.highlight_attr);
}

}  // namespace

int select_option(console& con, colour_scheme& colours, const menu_request& request) {
    // The list must be set and hold at least one option, as the bar starts on option 1.
    const int count = static_cast<int>(request.options->size());
    draw_menu(con, colours, request, count);
    int bar = 1;
    for (;;) {
        write_option(con, request, bar, colours.highlight_attr);
        const int pressed = read_key(con);
        if (pressed == scan::f1) {
            ++colours.colour_toggle_count;
            colours.normal_attr = colour_scheme::plain_attr;
            draw_menu(con, colours, request, count);
            bar = 1;
            continue;
        }
        if (pressed == key::enter) return bar;
        write_option(con, request, bar, colours.normal_attr);
        if (pressed == scan::up) {
            bar = bar - 1 < 1 ? count : bar - 1;
        } else if (pressed == scan::down || pressed == key::space) {
            bar = bar + 1 > count ? 1 : bar + 1;
        }
    }
}

}  // namespace kestran

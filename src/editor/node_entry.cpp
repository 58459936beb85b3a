#include "editor/node_entry.h"

#include <string>

#include "console/keyboard.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/primitives.h"
#include "core/number_format.h"
#include "editor/editor_menu.h"
#include "editor/editor_messages.h"
#include "editor/storable_polygon.h"
#include "editor/work_journal.h"

namespace kestran {
namespace {

constexpr int field_length = 10;
constexpr int prompt_row = 21;
constexpr int field_row = 22;
constexpr int x_column = 25;
constexpr int y_column = 50;
// Where a refusal of the node just typed stays while the node is asked again.
constexpr int notice_row = 23;
constexpr int notice_column = 15;
// The end mark of a node whose entry was ended with Esc.
const decimal escape_mark = decimal(-9999);

// Nodes 18, 37 and 56 end the first three blocks of the node list.
bool ends_block(long long k) { return k == 18 || k == 37 || k == 56; }
// A list line takes 2 + 7 + 7 = 16 columns by its formats, so 17 leaves one blank column between
// blocks.
constexpr int block_width = 17;

// The slot a node number stands for; -1 when it lies outside the polygon's
// 72 slots.
int slot_of(const decimal& node) {
    // Rounding comes before the range test: 71.6 becomes 72 and gives -1.
    const long long slot = node.to_rounded_integer();
    return slot >= 0 && slot < most_nodes ? static_cast<int>(slot) : -1;
}

// The highest node to list or enter: last_node, never beyond the last slot.
long long listed_last(const working_polygon& p) {
    // A last_node of 80 gives 71. After the only node is deleted last_node is -1, and loops up to
    // this value do not run.
    const long long last = p.last_node.to_integer();
    return last < most_nodes - 1 ? last : most_nodes - 1;
}

void put_node_line(editor_context& ctx, long long k) {
    const auto i = static_cast<std::size_t>(k);
    put_using(ctx.con, "##", {decimal::from_integer(k)});
    // Coordinates with the decimals they have (a map in degrees), as far as
    // the list's columns hold them.
    constexpr std::string_view coordinate = "#####.#";
    put_text(ctx.con, format_fitted(coordinate, ctx.editor.polygon.work_x[i]) +
                          format_fitted(coordinate, ctx.editor.polygon.work_y[i]));
}

// A refused key: the bell character and a line end.
void bell_and_line_end(console& con) { print_line(con, "\a"); }

// read_key, echoing every printable code at the cursor.
int read_key_echo(console& con) {
    // Control codes such as Backspace and Enter, and codes above 255, are returned without
    // touching the screen.
    const int code = read_key(con);
    if (code >= key::space && code <= 0xFF) console_write(con, std::string(1, static_cast<char>(code)));
    return code;
}

// A cell as it was before a refused key was echoed into it.
void put_back(console& con, int row, int column, const video_cell& cell) {
    set_cursor(con, row, column);
    write_attr(con, std::string(1, static_cast<char>(cell.character)), cell.attribute);
}

void draw_field(console& con, int column) {
    set_cursor(con, field_row, column);
    write_reverse(con, std::string(field_length, ' '));
}

}  // namespace

// The order of the tests matters. Backspace, Esc, Enter and "-" all have codes below the point, so
// they must be picked out before the test that refuses everything there. Backspace on an empty
// field falls through to that test and rings.
field_action node_field_action(std::string_view text, int key_code, bool negative_allowed) {
    if (key_code == key::tab) return field_action::other_field;
    if (!text.empty() && (key_code == key::group_separator || key_code == key::backspace)) {
        return field_action::drop_last;
    }
    if (key_code > key::digit_9) return field_action::bell;
    if (key_code == key::escape) return field_action::escape;
    if (key_code == key::enter) return field_action::accept;
    if (key_code == key::minus && text.empty() && negative_allowed) return field_action::append;
    // The slash lies between the point and the digit 0, so it needs a test of its own.
    if (key_code < key::point || key_code == key::slash) return field_action::bell;
    // Only a point or a digit gets this far, so Tab, Backspace, Enter and Esc still work on a full
    // field.
    if (text.size() >= field_length) return field_action::bell_and_other;
    return field_action::append;
}

void show_node_list(editor_context& ctx) {
    console& con = ctx.con;
    clear_screen(con);
    write_attr(con,
               "**   " + ctx.editor.current_name + "  RECORD " + ctx.editor.current_area.file_form() + " IS NOW IS",
               ctx.colours.normal_attr);
    int row = 1;
    int column = 1;
    const long long last = listed_last(ctx.editor.polygon);
    for (long long k = 0; k <= last; ++k) {
        // The row is raised before it is used, so a block starts on row 2. Node 40 is the third of
        // the block that starts with node 38: row 4, column 35.
        ++row;
        set_cursor(con, row, column);
        put_node_line(ctx, k);
        new_line(con);
        if (ends_block(k)) {
            column += block_width;
            row = 1;
        }
    }
}

bool enter_node(editor_context& ctx, const decimal& node) {
    const int slot = slot_of(node);
    if (slot < 0) return false;
    const auto at = static_cast<std::size_t>(slot);
    console& con = ctx.con;
    working_polygon& p = ctx.editor.polygon;
    const definition& d = ctx.def;
    set_cursor(con, prompt_row, 0);
    std::string texts[2];
    put_text(con, "ENTER X & Y FOR NODE ");
    put_number(con, node);
    put_text(con, "(ESC TO END)");
    set_cursor(con, field_row, 0);
    clear_below(con);
    set_cursor(con, field_row, 20);
    write_reverse(con, "X=");
    draw_field(con, x_column);
    set_cursor(con, field_row, 45);
    write_reverse(con, "Y=");
    draw_field(con, y_column);
    set_cursor(con, field_row, x_column);

    const int columns[2] = {x_column, y_column};
    // A minus sign starts a field only on a map that reaches below 0 there.
    const bool negative_allowed[2] = {d.min_x.is_negative(), d.min_y.is_negative()};
    const std::string name = name_to_store(ctx.editor);
    int field = 0;  // 0 the X field, 1 the Y field
    for (;;) {
        std::string& text = texts[field];
        set_cursor(con, field_row, columns[field]);
        write_reverse(con, text);
        // The cell the key is echoed into, kept so that a refused key leaves
        // no trace there.
        const int echo_column = columns[field] + static_cast<int>(text.size());
        const video_cell under = con.screen.at(field_row, echo_column);
        const int code = read_key_echo(con);
        switch (node_field_action(text, code, negative_allowed[field])) {
        case field_action::other_field: field = 1 - field; break;
        case field_action::drop_last:
            text.pop_back();
            set_cursor(con, field_row, columns[field]);
            print_line(con, std::string(field_length, ' '));
            break;
        case field_action::bell:
            put_back(con, field_row, echo_column, under);
            bell_and_line_end(con);
            break;
        case field_action::bell_and_other:
            put_back(con, field_row, echo_column, under);
            bell_and_line_end(con);
            field = 1 - field;
            break;
        case field_action::escape: p.end_mark[at] = escape_mark; return false;
        case field_action::accept: {
            if (texts[0].empty()) {
                field = 0;
                break;
            }
            if (texts[1].empty()) {
                field = 1;
                break;
            }
            working_polygon after = p;
            after.work_x[at] = decimal::parse(texts[0]);
            after.work_y[at] = decimal::parse(texts[1]);
            const decimal& x = after.work_x[at];
            const decimal& y = after.work_y[at];
            // Every node the polygon holds lies in the map rectangle, and in
            // a geometry record and, with the others, the status record.
            std::string_view refusal;
            if (x < d.min_x || x > d.max_x || y < d.min_y || y > d.max_y) refusal = out_of_range;
            else if (!node_record_fits(x, y)) refusal = node_too_long;
            else refusal = change_refusal(p, after, name);
            if (refusal.empty()) {
                p.work_x[at] = x;
                p.work_y[at] = y;
                return true;
            }
            // Refused: nothing stored, the reason on row 23, both fields
            // asked again.
            set_cursor(con, notice_row, 0);
            clear_to_eol(con);
            set_cursor(con, notice_row, notice_column);
            ring_bell(con);
            print_line(con, refusal);
            texts[0].clear();
            texts[1].clear();
            draw_field(con, x_column);
            draw_field(con, y_column);
            field = 0;
            break;
        }
        case field_action::append: text.push_back(static_cast<char>(code)); break;
        }
    }
}

editor_next digitise_polygon(editor_context& ctx) {
    working_polygon& p = ctx.editor.polygon;
    const long long last = listed_last(p);
    keep_resume_point(ctx);
    for (long long k = 0; k <= last; ++k) {
        const auto i = static_cast<std::size_t>(k);
        p.work_x[i] = 0;
        p.work_y[i] = 0;
        p.end_mark[i] = 0;
    }
    show_node_list(ctx);
    int row = 1;
    int column = 1;
    for (long long k = 0; k <= last; ++k) {
        ctx.diag.loop_i = decimal::from_integer(k);
        if (!enter_node(ctx, decimal::from_integer(k))) {
            // Esc: the polygon holds the nodes typed so far, none that was
            // not typed.
            p.end_mark[static_cast<std::size_t>(k)] = 0;
            p.last_node = decimal::from_integer(k - 1);
            journal_work(ctx, "ENTRY ENDED");
            return editor_next::editor_menu;
        }
        // The unsaved work holds the nodes typed so far, as Esc would leave
        // them: a node not yet typed is never brought back after a crash.
        journal_typed_nodes(ctx, k, "NODE " + std::to_string(k) + " TYPED");
        ++row;
        set_cursor(ctx.con, row, column);
        put_node_line(ctx, k);
        if (ends_block(k)) {
            column += block_width;
            row = 1;
        }
    }
    return editor_next::node_command_loop;
}

}  // namespace kestran

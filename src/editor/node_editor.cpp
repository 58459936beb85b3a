#include "editor/node_editor.h"

#include <optional>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "console/selector.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "editor/editor_menu.h"
#include "editor/join.h"
#include "editor/node_entry.h"
#include "editor/polygon_helpers.h"
#include "graphics/polygon_display.h"

namespace kestran {
namespace {

// Option i of the options menu stands for the i-th letter.
constexpr std::string_view option_letters = "SIDRPFGAQ";
const char* const option_words[] = {
    "SAVE POLYGON",
    "INSERT NODE",
    "DELETE NODE",
    "DISPLAY ACTIVE POLYGON",
    "LIST COORDINATES ON PRINTER",
    "CLEAR POLYGON/RESTART",
    "GLOBAL X/Y SHIFT",
    "REASSIGN NODES TO AREA",
    "RETURN TO POLYGON SELECT",
};

void show_polygon(editor_context& ctx) {
    display_context d = display_view(ctx);
    show_working_polygon(d);
}

// A node number the operator gave: a whole number from 0 to `highest`.
std::optional<std::size_t> node_within(const decimal& value, const decimal& highest) {
    if (!value.is_whole() || value.is_negative() || value > highest) return std::nullopt;
    return static_cast<std::size_t>(value.to_integer());
}

void refuse(console& con) { console_write(con, "\a"); }

}  // namespace

node_command parse_command_line(std::string_view line) {
    struct letter_command {
        std::string_view letter;
        node_command command;
    };
    static constexpr letter_command letters[] = {
        {"R", node_command::redraw},      {"P", node_command::print},       {"Q", node_command::quit},
        {"D", node_command::delete_node}, {"I", node_command::insert_node}, {"F", node_command::restart},
        {"S", node_command::save},        {"J", node_command::join},        {"G", node_command::shift},
        {"U", node_command::flip},        {"A", node_command::reassign},
    };
    for (const letter_command& l : letters) {
        if (line == l.letter) return l.command;
    }
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') return node_command::edit_node;
    return node_command::options_menu;
}

editor_next node_command_loop(editor_context& ctx) {
    console& con = ctx.con;
    keep_resume_point(ctx);
    show_polygon(ctx);
    for (;;) {
        show_node_list(ctx);
        set_cursor(con, 22, 0);
        clear_to_eol(con);
        set_cursor(con, 22, 0);
        write_attr(con, "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS", ctx.colours.normal_attr);
        std::string line = input_line(con, "?");
        for (;;) {
            line = upper_case(line);
            set_cursor(con, 23, 0);
            clear_below(con);
            set_cursor(con, 23, 0);
            clear_to_eol(con);
            const node_command command = parse_command_line(line);
            switch (command) {
            case node_command::redraw: show_polygon(ctx); break;
            case node_command::print:
                select_printer(con, true);
                print_line(con, ctx.setup.printer_heading);
                print_node_list(ctx);
                break;
            case node_command::quit: return editor_next::editor_menu;
            case node_command::delete_node: delete_node(ctx); return editor_next::node_command_loop;
            case node_command::insert_node: insert_node(ctx); return editor_next::node_command_loop;
            case node_command::restart: return ask_node_count(ctx);
            case node_command::save:
                save_polygon(ctx);
                keep_resume_point(ctx);  // saved and counted now
                return editor_next::editor_menu;
            case node_command::join: join_coordinates(ctx); return editor_next::node_command_loop;
            case node_command::shift: shift_polygon(ctx); return editor_next::node_command_loop;
            case node_command::flip: flip_polygon_y(ctx); return editor_next::node_command_loop;
            case node_command::reassign: reassign_area(ctx); return editor_next::node_command_loop;
            case node_command::edit_node: edit_node(ctx, decimal::parse(line)); return editor_next::node_command_loop;
            case node_command::options_menu: line = std::string(1, editor_options_menu(ctx)); continue;
            }
            break;  // R and P: back to the command prompt
        }
    }
}

char editor_options_menu(editor_context& ctx) {
    clear_screen(ctx.con);
    std::vector<std::string> options;
    for (const char* words : option_words) options.push_back(menu_option_text(words));
    const menu_request request{"SCRN-MAIN5", "POLYGON EDITOR OPTIONS", select_an_option, &options,
                               ctx.setup.database_name};
    const int chosen = select_option(ctx.con, ctx.colours, request);
    return option_letters[static_cast<std::size_t>(chosen - 1)];
}

void edit_node(editor_context& ctx, const decimal& node) {
    if (!node_within(node, ctx.editor.polygon.last_node)) {
        refuse(ctx.con);
        return;
    }
    ctx.diag.loop_i = node;
    show_node_list(ctx);
    enter_node(ctx, node);
}

void delete_node(editor_context& ctx) {
    working_polygon& p = ctx.editor.polygon;
    const std::string answer = input_line(ctx.con, "NODE TO DELETE?");
    if (answer.empty()) return;
    const std::optional<std::size_t> k = node_within(decimal::parse(answer), p.last_node);
    if (!k) {
        refuse(ctx.con);
        return;
    }
    const auto last = static_cast<std::size_t>(p.last_node.to_integer());
    for (std::size_t j = *k; j < last; ++j) {
        p.work_x[j] = p.work_x[j + 1];
        p.work_y[j] = p.work_y[j + 1];
    }
    p.last_node -= decimal(1);
}

void insert_node(editor_context& ctx) {
    working_polygon& p = ctx.editor.polygon;
    const std::string answer = input_fields(ctx.con, "INSERT AFTER WHAT NODE?", 1)[0];
    if (answer.empty()) return;
    const std::optional<std::size_t> k = node_within(decimal::parse(answer), p.last_node);
    if (!k) {
        refuse(ctx.con);
        return;
    }
    if (p.last_node + decimal(1) > ctx.editor.max_node_number) {
        input_fields(ctx.con, "CAN'T INSERT -DELETE FIRST ", 1);
        return;
    }
    const auto after = static_cast<std::size_t>(p.last_node.to_integer()) + 1;
    for (std::size_t j = after; j >= *k + 2; --j) {
        p.work_x[j] = p.work_x[j - 1];
        p.work_y[j] = p.work_y[j - 1];
    }
    p.last_node += decimal(1);
    const decimal node = decimal::from_integer(static_cast<long long>(*k) + 1);
    ctx.diag.loop_i = node;
    show_node_list(ctx);
    enter_node(ctx, node);
}

void save_polygon(editor_context& ctx) {
    const working_polygon& p = ctx.editor.polygon;
    stored_polygon& s = ctx.stored;
    s.node_count = p.last_node + decimal(1);
    const long long count = s.node_count.to_integer();
    for (long long i = 1; i <= count && i <= most_nodes; ++i) {
        const auto n = static_cast<std::size_t>(i);
        s.stored_x[n] = p.work_x[n - 1];
        s.stored_y[n] = p.work_y[n - 1];
    }
    write_polygon(ctx.files, ctx.setup, s, ctx.editor.current_area);
    update_area_status(ctx);
}

void update_area_status(editor_context& ctx) {
    editor_state& e = ctx.editor;
    area_record& a = ctx.area;
    const stored_polygon& s = ctx.stored;
    read_definition(ctx.files, ctx.setup, ctx.def);
    if (e.current_done.is_zero()) ctx.def.loaded_count += decimal(1);
    write_definition(ctx.files, ctx.setup, ctx.def);
    read_definition(ctx.files, ctx.setup, ctx.def);
    read_area_record(ctx.files, ctx.con, ctx.setup, a, e.current_area);
    e.current_name = a.area_name;
    e.current_done = decimal::parse(a.done_flag);
    if (e.pending_name.size() > 1) e.current_name = e.pending_name;
    a.area_name = e.current_name;
    a.done_flag = "1";
    polygon_extents(s, a);
    // The polygon is stored by now; a status record left behind must not
    // pass unnoticed, or the area would look undigitised.
    if (const std::optional<failure> handled = write_area_record(ctx.files, ctx.setup, a, e.current_area)) {
        throw *handled;
    }
    // The area is stored and counted now: saving it again must not count it
    // a second time.
    e.current_done = decimal(1);
}

}  // namespace kestran

#include "editor/node_editor.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/message_row.h"
#include "console/output.h"
#include "console/primitives.h"
#include "console/selector.h"
#include "core/held_signals.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "db/locks.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "editor/edit_history.h"
#include "editor/editor_menu.h"
#include "editor/editor_messages.h"
#include "editor/join.h"
#include "editor/node_entry.h"
#include "editor/polygon_helpers.h"
#include "editor/storable_polygon.h"
#include "editor/work_journal.h"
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

// What row 23 says of an undo or a redo, and the key of each, which the
// options menu names as well.
constexpr std::string_view undone_words = "UNDONE: ";
constexpr std::string_view redone_words = "REDONE: ";
constexpr std::string_view keys_of_history = "     Z UNDO LAST CHANGE     Y REDO";

// The state a command left, as one step of the history and a line of the
// journal of unsaved work.
editor_next recorded(editor_context& ctx, std::string_view command, editor_next next) {
    if (record_step(ctx.editor, command)) journal_work(ctx, command);
    return next;
}

// Z and Y: one step back or forward, said on row 23 of the next prompt; the
// bell when there is none.
std::string step_history(editor_context& ctx, bool back) {
    // A step that brings the editor to another area takes that area's lock
    // first, as A does: refused, the step is not taken and row 23 names the
    // holder, the polygon as it was.
    const edit_history& h = ctx.editor.history;
    if (back ? (!h.steps.empty() && h.at > 0) : h.at + 1 < h.steps.size()) {
        const decimal& to = h.steps[back ? h.at - 1 : h.at + 1].area;
        if (!(to == ctx.editor.current_area) && !take_into_editor(ctx, to)) return ctx.editor.message;
    }
    // A reassignment undone or redone: the save measures the area it comes
    // to by what that area held when the editor left it.
    leave_area(ctx.editor);
    const std::optional<std::string> command = back ? undo_step(ctx.editor) : redo_step(ctx.editor);
    come_back_to_area(ctx.editor);
    if (!command) {
        ring_bell(ctx.con);
        return back ? "NOTHING TO UNDO" : "NOTHING TO REDO";
    }
    keep_resume_point(ctx);  // a reassignment undone is the area again
    std::string said = std::string(back ? undone_words : redone_words) + *command;
    journal_work(ctx, said);
    return said;
}

void show_polygon(editor_context& ctx) {
    display_context d = display_view(ctx);
    show_working_polygon(d);
}

// A node number the operator gave: a whole number from 0 to `highest`.
std::optional<std::size_t> node_within(const decimal& value, const decimal& highest) {
    if (!value.is_whole() || value.is_negative() || value > highest) return std::nullopt;
    return static_cast<std::size_t>(value.to_integer());
}

// Whether an answer is written as a number alone: digits with at most one
// point, blanks around them. A letter or any other text names no node,
// though its numeric value (0) would.
bool number_text(std::string_view answer) {
    const std::size_t first = answer.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    const std::size_t last = answer.find_last_not_of(' ');
    const std::string_view number = answer.substr(first, last - first + 1);
    bool digit = false;
    bool point = false;
    for (const char c : number) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// The node an answer names, or nothing when it names none of the polygon.
std::optional<std::size_t> node_named(std::string_view answer, const decimal& highest) {
    if (!number_text(answer)) return std::nullopt;
    return node_within(decimal::parse(answer), highest);
}

// The text of a node or area number in a message.
std::string number_words(const decimal& n) { return n.file_form(); }

// The file number the definition, status and geometry readers open their
// files on.
constexpr int reader_file_number = 1;

// The files a save writes, as they stood before it (the values read and the
// very bytes its writes reach), and how far its writes have gone.
struct saved_files {
    enum stage : std::uint8_t { none, slot_written, definition_written, status_written };
    definition def;
    area_record area;
    kept_bytes slot;
    kept_bytes definition_bytes;
    kept_bytes status_bytes;
    stage begun = none;
};

// Puts back what a failed save had begun to write, the last write first:
// the status record, the definition, the polygon slot, each as the bytes it
// held (a slot the file did not hold is cut off again). The failure of the
// save is the one shown; a disk that refuses these too changes nothing.
void put_back(editor_context& ctx, const saved_files& before) {
    if (before.begun >= saved_files::status_written) (void)put_back_bytes(ctx.files, before.status_bytes);
    if (before.begun >= saved_files::definition_written) (void)put_back_bytes(ctx.files, before.definition_bytes);
    if (before.begun >= saved_files::slot_written) (void)put_back_bytes(ctx.files, before.slot);
    ctx.def = before.def;
    ctx.area = before.area;
}

// Counts an area that had no stored polygon in the definition's loaded count
// and rewrites the area's status record: `name`, done flag "1" and the
// extents of the saved nodes.
void update_area_status(editor_context& ctx, saved_files& before, const std::string& name) {
    editor_state& e = ctx.editor;
    area_record& a = ctx.area;
    // The loaded count is the number of areas with a stored polygon: an area
    // is counted when it gets its first, whichever way it was chosen.
    if (decimal::parse(before.area.done_flag).is_zero()) ctx.def.loaded_count += decimal(1);
    before.begun = saved_files::definition_written;
    write_definition(ctx.files, ctx.setup, ctx.def);
    a.area_name = name;
    a.done_flag = "1";
    polygon_extents(ctx.stored, a);
    before.begun = saved_files::status_written;
    // A status record left behind must not pass unnoticed, or the area would
    // look undigitised.
    write_area_record(ctx.files, ctx.setup, a, e.current_area);
    e.current_name = name;
    // The area is stored and counted now: saving it again must not count it
    // a second time.
    e.current_done = decimal(1);
}

// What "?" lists: every command of the command line with a few words.
// A command added to the command line is added here too.
void show_command_list(editor_context& ctx) {
    struct command_words {
        const char* typed;
        const char* words;
    };
    static constexpr command_words commands[] = {
        {"0-71", "TYPE THAT NODE AGAIN"},
        {"D", "DELETE A NODE"},
        {"I", "INSERT A NODE AFTER ONE AND TYPE IT"},
        {"S", "SAVE THE POLYGON, THEN THE EDITOR MENU"},
        {"Q", "BACK TO THE EDITOR MENU, NOTHING SAVED"},
        {"R", "DRAW THE POLYGON AGAIN"},
        {"P", "LIST THE NODES ON THE PRINTER"},
        {"F", "START AGAIN: A NEW NODE COUNT, EVERY NODE TYPED"},
        {"G", "SHIFT EVERY NODE BY AN X AND A Y AMOUNT"},
        {"U", "TURN THE POLYGON UPSIDE DOWN ON THE MAP"},
        {"A", "SAVE AS ANOTHER AREA (AND NAME) AT THE NEXT S"},
        {"J", "APPEND A RUN OF ANOTHER AREA'S NODES"},
        {"Z", "UNDO THE LAST CHANGE"},
        {"Y", "REDO WHAT Z UNDID"},
        {"?", "THIS LIST"},
        {"ENTER", "THE OPTIONS MENU"},
    };
    console& con = ctx.con;
    clear_screen(con);
    write_attr(con, "NODE EDITOR COMMANDS", ctx.colours.normal_attr);
    int row = 2;
    for (const command_words& c : commands) {
        set_cursor(con, row++, 2);
        std::string typed = c.typed;
        typed.resize(8, ' ');
        put_text(con, typed + c.words);
    }
    set_cursor(con, row + 1, 2);
    put_text(con, "PRESS ANY KEY");
    (void)read_key(con);
}

// Shows the area's polygon as the disk holds it now in place of the working
// one, drawn and listed, until Return; the working polygon's list after it.
void show_stored_polygon(editor_context& ctx) {
    // A slot that cannot be read (none yet, beyond the file, damaged) is
    // shown as a polygon without nodes.
    stored_polygon slot;
    try {
        if (file_size_kb(ctx.files, ctx.setup.database_name + "GEO") >= 1)
            read_polygon(ctx.files, ctx.con, ctx.setup, slot, ctx.editor.current_area);
    } catch (const failure&) {
        slot = stored_polygon{};
    }
    working_polygon stored_one;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(slot.node_count.to_integer()), most_nodes);
    for (std::size_t n = 1; n <= count; ++n) {
        stored_one.work_x[n - 1] = slot.stored_x[n];
        stored_one.work_y[n - 1] = slot.stored_y[n];
    }
    stored_one.last_node = decimal::from_integer(static_cast<long long>(count)) - decimal(1);
    std::swap(ctx.editor.polygon, stored_one);
    try {
        show_polygon(ctx);
        show_node_list(ctx);
        show_message(ctx.con, "THE STORED POLYGON - PRESS A KEY");
        (void)read_key(ctx.con);
    } catch (...) {
        std::swap(ctx.editor.polygon, stored_one);
        throw;
    }
    std::swap(ctx.editor.polygon, stored_one);
    show_node_list(ctx);
}

// Takes the database's write lock into `gate` when the area's slot and
// status record are still what this editor loaded or last saved. Otherwise
// (another program changed them) the save is refused on row 23, the working
// polygon kept: the operator may look at the stored polygon, or choose to
// save over it. A write lock held elsewhere beyond a moment is refused with
// its holder.
bool stored_as_loaded(editor_context& ctx, std::optional<database_gate>& gate) {
    // The area saved is the one held: after the error screen it may have to
    // be taken again.
    if (ctx.files.locks.area != ctx.editor.current_area.to_integer() && !take_into_editor(ctx, ctx.editor.current_area))
        return false;
    for (;;) {
        gate.emplace(ctx.files, ctx.setup, lock_mode::exclusive);
        if (gate->answer() == lock_answer::refused) {
            refuse(ctx, "DATA BASE BUSY: " + holder_words(gate->holder()) + ", NOT SAVED");
            return false;
        }
        const std::string now = stored_area_bytes(ctx.files);
        if (now == ctx.editor.stored_as_loaded) return true;
        gate.reset();
        for (;;) {
            set_cursor(ctx.con, 23, 0);
            clear_to_eol(ctx.con);
            set_cursor(ctx.con, 23, 0);
            ring_bell(ctx.con);
            const std::string answer =
                upper_case(input_line(ctx.con, "POLYGON CHANGED ON DISK - NOT SAVED. V=VIEW IT O=OVERWRITE CR=BACK"));
            if (answer == "V") {
                show_stored_polygon(ctx);
                continue;
            }
            if (answer != "O") return false;
            ctx.editor.stored_as_loaded = now;
            break;
        }
    }
}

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
        {"U", node_command::flip},        {"A", node_command::reassign},    {"Z", node_command::undo},
        {"Y", node_command::redo},        {"?", node_command::help},
    };
    for (const letter_command& l : letters) {
        if (line == l.letter) return l.command;
    }
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') return node_command::edit_node;
    return node_command::options_menu;
}

editor_next node_command_loop(editor_context& ctx) {
    console& con = ctx.con;
    editor_state& e = ctx.editor;
    keep_resume_point(ctx);
    follow_history(e);
    show_polygon(ctx);
    for (;;) {
        show_node_list(ctx);
        set_cursor(con, 22, 0);
        clear_to_eol(con);
        set_cursor(con, 22, 0);
        write_attr(con, "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS", ctx.colours.normal_attr);
        show_pending_message(ctx);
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
                report(ctx, "NODE LIST SENT TO " + printout_destination(con));
                break;
            case node_command::quit: return editor_next::editor_menu;
            case node_command::delete_node:
                delete_node(ctx);
                return recorded(ctx, "DELETE NODE", editor_next::node_command_loop);
            case node_command::insert_node:
                insert_node(ctx);
                return recorded(ctx, "INSERT NODE", editor_next::node_command_loop);
            case node_command::restart: return recorded(ctx, "RESTART", ask_node_count(ctx));
            case node_command::save:
                if (!save_polygon(ctx)) return editor_next::node_command_loop;
                mark_saved(e);
                keep_resume_point(ctx);  // saved and counted now
                return editor_next::editor_menu;
            case node_command::join:
                join_coordinates(ctx);
                return recorded(ctx, "JOIN", editor_next::node_command_loop);
            case node_command::shift:
                shift_polygon(ctx);
                return recorded(ctx, "GLOBAL X/Y SHIFT", editor_next::node_command_loop);
            case node_command::flip:
                flip_polygon_y(ctx);
                return recorded(ctx, "MIRROR", editor_next::node_command_loop);
            case node_command::reassign:
                reassign_area(ctx);
                return recorded(ctx, "REASSIGN", editor_next::node_command_loop);
            case node_command::edit_node: {
                // A slip (a letter after the digits) names no node.
                if (!number_text(line)) {
                    refuse(ctx, no_such_node);
                    return editor_next::node_command_loop;
                }
                const decimal node = decimal::parse(line);
                edit_node(ctx, node);
                return recorded(ctx, "CHANGE NODE " + node.file_form(), editor_next::node_command_loop);
            }
            case node_command::undo: report(ctx, step_history(ctx, true)); break;
            case node_command::redo: report(ctx, step_history(ctx, false)); break;
            case node_command::help: show_command_list(ctx); break;
            case node_command::options_menu: line = std::string(1, editor_options_menu(ctx)); continue;
            }
            break;  // R, P, Z, Y and ?: back to the command prompt
        }
    }
}

char editor_options_menu(editor_context& ctx) {
    clear_screen(ctx.con);
    std::vector<std::string> options;
    for (const char* words : option_words) options.push_back(menu_option_text(words));
    // The keys of undo and redo, below the options, where the frame shows
    // what the caller left.
    set_cursor(ctx.con, 19, 20);
    write_attr(ctx.con, keys_of_history, ctx.colours.normal_attr);
    const menu_request request{"SCRN-MAIN5", "POLYGON EDITOR OPTIONS", select_an_option, &options,
                               ctx.setup.database_name};
    const int chosen = select_option(ctx.con, ctx.colours, request);
    return option_letters[static_cast<std::size_t>(chosen - 1)];
}

void edit_node(editor_context& ctx, const decimal& node) {
    if (!node_within(node, ctx.editor.polygon.last_node)) {
        refuse(ctx, no_such_node);
        return;
    }
    ctx.diag.loop_i = node;
    show_node_list(ctx);
    // Esc leaves the polygon as it was, its end marks too.
    const working_polygon before = ctx.editor.polygon;
    if (!enter_node(ctx, node)) ctx.editor.polygon = before;
}

void delete_node(editor_context& ctx) {
    working_polygon& p = ctx.editor.polygon;
    const std::string answer = input_line(ctx.con, "NODE TO DELETE?");
    if (answer.empty()) return;
    const std::optional<std::size_t> k = node_named(answer, p.last_node);
    if (!k) {
        refuse(ctx, no_such_node);
        return;
    }
    working_polygon after = p;
    const auto last = static_cast<std::size_t>(after.last_node.to_integer());
    for (std::size_t j = *k; j < last; ++j) {
        after.work_x[j] = after.work_x[j + 1];
        after.work_y[j] = after.work_y[j + 1];
    }
    after.last_node -= decimal(1);
    // A deletion that leaves extents the status record could not hold
    // beside the name is refused.
    if (const std::string_view refusal = change_refusal(p, after, name_to_store(ctx.editor)); !refusal.empty()) {
        refuse(ctx, refusal);
        return;
    }
    p = after;
    report(ctx, "NODE " + std::to_string(*k) + " DELETED");
}

void insert_node(editor_context& ctx) {
    working_polygon& p = ctx.editor.polygon;
    const std::string answer = input_field(ctx.con, "INSERT AFTER WHAT NODE?");
    if (answer.empty()) return;
    const std::optional<std::size_t> k = node_named(answer, p.last_node);
    if (!k) {
        refuse(ctx, no_such_node);
        return;
    }
    if (p.last_node + decimal(1) > ctx.editor.max_node_number) {
        (void)input_line(ctx.con, "CAN'T INSERT -DELETE FIRST ");
        return;
    }
    // An entry ended with Esc cancels the insertion: the polygon as it was,
    // without the copy of the node the insertion shifted.
    const working_polygon before = p;
    const auto after = static_cast<std::size_t>(p.last_node.to_integer()) + 1;
    for (std::size_t j = after; j >= *k + 2; --j) {
        p.work_x[j] = p.work_x[j - 1];
        p.work_y[j] = p.work_y[j - 1];
    }
    p.last_node += decimal(1);
    const decimal node = decimal::from_integer(static_cast<long long>(*k) + 1);
    ctx.diag.loop_i = node;
    show_node_list(ctx);
    if (!enter_node(ctx, node)) p = before;
}

bool save_polygon(editor_context& ctx) {
    editor_state& e = ctx.editor;
    stored_polygon& s = ctx.stored;
    const working_polygon& p = e.polygon;
    s.node_count = p.last_node + decimal(1);
    const long long count = s.node_count.to_integer();
    for (long long i = 1; i <= count && i <= most_nodes; ++i) {
        const auto n = static_cast<std::size_t>(i);
        s.stored_x[n] = p.work_x[n - 1];
        s.stored_y[n] = p.work_y[n - 1];
    }
    // The save's reads and writes happen under the database's write lock,
    // and only over the slot and status record this editor loaded or last
    // saved.
    std::optional<database_gate> gate;
    if (!stored_as_loaded(ctx, gate)) return false;
    // What the save replaces, read before its first write: a read that
    // fails leaves every file as it was.
    read_definition(ctx.files, ctx.setup, ctx.def);
    kept_bytes status_bytes;  // what the status record's write reaches, as read
    {
        const keeping_reads keep(ctx.files, reader_file_number, status_bytes);
        read_area_record(ctx.files, ctx.con, ctx.setup, ctx.area, e.current_area);
    }
    // Every command that changes the nodes or the name refuses what the
    // records cannot hold; a polygon that still cannot be stored (the area's
    // stored name too long beside the extents, or extents a deletion made
    // longer) is refused here, before a write.
    const std::string name = e.pending_name.size() > 1 ? e.pending_name : ctx.area.area_name;
    if (!nodes_storable(p) || !status_storable(p, name)) {
        ring_bell(ctx.con);
        (void)input_line(ctx.con, "CAN'T SAVE -NODES OR NAME TOO LONG ");
        return false;
    }
    const std::optional<stored_polygon> stored_before = nodes_before_save(ctx);
    saved_files before{ctx.def, ctx.area, keep_polygon_slot(ctx.files, ctx.setup, e.current_area),
                       keep_definition(ctx.files, ctx.setup), std::move(status_bytes)};
    // From the first write on, a signal that ends the program waits until
    // the three files are written, or put back as they were.
    const held_signals hold(ending_signals);
    try {
        before.begun = saved_files::slot_written;
        write_polygon(ctx.files, ctx.setup, s, e.current_area);
        update_area_status(ctx, before, name);
    } catch (...) {
        put_back(ctx, before);
        throw;
    }
    e.stored_as_loaded = stored_area_bytes(ctx.files);
    journal_the_save(ctx, stored_before ? &*stored_before : nullptr);
    report(ctx, "POLYGON " + number_words(e.current_area) + " SAVED: " + number_words(s.node_count) + " NODES, " +
                    e.current_name);
    return true;
}

}  // namespace kestran

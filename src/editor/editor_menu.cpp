#include "editor/editor_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/message_row.h"
#include "console/output.h"
#include "console/primitives.h"
#include "console/selector.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "db/locks.h"
#include "db/polygon_geometry.h"
#include "db/record_file.h"
#include "editor/area_names.h"
#include "editor/edit_history.h"
#include "editor/editor_messages.h"
#include "editor/global_replace.h"
#include "editor/node_entry.h"
#include "editor/work_journal.h"
#include "graphics/area_group.h"
#include "graphics/device_selection.h"

namespace kestran {
namespace {

constexpr std::size_t option_width = 40;
// Applied only to names longer than whole_name: 19 characters stay whole, 25 are cut to 20.
constexpr std::size_t longest_name = 20;
constexpr std::size_t whole_name = 18;  // longer names become the pending name
// An index, not a count: nodes are numbered from 0, so 71 admits 72 nodes.
constexpr int highest_node = 71;
// The noun of the area number question.
constexpr std::string_view area_noun = "POLYGON";

// The order is tied to the switch in editor_menu, which counts from 1: moving an entry here means
// moving its case there.
const char* const editor_menu_words[] = {
    "CREATE A NEW POLYGON",
    "EDIT AN EXISTING POLYGON",
    "DISPLAY POLYGONS",
    "LIST COORDINATES TO PRINTER",
    "RETURN TO POLYGON EDIT",
    "GLOBAL SEARCH REPLACE",
    "CHANGE ACTIVE DATA BASE NAME",
    "CHANGE ACTIVE GRAPHICS DEVICE",
    "RETURN TO MENU",
    "RETURN TO DOS",
};

// Each call places its own cursor, so two extents can share a row although each ends with a new
// line.
void write_extent(console& con, int row, int column, std::string_view label, const decimal& value) {
    set_cursor(con, row, column);
    put_text(con, label);
    put_last_number(con, value);
    new_line(con);
}

// The stored text "02" gives 2. Clamping comes before the cast, so "40000" gives 32767 instead of
// a value that depends on the width of int.
int device_number(const std::string& setting) {
    const long long n = decimal::parse(setting).to_rounded_integer();
    return static_cast<int>(std::clamp<long long>(n, -32768, 32767));
}

// An area number the editor can work on: a whole number from 1 up. A number
// above planned_count is refused with its own message by the caller.
bool names_an_area(const decimal& n) { return n.is_whole() && n >= decimal(1); }

// The notice for an area number beyond the database's areas; waits for a key.
void too_large(console& con) {
    print_line(con, "THAT POLYGON ## IS LARGER THAN YOUR DEFINED MAXIMUM");
    print_line(con, "YOU HAVE TO GO TO THE MAIN GEOGRAPHIC MENU TO CHANGE");
    print_line(con, "YOUR MAXIMUM WITH CHANGE # OF POLYGONS.");
    new_line(con);
    print_line(con, "PLEASE PRESS RETURN AND TRY AGAIN");
    read_key(con);
}

// CREATE and EDIT put another polygon in place of the working one: unsaved
// nodes go only when the operator says so (Y), and their journal with them.
bool may_drop_unsaved(editor_context& ctx) {
    editor_state& e = ctx.editor;
    if (!unsaved(e)) return true;
    clear_screen(ctx.con);
    const std::string question = "POLYGON " + e.resume.area.file_form() + " HAS UNSAVED NODES. DROP THEM?(Y/N)";
    const std::string answer = upper_case(input_line(ctx.con, question));
    if (answer != "Y") return false;
    end_journal_work(ctx);
    begin_history(e, true);
    return true;
}

editor_next create_polygon(editor_context& ctx) {
    editor_state& e = ctx.editor;
    if (!may_drop_unsaved(ctx)) return editor_next::editor_menu;
    const decimal n = ask_area_number(ctx, area_noun);
    if (!names_an_area(n)) {
        clear_screen(ctx.con);
        return editor_next::editor_menu;
    }
    e.current_area = n;
    if (e.current_area > ctx.def.planned_count) {
        too_large(ctx.con);
        return editor_next::editor_menu;
    }
    if (!take_into_editor(ctx, n)) return editor_next::editor_menu;
    e.stored_as_loaded = stored_area_bytes(ctx.files);
    load_area_status(ctx);
    e.current_done = 0;
    return confirm_area_name(ctx);
}

editor_next edit_polygon(editor_context& ctx) {
    editor_state& e = ctx.editor;
    if (!may_drop_unsaved(ctx)) return editor_next::editor_menu;
    const decimal n = ask_area_number(ctx, area_noun);
    if (!names_an_area(n)) return editor_next::editor_menu;
    e.current_area = n;
    if (e.current_area > ctx.def.planned_count) {
        too_large(ctx.con);
        return editor_next::editor_menu;
    }
    e.display_label = n.file_form();
    if (!take_into_editor(ctx, n)) return editor_next::editor_menu;
    e.stored_as_loaded = stored_area_bytes(ctx.files);
    load_area_status(ctx);
    return confirm_area_name(ctx);
}

editor_next return_to_polygon_edit(editor_context& ctx) {
    editor_state& e = ctx.editor;
    // After a change of database the polygon belongs to another map: saving
    // it here would overwrite an area of this one. Where nothing can come
    // back the menu says why.
    if (e.resume.area.is_zero()) {
        refuse(ctx, "NO POLYGON TO RETURN TO");
        return editor_next::editor_menu;
    }
    if (e.resume.database != ctx.setup.database_name) {
        refuse(ctx, "THE POLYGON WAS OF DATA BASE " + e.resume.database);
        return editor_next::editor_menu;
    }
    if (e.polygon.last_node.is_negative()) {
        refuse(ctx, "THE POLYGON HAS NO NODES");
        return editor_next::editor_menu;
    }
    // What the area held when it was taken stays the measure of the next
    // save: another operator may have saved it since.
    if (!take_into_editor(ctx, e.resume.area)) return editor_next::editor_menu;
    e.stored_as_loaded = e.resume.stored_as_loaded.empty() ? stored_area_bytes(ctx.files) : e.resume.stored_as_loaded;
    e.current_area = e.resume.area;
    e.current_name = e.resume.name;
    e.pending_name = e.resume.pending_name;
    e.current_done = e.resume.done;
    e.display_label = e.current_area.file_form();
    return editor_next::node_command_loop;
}

// Whether the status record, as the save will write it, holds a new name
// (as the name question stores it) beside the extents: those of the stored
// polygon for an area loaded for editing, those of the map rectangle (the
// widest a digitised polygon can reach) for one digitised afresh. An empty
// answer keeps the name.
bool name_fits_record(const editor_context& ctx, const std::string& name) {
    if (name.empty()) return true;
    area_record renamed = ctx.area;
    if (ctx.editor.current_done != decimal(1)) {
        renamed.area_min_x = ctx.def.min_x;
        renamed.area_max_x = ctx.def.max_x;
        renamed.area_min_y = ctx.def.min_y;
        renamed.area_max_y = ctx.def.max_y;
    }
    renamed.area_name = name.size() > whole_name ? name.substr(0, longest_name) : name;
    renamed.done_flag = "1";
    return area_record_fits(renamed);
}

// Why a new name cannot be stored; empty when it can.
std::string_view name_refusal(const editor_context& ctx, const std::string& name) {
    if (!storable_area_name(name)) return no_double_quote;
    if (!name_fits_record(ctx, name)) return name_too_long;
    return {};
}

// The areas a name found, with their numbers, on a screen of their own
// above the question that asks for one of them: as many as the rows hold.
void list_areas(editor_context& ctx, const std::string& answer, const std::vector<named_area>& found) {
    constexpr std::size_t rows_for_areas = 20;
    console& con = ctx.con;
    clear_screen(con);
    print_line(con, "AREAS NAMED " + answer + ":");
    const std::size_t shown = found.size() > rows_for_areas ? rows_for_areas - 1 : found.size();
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string number = found[i].number.file_form();
        print_line(con, std::string(number.size() < 6 ? 6 - number.size() : 0, ' ') + number + "  " + found[i].name);
    }
    if (shown < found.size()) print_line(con, "AND " + std::to_string(found.size() - shown) + " MORE");
    new_line(con);
}

void group_option(editor_context& ctx, std::string_view mode) {
    ctx.editor.display_label = std::string(mode);
    display_context d = display_view(ctx);
    area_group_option(d, ctx.editor.display_label);
}

}  // namespace

// "DISPLAY POLYGONS" is 16 characters, 21 with the indent, and gets 19 blanks. A text already 40
// or longer is returned uncut.
std::string menu_option_text(std::string_view words) {
    std::string text = "     " + std::string(words);
    if (text.size() < option_width) text.append(option_width - text.size(), ' ');
    return text;
}

editor_next run_polygon_editor(editor_context& ctx) {
    ctx.graphics.active_device = device_number(ctx.setup.editor_device);
    if (file_size_kb(ctx.files, ctx.setup.database_name + "DBD") < 1) return editor_next::leave_to_main_menu;
    read_definition(ctx.files, ctx.setup, ctx.def);
    ctx.editor.max_node_number = highest_node;
    clear_screen(ctx.con);
    const std::string geometry = ctx.setup.database_name + "GEO";
    // Tested before anything is created, so a database that already has geometry goes straight to
    // the menu.
    if (file_size_kb(ctx.files, geometry) >= 1) return editor_next::editor_menu;
    print_line(ctx.con, "NEW DATA FILE ON DISK");
    new_line(ctx.con);
    new_line(ctx.con);
    print_line(ctx.con, "BEFORE DOING THIS YOU NEED THE X/Y ");
    print_line(ctx.con, "COORDINATES FOR YOUR POLYGONS READY.");
    input_line(ctx.con, "ARE YOU RE TO PROCEED");
    create_record_file(ctx.files, geometry, 0, 1);
    // Closed at once: the file only has to exist, and file number 1 is also the one read_settings
    // opens.
    close_record_file(ctx.files, 1);
    return editor_next::editor_menu;
}

editor_next editor_menu(editor_context& ctx) {
    console& con = ctx.con;
    editor_state& e = ctx.editor;
    // No area is in the editor at its menu: its locks go.
    give_back_area(ctx.files);
    clear_screen(con);
    std::vector<std::string> options;
    for (const char* words : editor_menu_words) options.push_back(menu_option_text(words));
    const std::string title = "POLYGON EDITOR-GRAPHICS DRAWING TO " + std::to_string(ctx.graphics.active_device);
    const std::string status =
        "POLYS LOADED=" + ctx.def.loaded_count.file_form() + " POLYS PLANNED=" + ctx.def.planned_count.file_form();
    write_extent(con, 19, 18, "SMALLEST X=", ctx.def.min_x);
    write_extent(con, 19, 45, "LARGEST X   =", ctx.def.max_x);
    write_extent(con, 20, 18, "SMALLEST Y=", ctx.def.min_y);
    write_extent(con, 20, 45, "LARGEST Y   =", ctx.def.max_y);
    const menu_request request{status, title, select_an_option, &options, ctx.setup.database_name};
    show_pending_message(ctx);
    const int chosen = select_option(con, ctx.colours, request);
    e.remembered_area = e.current_area;
    e.current_area = 0;
    switch (chosen) {
    case 1: return create_polygon(ctx);
    case 2: return edit_polygon(ctx);
    case 3: group_option(ctx, "D"); return editor_next::editor_menu;
    case 4: group_option(ctx, "P"); return editor_next::editor_menu;
    case 5: return return_to_polygon_edit(ctx);
    case 6: global_search_replace(ctx); return editor_next::editor_menu;
    case 7: return editor_next::change_database_name;
    case 8: select_output_device(ctx.graphics, con, ctx.files, ctx.colours, ctx.setup); return editor_next::editor_menu;
    case 9: return editor_next::geographic_menu;
    default: return editor_next::leave_to_dos;
    }
}

decimal ask_area_number(editor_context& ctx, std::string_view noun) {
    console& con = ctx.con;
    clear_screen(con);
    const std::string prompt = "ENTER " + std::string(noun) + " NUMBER>";
    write_attr(con, prompt, ctx.colours.normal_attr);
    for (;;) {
        const std::string answer = input_line(con, " ");
        if (reads_as_number(answer)) return decimal::parse(answer);
        // A name: the areas whose names start with it.
        const std::vector<named_area> found = areas_named(ctx, answer);
        if (found.size() == 1) return found.front().number;
        if (found.empty()) {
            refuse(ctx, "NO AREA NAMED " + answer);
            return 0;
        }
        list_areas(ctx, answer, found);
        write_attr(con, prompt, ctx.colours.normal_attr);
    }
}

// current_area must be set first. The record also stays in ctx.area, where name_fits_record later
// tests a new name against its extents.
void load_area_status(editor_context& ctx) {
    read_area_record(ctx.files, ctx.con, ctx.setup, ctx.area, ctx.editor.current_area);
    ctx.editor.current_name = ctx.area.area_name;
    ctx.editor.current_done = decimal::parse(ctx.area.done_flag);
}

editor_next confirm_area_name(editor_context& ctx) {
    console& con = ctx.con;
    editor_state& e = ctx.editor;
    if (e.current_done.is_zero()) {
        clear_screen(con);
        put_text(con, "NEW POLYGON DEF. FOR " + e.current_name + " REC #");
        put_last_number(con, e.current_area);
        new_line(con);
    }
    e.pending_name.clear();
    put_text(con, "ALPHA NAME=" + e.current_name + " CORRECT?(N/CR)");
    const std::string answer = upper_case(input_line(con, "?"));
    if (answer == "N") {
        // A name the status record cannot hold is refused and asked again.
        for (;;) {
            e.pending_name = input_line(con, "NEW NAME ");
            const std::string_view refusal = name_refusal(ctx, e.pending_name);
            if (refusal.empty()) break;
            show_refusal(con, refusal);
        }
        if (!e.pending_name.empty()) e.current_name = e.pending_name;
        if (e.current_name.size() > whole_name) {
            e.current_name = e.current_name.substr(0, longest_name);
            e.pending_name = e.current_name;
        }
    }
    if (e.current_done == decimal(1)) {
        load_working_polygon(ctx);
        return editor_next::node_command_loop;
    }
    // A polygon digitised afresh, even one left half done, is where its
    // history starts: nothing of it is in the database yet.
    const editor_step before = current_step(e);
    const editor_next next = ask_node_count(ctx);
    if (!same_state(before, current_step(e))) begin_history(e, false);
    return next;
}

editor_next ask_node_count(editor_context& ctx) {
    console& con = ctx.con;
    editor_state& e = ctx.editor;
    decimal last;
    for (;;) {
        put_text(con, "HOW MANY X-Y NODES DOES THE POLYGON HAVE?(MAX=");
        put_number(con, e.max_node_number);
        put_text(con, ")");
        const std::string answer = input_line(con, "?");
        if (answer.empty()) return editor_next::editor_menu;
        const auto first = static_cast<unsigned char>(answer[0]);
        // Lets through a minus, a point, a slash or a digit as first character; anything else, a
        // leading blank included, asks again. "-5" passes here but is refused below as less than
        // 1.
        if (first < '-' || first > '9') continue;
        const decimal count = decimal::parse(answer);
        // A count must be a whole number of nodes, at least one; counts above
        // the limit get their own message below.
        if (count <= decimal(most_nodes) && (!count.is_whole() || count < decimal(1))) continue;
        // Nodes are numbered from 0: an answer of 72 gives 71, which equals the limit and passes,
        // while 73 gives 72 and is refused below.
        last = count - decimal(1);
        break;
    }
    clear_prompt_area(con);
    if (last > e.max_node_number) {
        put_text(con, "CAN'T BE DONE,  MAXIMUM = ");
        put_last_number(con, e.max_node_number);
        new_line(con);
        (void)input_line(con, press_return_to_continue);
        return editor_next::editor_menu;
    }
    // Set only once the count is accepted, so a refused one leaves the working polygon intact for
    // RETURN TO POLYGON EDIT.
    e.polygon.last_node = last;
    return digitise_polygon(ctx);
}

void keep_resume_point(editor_context& ctx) {
    editor_state& e = ctx.editor;
    e.resume = {ctx.setup.database_name, e.current_area, e.current_name,
                e.pending_name,          e.current_done, e.stored_as_loaded};
}

bool take_into_editor(editor_context& ctx, const decimal& n) {
    lock_holder holder;
    if (take_area(ctx.files, ctx.setup, n.to_integer(), holder) == lock_answer::refused) {
        refuse(ctx, "POLYGON " + n.file_form() + " IN USE BY " + holder_words(holder));
        return false;
    }
    return true;
}

void say_on_row_23(console& con, std::string_view words) {
    show_refusal(con, std::string(words) + " - PRESS A KEY");
    (void)read_key(con);
}

void load_working_polygon(editor_context& ctx) {
    read_polygon(ctx.files, ctx.con, ctx.setup, ctx.stored, ctx.editor.current_area);
    working_polygon& p = ctx.editor.polygon;
    const long long count = ctx.stored.node_count.to_integer();
    for (long long i = 1; i <= count && i <= most_nodes; ++i) {
        const auto n = static_cast<std::size_t>(i);
        p.work_x[n - 1] = ctx.stored.stored_x[n];
        p.work_y[n - 1] = ctx.stored.stored_y[n];
    }
    p.last_node = ctx.stored.node_count - decimal(1);
    begin_history(ctx.editor, true);
}

}  // namespace kestran

#include "editor/global_replace.h"

#include <optional>
#include <string>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "core/diagnostics.h"
#include "core/error.h"
#include "core/held_signals.h"
#include "db/locks.h"
#include "db/record_file.h"
#include "db/settings.h"
#include "editor/editor_messages.h"

namespace kestran {

namespace {

constexpr std::string_view option_cancelled = "OPTION CANCELLED";
// The file number the status and geometry readers open their files on.
constexpr int reader_file_number = 1;

// What the operator asked for: the values searched and their replacements.
struct replace_request {
    bool x_given = false;
    bool y_given = false;
    decimal old_x;
    decimal old_y;
    decimal new_x;
    decimal new_y;
};

enum class answer : std::uint8_t { search, cancel, ask_again };

// The number of nodes held, whatever the count claims.
int nodes_held(const stored_polygon& polygon) {
    const long long count = polygon.node_count.to_integer();
    if (count < 0) return 0;
    return count > most_nodes ? most_nodes : static_cast<int>(count);
}

// One replacement answer: empty asks the whole option again, a first "Q"
// cancels, anything else is the new value.
answer ask_new_value(console& con, std::string_view prompt, decimal& value) {
    const std::string line = input_line(con, prompt);
    if (line.empty()) return answer::ask_again;
    if (line.front() == 'Q') {
        print_line(con, option_cancelled);
        return answer::cancel;
    }
    value = decimal::parse(line);
    return answer::search;
}

answer ask_request(console& con, replace_request& request) {
    clear_screen(con);
    print_line(con, "           GLOBAL DATA BASE SEARCH REPLACE ");
    new_line(con);
    print_line(con, "OPTION ALLOWS ENTRY OF AN X & Y NODE TO CHANGE");
    request = replace_request{};
    const std::string x = input_line(con, "ENTER THE X TO CHANGE OR ENTER TO IGNORE X ");
    const std::string y = input_line(con, "ENTER THE Y TO CHANGE OR ENTER TO IGNORE Y ");
    request.x_given = !x.empty();
    request.y_given = !y.empty();
    if (request.x_given) request.old_x = decimal::parse(x);
    if (request.y_given) request.old_y = decimal::parse(y);
    if (!request.x_given && !request.y_given) {
        print_line(con, option_cancelled);
        return answer::cancel;
    }
    print_line(con, "PLEASE ENTER THE NEW NODE VALUES (ENTER A Q TO QUIT)");
    if (request.x_given) {
        const answer a = ask_new_value(con, "ENTER THE NEW X ", request.new_x);
        if (a != answer::search) return a;
    }
    if (request.y_given) {
        const answer a = ask_new_value(con, "ENTER THE NEW Y ", request.new_y);
        if (a != answer::search) return a;
    }
    return answer::search;
}

// Replaces the matching coordinates; gives the number of nodes in which
// one or both were replaced.
long long replace_in(stored_polygon& polygon, const replace_request& request, diagnostics& diag) {
    long long nodes_changed = 0;
    const int count = nodes_held(polygon);
    for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
        bool node_changed = false;
        if (request.x_given && polygon.stored_x[i] == request.old_x) {
            polygon.stored_x[i] = request.new_x;
            node_changed = true;
        }
        if (request.y_given && polygon.stored_y[i] == request.old_y) {
            polygon.stored_y[i] = request.new_y;
            node_changed = true;
        }
        if (node_changed) ++nodes_changed;
    }
    // Nothing in the loop can fail, so the counter is set once to where the
    // loop ended.
    if (count > 0) diag.loop_i = count;
    return nodes_changed;
}

// "1 NODE", "2 NODES".
std::string counted(long long n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "S");
}

// Writes the changed area: its status record first, then its polygon. When
// either cannot be written the search stops there, and what was already
// written of the area is put back as the very bytes it held before (the
// status record, and the polygon slot once its write has begun) before the
// failure goes on.
void write_changed_area(record_files& files, const settings& names, const decimal& p, const area_record& area,
                        stored_polygon& stored, const kept_bytes& status_before, const kept_bytes& slot_before) {
    bool polygon_begun = false;
    try {
        write_area_record(files, names, area, p);
        polygon_begun = true;
        write_polygon(files, names, stored, p);
    } catch (const failure&) {
        // A disk that refuses these too leaves the first failure the one to show.
        if (polygon_begun) (void)put_back_bytes(files, slot_before);
        (void)put_back_bytes(files, status_before);
        throw;
    }
}

}  // namespace

void global_search_replace(editor_context& ctx) {
    console& con = ctx.con;
    record_files& files = ctx.files;
    const settings& names = ctx.setup;
    area_record& area = ctx.area;
    stored_polygon& stored = ctx.stored;
    diagnostics& diag = ctx.diag;
    replace_request request;
    for (;;) {
        const answer a = ask_request(con, request);
        if (a == answer::cancel) {
            // The notice stands until the operator has seen it.
            (void)read_key(con);
            return;
        }
        if (a == answer::search) break;
    }
    // Every area is locked for the search, and the writes held from readers:
    // an area in another operator's editor stops it before it starts.
    const whole_database_hold every_area(files, names, "GLOBAL REPLACE");
    if (every_area.answer() == lock_answer::refused) {
        refuse(ctx, "DATA BASE IN USE BY " + holder_words(every_area.holder()));
        return;
    }
    const database_gate gate(files, names, lock_mode::exclusive);
    if (gate.answer() == lock_answer::refused) {
        refuse(ctx, "DATA BASE BUSY: " + holder_words(gate.holder()));
        return;
    }
    print_line(con, "PLEASE STAND-BY FOR A LENGTHY SEARCH");
    show_screen(con);
    // The status and geometry files stay open from the first area to the last.
    record_pass pass(files);
    long long nodes_changed = 0;
    long long areas_changed = 0;
    // The bytes the writes of a changed area would reach, as read; each
    // area's reads empty them first.
    kept_bytes status_before;
    kept_bytes slot_before;
    for (decimal p = 1; p <= ctx.def.area_count; p += decimal(1)) {
        diag.loop_j = p;
        {
            const keeping_reads keep(files, reader_file_number, status_before);
            read_area_record(files, con, names, area, p);
        }
        if (decimal::parse(area.done_flag).is_zero()) continue;
        {
            const keeping_reads keep(files, reader_file_number, slot_before);
            read_polygon(files, con, names, stored, p);
        }
        const long long replaced = replace_in(stored, request, diag);
        if (replaced == 0) continue;
        polygon_extents(stored, area);
        // A signal that ends the program acts between two areas, never
        // inside the writes of one, and no later than the end of the area
        // being written.
        {
            const held_signals hold(ending_signals);
            write_changed_area(files, names, p, area, stored, status_before, slot_before);
        }
        nodes_changed += replaced;
        ++areas_changed;
        if (con.backend != nullptr) con.backend->act_on_ending_signal();
    }
    pass.finish();
    report(ctx, nodes_changed == 0 ? std::string("NO NODE MATCHED")
                                   : counted(nodes_changed, "NODE") + " CHANGED IN " + counted(areas_changed, "AREA"));
}

}  // namespace kestran

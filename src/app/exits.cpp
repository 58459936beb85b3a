#include "app/exits.h"

#include <string>
#include <utility>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "core/error.h"
#include "graphics/map_window.h"

namespace kestran {
namespace {

constexpr std::uint16_t at_chain = 0x0601;

// Node values of the error screen exist only for a node 0 to 72 of arrays
// that have been set up in this run; otherwise a dash stands in their place.
const decimal* node_value(const program_state& s, const std::array<decimal, node_array_size>& values) {
    const decimal& i = s.diag.loop_i;
    if (!s.editor.arrays_ready || !i.is_whole() || i < decimal(0) || i > decimal(72)) return nullptr;
    return &values[static_cast<std::size_t>(i.to_integer())];
}

void put_node_value(program_state& s, const std::array<decimal, node_array_size>& values, bool last) {
    const decimal* value = node_value(s, values);
    if (value == nullptr) {
        put_text(s.con, last ? " -" : " - ");
    } else if (last) {
        put_last_number(s.con, *value);
    } else {
        put_number(s.con, *value);
    }
}

// One axis: the node's coordinate, then the map's bounds, each in a zone.
void put_coordinate_line(program_state& s, const std::array<decimal, node_array_size>& values, const decimal& low,
                         const decimal& high) {
    put_node_value(s, values, false);
    put_zone(s.con);
    put_number(s.con, low);
    put_zone(s.con);
    put_last_number(s.con, high);
    new_line(s.con);
}

void hand_back_terminal(program_state& s) {
    s.con.backend->flush(s.con.screen, nullptr);
    s.con.backend->restore();
}

}  // namespace

place error_screen(program_state& s) {
    console& con = s.con;
    // The error may have come while printing: the screen shows it.
    return_to_screen(con);
    print_line(con, "SORRY, BUT AN ERROR HAS OCCURED ");
    put_text(con, "START=");
    put_number(con, s.diag.group_start);
    put_text(con, "  END=");
    put_number(con, s.diag.group_end);
    put_text(con, " J= ");
    put_number(con, s.diag.loop_j);
    put_text(con, "  I=");
    put_number(con, s.diag.loop_i);
    put_text(con, " PA ");
    put_last_number(con, s.editor.polygon.last_node);
    new_line(con);
    print_line(con, "ZQ41 ERROR >" + s.error.error_code);
    put_number(con, decimal(s.error.error_location));
    put_zone(con);
    put_last_number(con, s.diag.progress_mark);
    new_line(con);
    put_text(con, "PZ");
    put_node_value(s, s.editor.polygon.end_mark, true);
    new_line(con);
    put_coordinate_line(s, s.editor.polygon.work_x, s.def.min_x, s.def.max_x);
    put_coordinate_line(s, s.editor.polygon.work_y, s.def.min_y, s.def.max_y);
    put_number(con, s.editor.current_area);
    put_zone(con);
    put_number(con, s.editor.remembered_area);
    put_zone(con);
    print_line(con, s.editor.display_label);
    if (input_line(con, "?").empty()) {
        // A drawing abandoned by the error would otherwise stay open over the
        // menu (the terminal device covers the whole screen).
        if (device_open(s.graphics)) {
            try {
                close_device(s.graphics);
            } catch (const failure&) {
            }
        }
        s.menu.poly_file_status.clear();
        s.menu.var_file_status.clear();
        // An editor left here keeps its working polygon for its next entry.
        if (std::exchange(s.editor.running, false)) s.editor.left_by_error = true;
        return place::file_status_check;
    }
    s.error.error_handler = place::file_status_check;
    clear_screen(con);
    close_map_device(s.graphics, con);
    return leave_to_dos(s);
}

place leave_to_dos(program_state& s) {
    clear_screen(s.con);
    return end_program_saying(s, "TO USE POLYGON EDITOR AGAIN TYPE KESTRAN ");
}

place leave_to_main_menu(program_state& s) { return chain_to(s, "ZORB.EXE"); }

place end_program(program_state& s, std::string_view farewell, int status) {
    close_all(s.files);
    s.con.printer->close();
    s.farewell = std::string(farewell);
    hand_back_terminal(s);
    s.exit_status = status;
    return place::end;
}

place end_program_saying(program_state& s, std::string_view farewell) {
    print_line(s.con, farewell);
    return end_program(s, farewell);
}

place chain_to(program_state& s, std::string_view program) {
    close_all(s.files);
    s.con.printer->close();
    const auto path = s.chainer.locate(program);
    if (!path) fail(codes::chain_failed, at_chain);
    hand_back_terminal(s);
    s.chainer.replace_process(*path, program);
    s.exit_status = 0;
    return place::end;
}

}  // namespace kestran

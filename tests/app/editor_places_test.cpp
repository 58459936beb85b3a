/*
 * Enters the node command loop directly, joins a stored two-node area with its printed list sent
 * to a refusing printer, and checks that the failure is recorded while the loop carries on.
 */
#include "app/editor_places.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "db/definition.h"
#include "db/polygon_geometry.h"
#include "support/app_fixture.h"

namespace kestran::testing {
namespace {

// A printer that refuses every byte.
class refusing_printer : public printer_port {
public:
    // The test expects this same code and location as the last error in the state.
    void write(std::string_view) override { fail(codes::printer_fault, 0x0201); }
};

class editor_places_test : public app_fixture {};

TEST_F(editor_places_test, a_failure_a_node_command_handled_itself_is_the_last_error_trapped) {
    define_database();
    read_definition(files, state.setup, state.def);
    stored_polygon other;
    other.node_count = 2;
    other.stored_x[1] = 10;
    other.stored_x[2] = 20;
    write_polygon(files, state.setup, other, decimal(2));
    state.editor.arrays_ready = true;
    state.editor.current_area = 1;
    // An older code is planted, so that finding PF afterwards proves it was replaced.
    state.error.error_code = "EF";
    refusing_printer broken;
    state.con.printer = &broken;
    // The loop head's drawing, then J with the printed list asked for.
    h.keys.type("R\r J\r2\rP\r\r\rF\r");
    EXPECT_EQ(node_command_place(state), place::node_command_loop);
    EXPECT_FALSE(h.keys.keys_left());
    EXPECT_EQ(state.error.error_code, "PF");
    EXPECT_EQ(state.error.error_location, 0x0201);
    EXPECT_FALSE(state.editor.handled_failure);
    // The last node began at 0; the two nodes of area 2 bring it to 2, so the join outlived the
    // failed listing.
    EXPECT_EQ(state.editor.polygon.last_node, decimal(2));
}

}  // namespace
}  // namespace kestran::testing

#include "editor/join.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor_fixture.h"
#include "stored_database.h"

namespace kestran::testing {
namespace {

// A printer that takes `room` bytes and then refuses every write.
class failing_printer : public printer_port {
public:
    explicit failing_printer(std::size_t room) : room_(room) {}
    void write(std::string_view bytes) override {
        // A refusal is final: broken_ stays set, so a later write that would fit is refused too.
        // The subtraction below relies on fail not returning, because room_ is unsigned and would
        // wrap.
        if (broken_ || bytes.size() > room_) {
            broken_ = true;
            fail(codes::printer_fault, 0x0201);
        }
        room_ -= bytes.size();
        taken.append(bytes);
    }
    std::string taken;

private:
    std::size_t room_;
    bool broken_ = false;
};

class join_test : public stored_database_test {
protected:
    join_test() {
        // Polygon 2 as stored: nodes (10, 1) to (50, 5); polygon 3 has 72.
        std::vector<std::pair<decimal, decimal>> five;
        for (int i = 1; i <= 5; ++i) five.emplace_back(decimal(10 * i), decimal(i));
        std::vector<std::pair<decimal, decimal>> full;
        for (int i = 1; i <= 72; ++i) full.emplace_back(decimal(i), decimal(-i));
        // The position in this list gives the polygon number, so polygon 1 is the single node
        // (1.5, 2.5).
        store({{"1", {{d("1.5"), d("2.5")}}}, {"1", five}, {"1", full}});
        working_with(3);
    }

    // A working polygon of n nodes (n - 1 as last node), node k at (k + 100, k).
    void working_with(int n) {
        // Starting from a fresh polygon empties the slots above n. The checks for a zero slot
        // behind the joined run depend on it.
        polygon = working_polygon{};
        for (int k = 0; k < n; ++k) {
            polygon.work_x[static_cast<std::size_t>(k)] = decimal(k + 100);
            polygon.work_y[static_cast<std::size_t>(k)] = decimal(k);
        }
        polygon.last_node = decimal(n - 1);
    }

    // The join; the failure it handled itself, if any.
    std::optional<failure> join(std::string_view keys) {
        // A failure the dialogue deals with itself is left in handled_failure; taking it out here
        // keeps it from showing up in the next call. Other failures leave join_coordinates as
        // exceptions and pass through this helper.
        h.keys.type(keys);
        join_coordinates(ctx);
        return std::exchange(editor.handled_failure, std::nullopt);
    }

    // The X values of the working polygon from slot `from` to the last node.
    std::vector<decimal> xs_from(int from) const {
        std::vector<decimal> xs;
        // last_node is an index, not a count, so the loop includes it. With three nodes it is 2,
        // and xs_from(3) is empty when nothing was appended.
        for (long long k = from; k <= polygon.last_node.to_integer(); ++k)
            xs.push_back(polygon.work_x[static_cast<std::size_t>(k)]);
        return xs;
    }
    static std::vector<decimal> numbers(std::initializer_list<int> values) {
        std::vector<decimal> out;
        for (const int v : values) out.emplace_back(v);
        return out;
    }

    working_polygon& polygon = editor.polygon;
};

TEST_F(join_test, a_run_is_appended_forwards_or_backwards_and_cut_to_the_other_polygon) {
    struct example {
        const char* start;
        const char* end;
        const char* direction;
        std::vector<decimal> appended;
    };
    // Typed ends count the other polygon's nodes from 1. "2" to "4" is X 20, 30, 40, and B appends
    // the same nodes from the far end: 40, 30, 20. Ends outside the polygon are cut to it, so -3
    // to 99 becomes 1 to 5, but a run wholly outside, such as 6 to 9, stays empty. Ends in the
    // wrong order are not swapped, and the direction must be a capital F or B.
    const std::vector<example> examples = {
        {"", "", "F", numbers({10, 20, 30, 40, 50})},
        {"", "", "B", numbers({50, 40, 30, 20, 10})},
        {"2", "4", "F", numbers({20, 30, 40})},
        {"2", "4", "B", numbers({40, 30, 20})},
        {"3", "3", "B", numbers({30})},
        {"4", "2", "F", {}},
        {"4", "2", "B", {}},
        {"", "", "f", {}},
        {"", "", "b", {}},
        {"", "", "X", {}},
        {"-3", "99", "F", numbers({10, 20, 30, 40, 50})},
        {"0", "7", "B", numbers({50, 40, 30, 20, 10})},
        {"-1E20", "1E20", "F", numbers({10, 20, 30, 40, 50})},
        {"-1E20", "1E20", "B", numbers({50, 40, 30, 20, 10})},
        {"6", "9", "F", {}},
        {"4.5", "5", "F", numbers({50})},
        // Each typed end with a fraction is taken to its nearest node, so both
        // directions cover the same nodes.
        {"1.4", "3.6", "F", numbers({10, 20, 30, 40})},
        {"1.4", "3.6", "B", numbers({40, 30, 20, 10})},
        {"1.6", "3.4", "F", numbers({20, 30})},
        {"1.6", "3.4", "B", numbers({30, 20})},
        {"0.5", "5.4", "B", numbers({50, 40, 30, 20, 10})},
        {"2.5", "2.4", "F", {}},
    };
    for (const example& e : examples) {
        const std::string label = std::string(e.start) + ".." + e.end + " " + e.direction;
        working_with(3);
        // The answers are, in order: polygon 2, no printed list, start, end, direction. No key may
        // be left over, even for a direction that appends nothing: it is not asked again.
        EXPECT_FALSE(join(std::string("2\r\r") + e.start + "\r" + e.end + "\r" + e.direction + "\r")) << label;
        EXPECT_FALSE(h.keys.keys_left()) << label;
        EXPECT_EQ(polygon.last_node, decimal(2 + static_cast<int>(e.appended.size()))) << label;
        EXPECT_EQ(xs_from(3), e.appended) << label;
        EXPECT_EQ(xs_from(0).front(), decimal(100)) << label;
    }
    // Y travels with X: backwards, the other polygon's last node comes
    // straight after the working polygon's last one.
    working_with(3);
    join("2\r\r\r\rB\r");
    EXPECT_EQ(polygon.work_x[3], d("50"));
    EXPECT_EQ(polygon.work_y[3], d("5"));
    EXPECT_EQ(polygon.work_y[7], d("1"));
    EXPECT_TRUE(polygon.work_x[8].is_zero());
}

TEST_F(join_test, a_working_polygon_takes_nodes_only_up_to_72) {
    struct example {
        int nodes;
        const char* keys;
        int last_node;
    };
    // A polygon of 70 nodes has slots 70 and 71 free, so two of the five nodes fit and the last
    // node becomes 71. With 72 nodes nothing fits; with one node, 71 of the 72 do.
    for (const example& e : {example{70, "2\r\r\r\rF\r", 71}, example{70, "3\r\r\r\rB\r", 71},
                             example{72, "2\r\r\r\rF\r", 71}, example{1, "3\r\r\r\rF\r", 71}}) {
        working_with(e.nodes);
        join(e.keys);
        EXPECT_EQ(polygon.last_node, decimal(e.last_node)) << e.nodes << " " << e.keys;
    }
    working_with(70);
    // The cut falls on the end of the run in the order it is appended: backwards, nodes 72 and 71
    // get in and the rest are dropped. Slot 72 exists but must stay untouched.
    join("3\r\r\r\rB\r");
    EXPECT_EQ(polygon.work_x[70], d("72"));
    EXPECT_EQ(polygon.work_x[71], d("71"));
    EXPECT_TRUE(polygon.work_x[72].is_zero());
}

TEST_F(join_test, joining_a_polygon_with_itself_appends_its_stored_version) {
    working_with(3);  // the working copy of polygon 2 differs from its stored nodes
    join("2\r\r\r\rF\r");
    EXPECT_EQ(xs_from(3), numbers({10, 20, 30, 40, 50}));
    EXPECT_EQ(stored.node_count, decimal(5));
}

TEST_F(join_test, an_unusable_polygon_number_returns_at_once) {
    // Nothing typed cancels; a number of no area says so for the next prompt.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"0", "NO SUCH AREA"},
        {"-2", "NO SUCH AREA"},
        {"4", "NO SUCH AREA"},
        {"0.5", "NO SUCH AREA"},
        {"ABC", "NO AREA NAMED ABC"},
    };
    for (const auto& [number, message] : cases) {
        working_with(3);
        h.con.screen = video_screen{};
        editor.message.clear();
        join(std::string(number) + "\r");
        EXPECT_EQ(polygon.last_node, decimal(2)) << number;
        EXPECT_EQ(row(0), *number ? std::string("ENTER NUMBER TO CONCATENATE ") + number
                                  : std::string("ENTER NUMBER TO CONCATENATE"))
            << number;
        EXPECT_EQ(row(1), "") << number;
        EXPECT_EQ(editor.message, message) << number;
        EXPECT_FALSE(h.keys.keys_left()) << number;
    }
}

TEST_F(join_test, the_dialogue_asks_its_questions_in_turn) {
    join("1\r\r\r\rF\r");
    EXPECT_EQ(row(0), "ENTER NUMBER TO CONCATENATE 1");
    EXPECT_EQ(row(1), "PRESS P TO PRINT LIST OF JOIN COORDINATES OR ENTER TO SKIP");
    EXPECT_EQ(row(2), "ENTER START COORDINATE OR ENTER FOR 0");
    EXPECT_EQ(row(3), "ENTER END COORDINATE OR ENTER FOR LAST");
    EXPECT_EQ(row(4), "DIRECTION F/B F");
    EXPECT_EQ(h.printed.bytes(), "");
    EXPECT_EQ(polygon.work_x[3], d("1.5"));
    // The run stays in the loop counters for the error screen.
    join("2\r\r4\r\rB\r");
    EXPECT_EQ(diag.group_start, d("4"));
    EXPECT_EQ(diag.group_end, d("5"));
}

TEST_F(join_test, the_printed_list_has_no_line_end_between_nodes) {
    join("2\rP\r\r\rF\r");
    EXPECT_EQ(h.printed.bytes(),
              " 1.     10.00      1.00 2.     20.00      2.00 3.     30.00      3.00"
              " 4.     40.00      4.00 5.     50.00      5.00\r\n");
    EXPECT_FALSE(h.con.printer_selected);
    EXPECT_EQ(polygon.last_node, decimal(7));
    // The screen says where the list went, before the next question.
    EXPECT_EQ(row(2), "LIST SENT TO THE PRINTER");
    EXPECT_EQ(row(3), "ENTER START COORDINATE OR ENTER FOR 0");
    // Any answer prints; a polygon of one node gives one 23-character entry.
    h.printed.clear();
    join("1\rno thanks\r\r\rB\r");
    EXPECT_EQ(h.printed.bytes(), " 1.      1.50      2.50\r\n");
}

TEST_F(join_test, a_printer_failure_ends_the_list_and_the_dialogue_goes_on) {
    // The list is one printed line: the printer refuses it whole.
    failing_printer broken(30);
    h.con.printer = &broken;
    const std::optional<failure> printing = join("2\rP\r\r\rF\r");
    ASSERT_TRUE(printing);
    EXPECT_EQ(printing->code(), "PF");
    EXPECT_EQ(broken.taken, "");
    EXPECT_FALSE(h.con.printer_selected);
    EXPECT_EQ(row(2), "ENTER START COORDINATE OR ENTER FOR 0");
    EXPECT_EQ(xs_from(3), numbers({10, 20, 30, 40, 50}));
}

TEST_F(join_test, a_damaged_other_polygon_fails_before_any_change) {
    // The record is 22 bytes long, like those of a real geometry file, and claims 99 nodes for
    // polygon 1 where 72 is the most.
    put_file("d/COUNTY.GEO", "1,99" + spaces(16) + "\r\n");
    // Unlike the printer failure, this one is not handled inside the dialogue but reaches the
    // caller. The working polygon must be as before and the file slot closed again.
    EXPECT_EQ(code_of([&] { join("1\r"); }), "BD");
    EXPECT_EQ(polygon.last_node, decimal(2));
    EXPECT_FALSE(files.slots[1].open);
}

}  // namespace
}  // namespace kestran::testing

namespace kestran::testing {
namespace {

class join_command_test : public editor_fixture {};

TEST_F(join_command_test, j_on_the_command_line_joins_and_goes_back_to_the_loop_head) {
    define_database();
    store_polygon(2, {{10, 1}, {20, 2}});
    set_nodes({{100, 0}});
    editor.current_area = 1;
    // The loop draws the polygon before it reads a command, and keys are taken in the order they
    // were queued, so the display's answers go first.
    answer_display();
    h.keys.type("J\r2\r\r\r\rB\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_FALSE(h.keys.keys_left());
    EXPECT_EQ(editor.polygon.last_node, decimal(2));
    EXPECT_EQ(editor.polygon.work_x[1], decimal(20));
    EXPECT_EQ(editor.polygon.work_x[2], decimal(10));
}

TEST_F(join_command_test, joining_the_polygon_being_edited_appends_its_version_as_last_saved) {
    define_database();
    store_polygon(2, {{10, 1}, {20, 2}});
    // Area 2 is being edited and its working copy has moved on since the save.
    editor.current_area = 2;
    // The three working nodes take slots 0 to 2, so the two saved ones must arrive in slots 3 and
    // 4.
    set_nodes({{500, 5}, {600, 6}, {700, 7}});
    answer_display();
    h.keys.type("J\r2\r\r\r\rF\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.last_node, decimal(4));
    EXPECT_EQ(editor.polygon.work_x[3], decimal(10));
    EXPECT_EQ(editor.polygon.work_x[4], decimal(20));
    EXPECT_EQ(editor.polygon.work_y[4], decimal(2));
}

}  // namespace
}  // namespace kestran::testing

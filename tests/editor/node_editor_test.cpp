/*
 * Drives the node editor's command loop and polygon helpers with queued keys, then checks the
 * polygon, the screen, the printed bytes, the bell count and the database files. The usual path is
 * to define a database, fill the working polygon, queue the answer to the display at the loop
 * head, queue a command with its answers, and run the loop once. Its return value tells whether
 * the caller goes back to the loop head or on to the editor menu. Working nodes sit in slots 0 to
 * last_node, so a polygon of n nodes has last_node n - 1. The keys, the screen, the bell count and
 * the editor state live in the fixture and carry over between cases of one test, which is why the
 * loops reset what they check.
 */
#include "editor/node_editor.h"

#include <algorithm>

#include "console/keyboard.h"
#include "console/output.h"
#include "editor/polygon_helpers.h"
#include "editor_fixture.h"

using namespace kestran;
using kestran::testing::editor_fixture;
using kestran::testing::padded_record;

// A first character that is a digit makes the line a node number whatever follows, so "5x" goes to
// edit_node and is judged there. A letter counts only when it is the whole line: "DX" and "R "
// open the options menu, as do a leading blank and a minus sign.
TEST(command_line, whole_line_dispatch) {
    struct line_case {
        std::string typed;
        node_command command;
    };
    const line_case cases[] = {
        {"r", node_command::redraw},         {"P", node_command::print},         {"q", node_command::quit},
        {"d", node_command::delete_node},    {"I", node_command::insert_node},   {"f", node_command::restart},
        {"s", node_command::save},           {"j", node_command::join},          {"g", node_command::shift},
        {"u", node_command::flip},           {"a", node_command::reassign},      {"", node_command::options_menu},
        {"12", node_command::edit_node},     {"0", node_command::edit_node},     {"5x", node_command::edit_node},
        {" 12", node_command::options_menu}, {" R", node_command::options_menu}, {"R ", node_command::options_menu},
        {"DX", node_command::options_menu},  {"QQ", node_command::options_menu}, {"-1", node_command::options_menu},
        {"X", node_command::options_menu},   {"H", node_command::options_menu},  {"?", node_command::help},
        {"??", node_command::options_menu},
    };
    for (const line_case& c : cases) {
        // The line is put in upper case before it is parsed, so "r" and "P" in the table are
        // matched alike; the parser itself sees capitals only.
        EXPECT_EQ(parse_command_line(upper_case(c.typed)), c.command) << "'" << c.typed << "'";
    }
}

using node_editor_test = editor_fixture;

TEST_F(node_editor_test, lower_case_command_and_the_options_menu) {
    define_database();
    editor.current_area = 1;
    set_nodes({{1, 1}, {2, 2}});
    // The loop shows the polygon before it reads a command, so the answer to that display has to
    // be queued ahead of the command's own keys.
    answer_display();
    h.keys.type("q\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);

    // A leading blank opens the options menu; its last option is Q.
    answer_display();
    h.keys.type(" 1\r");
    // The first and the last option checked below stand on rows 9 and 17, which fits nine options
    // at one row each, so 9 takes the last one.
    choose(9);
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    EXPECT_EQ(row(2).substr(27, 22), "POLYGON EDITOR OPTIONS");
    EXPECT_EQ(row(3).substr(33, 10), "SCRN-MAIN5");
    EXPECT_EQ(row(9).substr(20, 40), "     SAVE POLYGON                       ");
    EXPECT_EQ(row(17).substr(20, 40), "     RETURN TO POLYGON SELECT           ");
    EXPECT_FALSE(h.keys.keys_left());
}

// "?" lists every command letter, undo and redo among them, until a key;
// then the command prompt again, the polygon unchanged.
TEST_F(node_editor_test, question_mark_lists_the_commands) {
    define_database();
    editor.current_area = 1;
    set_nodes({{1, 1}, {2, 2}});
    answer_display();
    // The x is the key that leaves the list, and q with its Return is the next command line. If
    // the list did not take the x, the line would read "XQ" and open the options menu instead of
    // quitting.
    h.keys.type("?\rxq\r");
    h.keys.keep_screens = true;
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    EXPECT_FALSE(h.keys.keys_left());
    // One screen is kept for each key read, so the list is looked for by its heading instead of by
    // a fixed index. The assertion below has to come before the iterator is used, as a missing
    // list leaves it at the end.
    const auto at_list = std::find_if(h.keys.screens.begin(), h.keys.screens.end(), [](const video_screen& seen) {
        return screen_row(seen, 0).starts_with("NODE EDITOR COMMANDS");
    });
    ASSERT_NE(at_list, h.keys.screens.end());
    const std::string rows[] = {
        "NODE EDITOR COMMANDS",
        "",
        "  0-71    TYPE THAT NODE AGAIN",
        "  D       DELETE A NODE",
        "  I       INSERT A NODE AFTER ONE AND TYPE IT",
        "  S       SAVE THE POLYGON, THEN THE EDITOR MENU",
        "  Q       BACK TO THE EDITOR MENU, NOTHING SAVED",
        "  R       DRAW THE POLYGON AGAIN",
        "  P       LIST THE NODES ON THE PRINTER",
        "  F       START AGAIN: A NEW NODE COUNT, EVERY NODE TYPED",
        "  G       SHIFT EVERY NODE BY AN X AND A Y AMOUNT",
        "  U       TURN THE POLYGON UPSIDE DOWN ON THE MAP",
        "  A       SAVE AS ANOTHER AREA (AND NAME) AT THE NEXT S",
        "  J       APPEND A RUN OF ANOTHER AREA'S NODES",
        "  Z       UNDO THE LAST CHANGE",
        "  Y       REDO WHAT Z UNDID",
        "  ?       THIS LIST",
        "  ENTER   THE OPTIONS MENU",
        "",
        "  PRESS ANY KEY",
    };
    // Rows are compared without their trailing blanks; the empty strings in the table stand for
    // blank rows and hold the spacing of the list in place.
    for (int r = 0; r < 20; ++r) {
        std::string text = screen_row(*at_list, r);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        EXPECT_EQ(text, rows[r]) << r;
    }
    EXPECT_EQ(editor.polygon.last_node, decimal(1));
}

// Node 12 is the last of 13, the largest number this polygon accepts, and it takes two digits. Its
// neighbour, node 11, is checked to show that only the named slot was written.
TEST_F(node_editor_test, node_number_opens_its_entry) {
    define_database();
    editor.current_area = 1;
    for (int k = 0; k < 13; ++k) {
        editor.polygon.work_x[static_cast<std::size_t>(k)] = k;
        editor.polygon.work_y[static_cast<std::size_t>(k)] = k;
    }
    editor.polygon.last_node = 12;
    answer_display();
    h.keys.type("12\r");
    type_node("55", "66");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.work_x[12], decimal(55));
    EXPECT_EQ(editor.polygon.work_y[12], decimal(66));
    EXPECT_EQ(editor.polygon.work_x[11], decimal(11));
}

TEST_F(node_editor_test, node_numbers_outside_the_polygon_are_refused) {
    define_database();
    editor.current_area = 1;
    set_nodes({{1, 1}, {2, 2}, {3, 3}});
    // One copy serves all the cases because none may change the polygon; a change made by one case
    // would also fail the cases after it.
    const working_polygon before = editor.polygon;
    struct refused_case {
        std::string keys;
        int bells;
    };
    const refused_case cases[] = {
        {"3\r", 1},    {"72\r", 1},     {"1.5\r", 1},  {"99999999\r", 1}, {"D\r\r", 0},  {"D\r-1\r", 1},
        {"D\r3\r", 1}, {"D\r0.5\r", 1}, {"I\r \r", 0}, {"I\r-1\r", 1},    {"I\r3\r", 1}, {"I\r1.5\r", 1},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.keys);
        h.keys.bells = 0;
        answer_display();
        h.keys.type(c.keys);
        EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
        EXPECT_FALSE(h.keys.keys_left());
        EXPECT_EQ(h.keys.bells, c.bells);
        EXPECT_EQ(editor.polygon.last_node, before.last_node);
        EXPECT_EQ(editor.polygon.work_x, before.work_x);
        EXPECT_EQ(editor.polygon.work_y, before.work_y);
    }
}

// Row 23 as the next command prompt shows it, while its line is typed.
std::string message_at_next_prompt(headless_console& h, editor_context& ctx) {
    // The screens of the case before are dropped so that the index taken from the end below refers
    // to this run of the loop.
    h.keys.keep_screens = true;
    h.keys.screens.clear();
    h.keys.type("R\r q\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    h.keys.keep_screens = false;
    // A screen is kept before each key is taken. The last two keys are q and Return, so the last
    // screen already shows the q and the one before it shows the prompt with its line still empty.
    const video_screen& at_q = h.keys.screens.at(h.keys.screens.size() - 2);
    // The check on row 22 makes sure that the screen picked is a command prompt; without it a
    // message left on row 23 of some other screen could pass for the right one.
    EXPECT_EQ(screen_row(at_q, 22).substr(0, 12), "NODE NUMBER/");
    std::string text = screen_row(at_q, 23);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A slip never changes a node, and every refusal and outcome is told on
// row 23 at the next prompt, the bell with each refusal.
TEST_F(node_editor_test, slips_and_refusals_are_told_on_row_23) {
    define_database();
    // Stored nodes count from 1, working nodes from 0. The two nodes stored for area 2 are what
    // the join cases report as "2 NODES JOINED".
    stored_polygon other;
    other.node_count = 2;
    other.stored_x[1] = 5;
    other.stored_x[2] = 6;
    write_polygon(files, setup, other, 2);
    editor.current_area = 1;
    editor.current_name = "AREA 1";
    struct slip_case {
        std::string keys;
        std::string message;
        int bells;
        bool changes;
    };
    // After J the answers are the area, the print question, the start, the end and the direction,
    // so the number of Returns before a bad answer tells which question refuses it: "ab" is a
    // start, "z" an end and the small "f" a direction. An area may be given by name in either
    // case. "AREA" fits three names and is answered with the list of them, while "X" fits none.
    const slip_case cases[] = {
        {"D\ra\r", "NO SUCH NODE", 1, false},
        {"D\r1a\r", "NO SUCH NODE", 1, false},
        {"D\r9\r", "NO SUCH NODE", 1, false},
        {"I\rx\r", "NO SUCH NODE", 1, false},
        {"2x\r", "NO SUCH NODE", 1, false},
        {"7\r", "NO SUCH NODE", 1, false},
        {"J\r2\r\rab\r", "NO SUCH NODE", 1, false},
        {"J\r2\r\r\rz\r", "NO SUCH NODE", 1, false},
        {"J\r2\r\r\r\rf\r", "DIRECTION MUST BE F OR B", 1, false},
        {"1\r2000\t50\r\x1b", "", 1, false},
        {"D\r2\r", "NODE 2 DELETED", 0, true},
        {"J\r2\r\r\r\rB\r", "2 NODES JOINED", 0, true},
        {"J\rarea 2\r\r\r\rF\r", "2 NODES JOINED", 0, true},
        {"J\rAREA\r", "AREAS: 1 AREA 1 2 AREA 2 3 AREA 3", 1, false},
        {"J\rX\r", "NO AREA NAMED X", 1, false},
        {"A\r1.5\r", "NO SUCH AREA", 1, false},
    };
    for (const slip_case& c : cases) {
        SCOPED_TRACE(c.keys);
        set_nodes({{10, 10}, {20, 20}, {30, 30}});
        const working_polygon before = editor.polygon;
        h.keys.bells = 0;
        answer_display();
        h.keys.type(c.keys);
        (void)node_command_loop(ctx);
        // The bells are read before message_at_next_prompt, which runs the loop once more with
        // further keys.
        EXPECT_EQ(h.keys.bells, c.bells);
        // Cases that do change the polygon are judged by their message alone, which names the node
        // deleted or the number of nodes joined.
        if (!c.changes) {
            EXPECT_EQ(editor.polygon.last_node, before.last_node);
            EXPECT_EQ(editor.polygon.work_x, before.work_x);
            EXPECT_EQ(editor.polygon.work_y, before.work_y);
        }
        EXPECT_EQ(message_at_next_prompt(h, ctx), c.message);
        EXPECT_FALSE(h.keys.keys_left());
    }

    // A printout says where it went, at the prompt it comes back to.
    answer_display();
    // Printing comes back to the prompt within the same call of the loop, so the q line is queued
    // together with the P line and no second display is answered.
    h.keys.type("P\rq\r");
    h.keys.keep_screens = true;
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    EXPECT_EQ(screen_row(h.keys.screens.at(h.keys.screens.size() - 2), 23),
              "NODE LIST SENT TO THE PRINTER" + std::string(51, ' '));
}

// Every node the polygon holds lies in the map rectangle (X 0 to 1000, Y 0
// to 500): a change, an insert, a shift or a mirror that would put one
// outside is refused with "INPUT OUT OF RANGE " and asked again.
TEST_F(node_editor_test, nodes_stay_in_the_map_rectangle) {
    define_database();
    editor.current_area = 1;
    struct range_case {
        std::string keys;     // after the loop head's display
        std::string row23;    // at a key wait after the refusal
        std::vector<int> xs;  // afterwards
        std::vector<int> ys;
    };
    const std::string refused = std::string(15, ' ') + "INPUT OUT OF RANGE ";
    // The limits themselves are allowed: 500.01 is refused and 500 taken, 1000.5 refused and 1000
    // taken. Shifting Y by 490 would move node 1 from 20 to 510, so the questions come again and
    // two empty answers then leave the polygon alone. The last case moves X 10 to 0 and Y 20 to
    // 500, both on the edge, and passes without a refusal.
    const range_case cases[] = {
        {"0\r2000\t50\r5\t6\r", refused, {5, 20}, {6, 20}},
        {"1\r5\t500.01\r7\t500\r", refused, {10, 7}, {10, 500}},
        {"I\r0\r1000.5\t0\r1000\t0\r", refused, {10, 1000, 20}, {10, 0, 20}},
        {"G\r0\r490\r\r\r", "INPUT OUT OF RANGE ", {10, 20}, {10, 20}},
        {"G\r-10\r480\r", "", {0, 10}, {490, 500}},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.keys);
        set_nodes({{10, 10}, {20, 20}});
        h.keys.bells = 0;
        h.keys.keep_screens = true;
        h.keys.screens.clear();
        answer_display();
        h.keys.type(c.keys);
        EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
        EXPECT_FALSE(h.keys.keys_left());
        h.keys.keep_screens = false;
        if (!c.row23.empty()) {
            const std::string expected = c.row23 + std::string(80 - c.row23.size(), ' ');
            // The refusal is looked for on all the kept screens, since it stands on row 23 only
            // while the answers are being asked again and the number of key waits differs from
            // case to case.
            EXPECT_TRUE(std::any_of(h.keys.screens.begin(), h.keys.screens.end(),
                                    [&](const video_screen& seen) { return screen_row(seen, 23) == expected; }));
            EXPECT_EQ(h.keys.bells, 1);
        }
        // The count is asserted before the loop so that no slot beyond the last node is compared,
        // where old coordinates may remain.
        ASSERT_EQ(editor.polygon.last_node, decimal(static_cast<int>(c.xs.size()) - 1));
        for (std::size_t k = 0; k < c.xs.size(); ++k) {
            EXPECT_EQ(editor.polygon.work_x[k], decimal(c.xs[k])) << k;
            EXPECT_EQ(editor.polygon.work_y[k], decimal(c.ys[k])) << k;
        }
    }

    // A polygon another program left partly outside can be brought back
    // inside: its outside node moves freely, a node inside stays inside.
    set_nodes({{1200, 50}, {600, 20}});
    answer_display();
    // 1200 - 500 is 700 and 600 - 500 is 100. Both results lie inside the map, so the shift is
    // taken although node 0 started outside.
    h.keys.type("G\r-500\r0\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.work_x[0], decimal(700));
    EXPECT_EQ(editor.polygon.work_x[1], decimal(100));
    set_nodes({{2000, 50}, {20, 20}});
    answer_display();
    h.keys.type("0\r900\t50\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.work_x[0], decimal(900));
}

// The mirror turns the polygon over within the map's Y range, so that it
// stays on a map that does not start at Y 0; on one from 0 it is max_y - Y.
TEST_F(node_editor_test, mirror_stays_on_the_map) {
    define_database();
    editor.current_area = 1;
    // With Y from 100 to 500 the mirrored value is 600 - Y, so 150 becomes 450 and 500 becomes
    // 100. Taking 500 - Y instead would turn the second node's 500 into 0, below the lower edge of
    // this map.
    def.min_y = 100;
    set_nodes({{10, 150}, {20, 500}});
    flip_polygon_y(ctx);
    EXPECT_EQ(editor.polygon.work_y[0], decimal(450));
    EXPECT_EQ(editor.polygon.work_y[1], decimal(100));
    EXPECT_EQ(h.keys.bells, 0);
}

// Deleting moves the later nodes down one slot and lowers last_node from 2 to 1. Nothing clears
// the slot left over, so last_node alone says which slots hold nodes.
TEST_F(node_editor_test, delete_node_zero_of_three) {
    define_database();
    editor.current_area = 1;
    set_nodes({{10, 11}, {20, 21}, {30, 31}});
    answer_display();
    h.keys.type("D\r0\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.last_node, decimal(1));
    EXPECT_EQ(editor.polygon.work_x[0], decimal(20));
    EXPECT_EQ(editor.polygon.work_y[1], decimal(31));
    EXPECT_EQ(editor.polygon.work_x[2], decimal(30));  // the vacated slot keeps its coordinates
    EXPECT_EQ(trimmed(23), "NODE TO DELETE? 0");
}

TEST_F(node_editor_test, insert_after_node_two_of_five) {
    define_database();
    editor.current_area = 1;
    set_nodes({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    answer_display();
    h.keys.type("I\r2\r");
    h.keys.type("5\t6\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.last_node, decimal(5));
    // Old nodes 3 and 4 move up to slots 4 and 5 before the new node is asked for. Slot 3 holds
    // its old value until the typed 5 and 6 replace it, which is why the list drawn in between,
    // with node k on row k + 2, shows the same node twice.
    const int xs[] = {0, 1, 2, 5, 3, 4};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(editor.polygon.work_x[static_cast<std::size_t>(k)], decimal(xs[k])) << k;
    // While node 3 is asked, the list shows nodes 3 and 4 equal.
    EXPECT_EQ(trimmed(5), "  3    3.0    3.0");
    EXPECT_EQ(trimmed(6), "  4    3.0    3.0");
    EXPECT_EQ(trimmed(7), "  5    4.0    4.0");
    EXPECT_EQ(trimmed(21), "ENTER X & Y FOR NODE  3 (ESC TO END)");
}

// Esc in the entry of an insert or a change cancels the command: the
// polygon as it was, without the copy of the node an insert shifted, end
// marks included.
TEST_F(node_editor_test, escape_cancels_an_insert_or_a_change) {
    define_database();
    editor.current_area = 1;
    // Esc comes at different stages: before anything is typed, after an X and its tab, and with
    // both coordinates typed but no Return yet. The inserts are made in the middle, after the last
    // node and after node 0.
    const char* const commands[] = {"I\r2\r\x1b", "I\r4\r7\t\x1b", "I\r0\r\x1b", "3\r1\t1\x1b", "0\r\x1b"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        set_nodes({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
        // An insert moves node 4 into slot 5 and would overwrite this 9. The cancel has to bring
        // it back too, and the comparison of the whole arrays below would show if it did not.
        editor.polygon.work_x[5] = 9;  // beyond the last node
        const working_polygon before = editor.polygon;
        answer_display();
        h.keys.type(command);
        EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
        EXPECT_FALSE(h.keys.keys_left());
        EXPECT_EQ(editor.polygon.last_node, before.last_node);
        EXPECT_EQ(editor.polygon.work_x, before.work_x);
        EXPECT_EQ(editor.polygon.work_y, before.work_y);
        EXPECT_EQ(editor.polygon.end_mark, before.end_mark);
    }
}

// A change or an insert typed too long for a node record rings the bell and
// asks the node again; nothing of it is stored.
TEST_F(node_editor_test, change_and_insert_refuse_a_node_too_long_for_its_record) {
    define_database();
    editor.current_area = 1;
    editor.current_name = "AREA 1";
    // Each number takes 10 characters, 21 with the comma, while a node record of 22 bytes leaves
    // 20 before its line end. Both values lie inside the map, so it is the length that is refused
    // and not the range.
    const std::string too_long = "123.456789\t123.456789\r";
    struct command_case {
        const char* command;
        int last_node;  // afterwards
        std::size_t slot;
    };
    // Both commands end up writing slot 1: the first changes node 1 and the second inserts after
    // node 0. Only the insert raises last_node, from 1 to 2.
    for (const command_case& c : {command_case{"1\r", 1, 1}, command_case{"I\r0\r", 2, 1}}) {
        SCOPED_TRACE(c.command);
        set_nodes({{1, 1}, {2, 2}});
        h.keys.bells = 0;
        answer_display();
        h.keys.type(c.command + too_long + "7\t8\r");
        EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
        EXPECT_FALSE(h.keys.keys_left());
        EXPECT_EQ(h.keys.bells, 1);
        EXPECT_EQ(editor.polygon.last_node, decimal(c.last_node));
        EXPECT_EQ(editor.polygon.work_x[c.slot], decimal(7));
        EXPECT_EQ(editor.polygon.work_y[c.slot], decimal(8));
    }
}

TEST_F(node_editor_test, insert_at_seventy_one_and_seventy_two_nodes) {
    define_database();
    editor.current_area = 1;
    // A last node of 70 means 71 nodes, which leaves one slot free. The insert after node 70 fills
    // slot 71, the 72nd and last, so the next insert has to be refused.
    editor.polygon.last_node = 70;
    answer_display();
    h.keys.type("I\r70\r1\t2\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.last_node, decimal(71));
    EXPECT_EQ(editor.polygon.work_x[71], decimal(1));

    // The refusal takes a bare Return.
    answer_display();
    h.keys.type("I\r5\r\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.last_node, decimal(71));
    EXPECT_EQ(trimmed(23), "CAN'T INSERT -DELETE FIRST");  // scrolled up by the answer
    EXPECT_FALSE(h.keys.keys_left());

    // An empty answer to the question inserts nothing.
    answer_display();
    // No extra Return is queued for a refusal: when no node is named, the full polygon is not
    // reported.
    h.keys.type("I\r\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.last_node, decimal(71));
    EXPECT_FALSE(h.keys.keys_left());
}

TEST_F(node_editor_test, redraw_returns_to_the_prompt_and_print_lists_the_nodes) {
    define_database();
    editor.current_area = 1;
    // The second node has a negative X and a Y of eight digits, to show that the printed columns
    // stay in line for both.
    set_nodes({{100, 200}, {-5, 12345678}, {0, 0}});
    answer_display();
    h.keys.type("r\r");
    answer_display();  // the redraw, and no second one after it
    h.keys.type("\r");
    // The menu's option and the typed R each draw the polygon and then wait for a command, so one
    // answer to a display is queued after each of them and none is left over.
    choose(4);  // the options menu's DISPLAY ACTIVE POLYGON: the same
    answer_display();
    h.keys.type("P\rQ\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    EXPECT_FALSE(h.keys.keys_left());
    EXPECT_EQ(h.printed.bytes(),
              "TOWNS OF THE VALLEY\r\n"
              "<     0>       100.000         200.000  \r\n"
              "<     1>        -5.000    12345678.000  \r\n"
              "<     2>         0.000           0.000  \r\n"
              "----------------------------------------------\r\n");
    EXPECT_FALSE(h.con.printer_selected);
    EXPECT_EQ(h.printed.jobs_ended, 1);  // handed over once the listing is done

    h.printed.clear();
    editor.polygon.last_node = -1;
    // Selecting the printer and printing the heading are the caller's part; print_node_list adds
    // the nodes, the closing rule and the end of the job. With last_node at -1 there are no nodes,
    // so the rule follows the heading directly.
    select_printer(h.con, true);
    put_text(h.con, setup.printer_heading);
    new_line(h.con);
    print_node_list(ctx);
    EXPECT_EQ(h.printed.bytes(), "TOWNS OF THE VALLEY\r\n----------------------------------------------\r\n");
    EXPECT_EQ(h.printed.jobs_ended, 1);
}

// A map in degrees lists its nodes with the decimals they have: on the
// screen as far as the list's columns hold them, on the printer whole.
TEST_F(node_editor_test, a_degree_map_lists_its_decimals) {
    define_database();
    // The four parsed numbers are the limits in the order least X, greatest X, least Y, greatest
    // Y. The nodes below lie within them.
    def = definition{
        0, 3, decimal::parse("-84.5"), decimal::parse("-75.4"), decimal::parse("33.8"), decimal::parse("36.6"), 3};
    editor.current_area = 1;
    editor.current_name = "WAKE";
    const char* const xy[][2] = {{"-78.712345", "35.987654"}, {"-78.7", "36"}, {"-79.018135", "36.01"}};
    for (std::size_t k = 0; k < 3; ++k) {
        editor.polygon.work_x[k] = decimal::parse(xy[k][0]);
        editor.polygon.work_y[k] = decimal::parse(xy[k][1]);
    }
    editor.polygon.last_node = 2;
    answer_display();
    h.keys.type("P\rQ\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    // A coordinate gets six characters on the screen. -78.712345 is rounded to -78.71 and
    // 35.987654 to 35.988, as many decimals as fit, while a whole number such as 36 still shows
    // one.
    EXPECT_EQ(trimmed(2), "  0 -78.71 35.988");
    EXPECT_EQ(trimmed(3), "  1  -78.7   36.0");
    EXPECT_EQ(trimmed(4), "  2 -79.02  36.01");
    // The printer shows at least three decimals and more where the value has them: 36.01 is filled
    // up to 36.010, and 35.987654 is printed whole.
    EXPECT_EQ(h.printed.bytes(),
              "TOWNS OF THE VALLEY\r\n"
              "<     0>    -78.712345       35.987654  \r\n"
              "<     1>       -78.700          36.000  \r\n"
              "<     2>    -79.018135          36.010  \r\n"
              "----------------------------------------------\r\n");
}

TEST_F(node_editor_test, save_extents_start_from_the_first_node) {
    setup.database_name = "C:STATE.";
    def = definition{0, 2, 0, 900000, 0, 900000, 2};
    write_definition(files, setup, def);
    area_record r{"TITLE", "0", 0, 0, 0, 0};
    ASSERT_NO_THROW(write_area_record(files, setup, r, 0));
    r = area_record{"TRACT", "0", 0, 0, 0, 0};
    ASSERT_NO_THROW(write_area_record(files, setup, r, 1));
    ASSERT_NO_THROW(write_area_record(files, setup, r, 2));
    editor.current_area = 1;
    // Every X here is above 32000, the starting value that a polygon without nodes leaves in its
    // record below. A search for the least X that began at 32000 would store that number instead
    // of 512000, so the extents have to begin with node 0.
    set_nodes({{512000, 40100}, {515000, 40000}, {513000, 47000}});
    save_polygon(ctx);
    // Records are 70 bytes long and record 0 holds the title, so area 1 starts at byte 70. The
    // extents are written as least X, greatest X, least Y, greatest Y.
    EXPECT_EQ(file_bytes("STATE.REC").substr(70, 70), padded_record("\"TRACT\",\"1\",512000,515000,40000,47000", 70));

    editor.current_area = 2;
    editor.current_done = 0;
    editor.polygon.last_node = -1;
    save_polygon(ctx);
    // A polygon without nodes keeps the starting extents, in which the least value lies above the
    // greatest.
    EXPECT_EQ(file_bytes("STATE.REC").substr(2 * 70, 70),
              padded_record("\"TRACT\",\"1\",32000,-32000,32000,-32000", 70));
    // An area takes 73 records of 22 bytes: a head with the area number and the node count, then
    // room for 72 nodes. Area 2 therefore begins at byte 1606, and its head here gives a count of
    // 0.
    EXPECT_EQ(file_bytes("STATE.GEO").substr(73 * 22, 22), padded_record("2,0", 22));
    EXPECT_EQ(def.loaded_count, decimal(2));
}

TEST_F(node_editor_test, status_record_that_cannot_be_written_reaches_the_error_screen) {
    define_database();
    editor.current_area = 1;
    set_nodes({{1, 2}, {3, 4}});
    // How many blocks a save writes, and how many of them are the status record's.
    const int before = disk.calls(faulty_disk::call::write_block);
    save_polygon(ctx);
    const int total = disk.calls(faulty_disk::call::write_block) - before;
    const int status_before = disk.calls(faulty_disk::call::write_block);
    // Writing the status record by itself gives its share of the blocks counted for the whole
    // save.
    ASSERT_NO_THROW(write_area_record(files, setup, area, 1));
    const int status_blocks = disk.calls(faulty_disk::call::write_block) - status_before;
    const std::string rec = file_bytes("TOWNS.REC");

    set_nodes({{5, 6}, {7, 8}, {9, 10}});
    // The status record is written last, so the first of its blocks is number total -
    // status_blocks + 1. With 20 blocks in all and 2 for the status record that would be block 19.
    // By then the new geometry is already on the disk, and the save has to take it back.
    disk.fail_at(faulty_disk::call::write_block, total - status_blocks + 1, faulty_disk::fault::disk_full);
    const std::optional<failure> error = failure_of([&] { save_polygon(ctx); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "DW");
    // The fault is removed before the files are read back for comparison.
    disk.heal();
    // The save is undone: the slot holds the polygon saved before.
    EXPECT_EQ(file_bytes("TOWNS.GEO").substr(0, 3 * 22),
              padded_record("1,2", 22) + padded_record("1,2", 22) + padded_record("3,4", 22));
    EXPECT_EQ(file_bytes("TOWNS.REC"), rec);
}

using polygon_helpers_test = editor_fixture;

TEST_F(polygon_helpers_test, reassign_area) {
    define_database();
    struct reassign_case {
        std::string keys;
        int area;          // current_area afterwards
        std::string name;  // current_name afterwards
        std::string pending;
        std::string shown;  // the row with the last message, empty for none
    };
    // The area and the name are settled apart. An empty, blank or one-character answer to the name
    // question still moves the polygon to area 2 but leaves current_name and pending_name as they
    // were. A name that is taken goes into both, cut to 20 characters. An area that is out of
    // range or has a fraction changes neither.
    const reassign_case cases[] = {
        // An empty answer, or a blank one, leaves at once.
        {"\r", 1, "AREA 1", "", ""},
        {" \r", 1, "AREA 1", "", ""},
        {"0\r\r", 1, "AREA 1", "", "Too Small A Value PUSH RETURN"},
        {"4\r\r", 1, "AREA 1", "", "Too Large A Value PUSH RETURN"},
        {"1.5\r", 1, "AREA 1", "", ""},
        {"2\r\r", 2, "AREA 1", "", ""},
        {"2\r \r", 2, "AREA 1", "", ""},
        {"2\rX\r", 2, "AREA 1", "", ""},
        {"3\rA NAME LONGER THAN TWENTY\r", 3, "A NAME LONGER THAN T", "A NAME LONGER THAN T", ""},
        // A double quote, quoted or not, would garble the status record.
        {"2\r\"AB\"\"CD\"\rAB\"CD\rABCD\r", 2, "ABCD", "ABCD", ""},
        {"2,3\r3\rSOUTH\r", 3, "SOUTH", "SOUTH", ""},
    };
    for (const reassign_case& c : cases) {
        SCOPED_TRACE(c.keys);
        editor.current_area = 1;
        editor.current_name = "AREA 1";
        editor.pending_name.clear();
        h.con.screen = video_screen{};
        h.keys.type(c.keys);
        reassign_area(ctx);
        EXPECT_FALSE(h.keys.keys_left());
        EXPECT_EQ(editor.current_area, decimal(c.area));
        EXPECT_EQ(editor.current_name, c.name);
        EXPECT_EQ(editor.pending_name, c.pending);
        if (!c.shown.empty()) {
            EXPECT_EQ(trimmed(1).substr(0, c.shown.size()), c.shown);
        }
    }
    // The screen is cleared for each case, so these rows belong to the last one. There "2,3" gives
    // two values to a question for one number and is asked again, after which 3 is taken.
    EXPECT_EQ(trimmed(1), "improper input - reenter");
    EXPECT_EQ(trimmed(3), "The Name or ID of the area is AREA 1");
    EXPECT_EQ(editor.display_label, "3");
}

// The map's Y runs from 0 to 500, so the mirror turns 100 into 400 and 450 into 50, and a second
// mirror brings both back. Empty answers to the shift count as 0.
TEST_F(polygon_helpers_test, flip_and_shift) {
    define_database();
    editor.current_area = 1;
    set_nodes({{10, 100}, {20, 450}});
    flip_polygon_y(ctx);
    EXPECT_EQ(editor.polygon.work_y[0], decimal(400));
    EXPECT_EQ(editor.polygon.work_y[1], decimal(50));
    flip_polygon_y(ctx);
    EXPECT_EQ(editor.polygon.work_y[0], decimal(100));
    EXPECT_EQ(editor.polygon.work_y[1], decimal(450));

    h.keys.type("\r\r");
    shift_polygon(ctx);
    EXPECT_EQ(editor.polygon.work_x[0], decimal(10));
    EXPECT_EQ(editor.polygon.work_y[1], decimal(450));

    h.keys.type("10\r-2.5\r");
    shift_polygon(ctx);
    EXPECT_EQ(editor.polygon.work_x[0], decimal(20));
    EXPECT_EQ(editor.polygon.work_y[0], d("97.5"));
    EXPECT_EQ(editor.polygon.work_x[1], decimal(30));
    EXPECT_EQ(editor.polygon.work_y[1], d("447.5"));
    EXPECT_EQ(trimmed(2), "  0   20.0   97.5");

    // Three values are typed where one is asked, in the very form the prompt gives as its example.
    // The first one is used, and X goes from 20 to 15.
    h.keys.type("-5,0,5\r\r");
    shift_polygon(ctx);
    EXPECT_EQ(editor.polygon.work_x[0], decimal(15));
}

// Four nodes whose extents take 40 characters of a status record: with a
// name of 18 characters the record is full, with more it cannot be written.
void set_wide_nodes(editor_state& e) {
    // Each node alone supplies one of the four extremes, so leaving one out shortens the extents.
    // A status record of 70 bytes has 68 before its line end. The name's quotes, the done mark and
    // their commas take 7, and the extents with three commas take 43, which leaves 18 for the
    // name.
    const char* const xy[4][2] = {{"-123.45678", "1"}, {"1234.56789", "1"}, {"1", "-123.45678"}, {"1", "1234.56789"}};
    for (std::size_t k = 0; k < 4; ++k) {
        e.polygon.work_x[k] = decimal::parse(xy[k][0]);
        e.polygon.work_y[k] = decimal::parse(xy[k][1]);
    }
    e.polygon.last_node = 3;
}

TEST_F(polygon_helpers_test, shift_and_mirror_refuse_what_the_records_cannot_hold) {
    define_database();
    editor.current_area = 1;
    editor.current_name = "AREA 1";
    // 123456.789 and 1234.5678 take the 19 characters of a node record.
    editor.polygon.work_x[0] = d("123456.789");
    editor.polygon.work_y[0] = d("1234.5678");
    editor.polygon.last_node = 0;
    h.keys.keep_screens = true;
    // Adding 0.00001 makes Y 1234.56781, one character longer. With the 10 characters of X that is
    // 20, one more than fits beside the comma, so the shift is refused and both questions come
    // again for the two empty answers.
    h.keys.type("0\r0.00001\r\r\r");
    shift_polygon(ctx);
    EXPECT_FALSE(h.keys.keys_left());
    EXPECT_EQ(h.keys.bells, 1);
    EXPECT_EQ(editor.polygon.work_y[0], d("1234.5678"));
    // Asked again on the rows of the first question, the answers gone.
    ASSERT_EQ(h.keys.screens.size(), 12U);
    // One screen is kept per key: 2 for the X answer, 8 for the Y answer and 2 for the empty ones
    // make 12. Index 10 is therefore the wait for the first empty answer, when only the X question
    // may be showing.
    EXPECT_EQ(screen_row(h.keys.screens[10], 21), "ENTER X ADJUSTMENT (EG. -5,0,5) " + std::string(48, ' '));
    EXPECT_EQ(screen_row(h.keys.screens[10], 22), std::string(80, ' '));
    h.keys.keep_screens = false;

    // Mirrored, 0.0000001 would become 499.9999999: refused, unchanged.
    editor.polygon.work_y[0] = d("0.0000001");
    // 499.9999999 takes 11 characters and the X beside it 10, together two more than the record
    // holds. The bell count goes on from the refused shift, so it reaches 2 here.
    flip_polygon_y(ctx);
    EXPECT_EQ(h.keys.bells, 2);
    EXPECT_EQ(editor.polygon.work_y[0], d("0.0000001"));

    // A name too long beside the polygon's extents is asked again.
    set_wide_nodes(editor);
    // The first name has 20 characters and the second 18, exactly what the wide extents leave room
    // for. Only the name is asked again; the area 2 already given stands.
    h.keys.type("2\rTWENTY CHARS NAME XX\rEIGHTEEN CHARS NAM\r");
    reassign_area(ctx);
    EXPECT_FALSE(h.keys.keys_left());
    EXPECT_EQ(h.keys.bells, 3);
    EXPECT_EQ(editor.current_name, "EIGHTEEN CHARS NAM");
    EXPECT_EQ(editor.current_area, decimal(2));
}

// A with no new name checks the name the save will then store, the target
// area's own, beside the polygon's extents: too long, it is refused with its
// reason and a name is asked again.
TEST_F(polygon_helpers_test, reassign_checks_the_target_areas_stored_name) {
    define_database();
    const area_record long_named{"TWENTY FIVE CHARS NAME XX", "0", 0, 1000, 0, 500};
    ASSERT_NO_THROW(write_area_record(files, setup, long_named, 2));
    editor.current_area = 1;
    editor.current_name = "AREA 1";
    set_wide_nodes(editor);
    h.keys.keep_screens = true;
    // The empty answer means that area 2 keeps its stored name of 25 characters. With the 50
    // characters taken by the wide extents and the marks that makes 75, more than the 68
    // available, so the name question returns and takes "SHORT".
    h.keys.type("2\r\rSHORT\r");
    reassign_area(ctx);
    h.keys.keep_screens = false;
    EXPECT_FALSE(h.keys.keys_left());
    EXPECT_EQ(h.keys.bells, 1);
    EXPECT_EQ(editor.current_area, decimal(2));
    EXPECT_EQ(editor.pending_name, "SHORT");
    const std::string reason = "NAME TOO LONG FOR ITS RECORD";
    EXPECT_TRUE(std::any_of(h.keys.screens.begin(), h.keys.screens.end(), [&](const video_screen& seen) {
        return screen_row(seen, 23) == reason + std::string(80 - reason.size(), ' ');
    }));
}

TEST_F(node_editor_test, a_save_that_could_not_finish_is_refused_before_a_write) {
    define_database();
    store_polygon(1, {{10, 20}, {30, 40}});
    // Area 2's stored name is 25 characters long: beside the wide extents it
    // does not fit, and a reassigned polygon saved as area 2 keeps it.
    const area_record long_named{"TWENTY FIVE CHARS NAME XX", "0", 0, 1000, 0, 500};
    ASSERT_NO_THROW(write_area_record(files, setup, long_named, 2));
    // Both files are copied before any attempt to save, so that the comparison after each case
    // shows even a single byte written by a refused save.
    const std::string geometry = file_bytes("TOWNS.GEO");
    const std::string status = file_bytes("TOWNS.REC");
    struct save_case {
        const char* name;
        int area;
        std::string pending;
    };
    // With a pending name, that name of 20 characters is measured. Without one it is the name
    // stored for the target area, not current_name: "AREA 1" would fit, yet saving as area 2 is
    // refused.
    const save_case cases[] = {
        {"a pending name", 1, "TWENTY CHARS NAME XX"},
        {"the area's stored name", 2, ""},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.current_area = c.area;
        editor.current_done = 1;
        editor.current_name = "AREA 1";
        editor.pending_name = c.pending;
        set_wide_nodes(editor);
        h.keys.bells = 0;
        answer_display();
        // The second Return answers the refusal. The loop then goes back to its head and not to
        // the editor menu, so the polygon can be shortened or renamed and saved again.
        h.keys.type("S\r\r");
        EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
        EXPECT_FALSE(h.keys.keys_left());
        EXPECT_EQ(trimmed(23), "CAN'T SAVE -NODES OR NAME TOO LONG");
        EXPECT_EQ(h.keys.bells, 1);
        EXPECT_EQ(file_bytes("TOWNS.GEO"), geometry);
        EXPECT_EQ(file_bytes("TOWNS.REC"), status);
        EXPECT_EQ(editor.polygon.last_node, decimal(3));
    }
}

// A join or a deletion after which the status record could not hold the
// name beside the extents rings the bell and changes no node.
TEST_F(node_editor_test, join_and_delete_refuse_what_the_status_record_cannot_hold) {
    define_database();
    stored_polygon other;
    other.node_count = 1;
    other.stored_x[1] = 1;
    other.stored_y[1] = d("1234.56789");
    write_polygon(files, setup, other, 2);
    editor.current_area = 1;
    editor.current_name = "TWENTY CHARS NAME XX";

    // Three of the wide nodes; the join would bring the fourth.
    set_wide_nodes(editor);
    // Slot 3 is cleared so that a Y still at zero after the refused join proves that nothing was
    // copied into it.
    editor.polygon.work_x[3] = 0;
    editor.polygon.work_y[3] = 0;
    editor.polygon.last_node = 2;
    answer_display();
    // With three nodes the greatest Y is 1 and the record takes 61 characters. The joined node
    // would raise it to 1234.56789 and the record to 70, two too many.
    h.keys.type("J\r2\r\r\r\rF\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_FALSE(h.keys.keys_left());
    EXPECT_EQ(h.keys.bells, 1);
    EXPECT_EQ(editor.polygon.last_node, decimal(2));
    EXPECT_TRUE(editor.polygon.work_y[3].is_zero());

    // The four wide nodes and (2000, 1): deleting the last would leave the
    // largest X 1234.56789.
    set_wide_nodes(editor);
    // While this node is there the greatest X is written as 2000, four characters, and the record
    // takes 64. Without it the greatest X is 1234.56789 and the record would need 70, so a
    // deletion can also make a record too long.
    editor.polygon.work_x[4] = 2000;
    editor.polygon.work_y[4] = 1;
    editor.polygon.last_node = 4;
    answer_display();
    h.keys.type("D\r4\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_FALSE(h.keys.keys_left());
    EXPECT_EQ(h.keys.bells, 2);
    EXPECT_EQ(editor.polygon.last_node, decimal(4));
    EXPECT_EQ(editor.polygon.work_x[4], decimal(2000));

    // With a name of 18 characters both are taken.
    editor.current_name = "EIGHTEEN CHARS NAM";
    answer_display();
    // The same deletion now leaves a record of exactly 68 characters and is taken. The bell count
    // staying at 2 below shows that the join after it was not refused either.
    h.keys.type("D\r4\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.last_node, decimal(3));
    // The deletion left the four wide nodes, so the last one is taken away again for the join to
    // bring back.
    editor.polygon.work_y[3] = 0;
    editor.polygon.last_node = 2;
    answer_display();
    h.keys.type("J\r2\r\r\r\rF\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(h.keys.bells, 2);
    EXPECT_EQ(editor.polygon.last_node, decimal(3));
    EXPECT_EQ(editor.polygon.work_y[3], d("1234.56789"));
}

TEST_F(polygon_helpers_test, flip_through_the_command_line) {
    define_database();
    editor.current_area = 1;
    set_nodes({{10, 100}});
    answer_display();
    h.keys.type("u\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.work_y[0], decimal(400));
}

TEST_F(node_editor_test, reassigned_polygon_is_saved_as_the_other_area) {
    define_database();
    store_polygon(1, {{10, 20}, {30, 40}});
    editor.current_area = 1;
    load_area_status(ctx);
    load_working_polygon(ctx);
    // This is the whole slot of area 1, head and 72 nodes. Saving under another number must leave
    // it as it is.
    const std::string slot_1 = file_bytes("TOWNS.GEO").substr(0, 73 * 22);
    answer_display();
    h.keys.type("A\r2\r \r");  // area 2, no new name
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.current_area, decimal(2));
    answer_display();
    h.keys.type("S\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    const std::string geo = file_bytes("TOWNS.GEO");
    EXPECT_EQ(geo.substr(0, 73 * 22), slot_1);
    EXPECT_EQ(geo.substr(73 * 22, 3 * 22),
              padded_record("2,2", 22) + padded_record("10,20", 22) + padded_record("30,40", 22));
    EXPECT_EQ(file_bytes("TOWNS.REC").substr(2 * 70, 70), padded_record("\"AREA 2\",\"1\",10,30,20,40", 70));
    // No name was given with the new area, so the save takes over the one stored for area 2, and
    // the editor goes on under that name.
    EXPECT_EQ(editor.current_name, "AREA 2");
}

TEST_F(node_editor_test, abandoned_restart_keeps_the_polygon) {
    define_database();
    editor.current_area = 1;
    set_nodes({{1, 2}, {3, 4}});
    const working_polygon before = editor.polygon;
    answer_display();
    // The empty answer to the node count gives up the restart and leaves for the editor menu, with
    // the old nodes still in place.
    h.keys.type("F\r\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    EXPECT_EQ(editor.polygon.last_node, before.last_node);
    EXPECT_EQ(editor.polygon.work_x, before.work_x);

    answer_display();
    // The 1 is the number of nodes and not a node number, so a single entry follows and last_node
    // becomes 0.
    h.keys.type("f\r1\r7\t8\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.last_node, decimal(0));
    EXPECT_EQ(editor.polygon.work_x[0], decimal(7));
}

TEST_F(node_editor_test, every_disk_fault_during_a_save_is_reported) {
    define_database();
    store_polygon(1, {{10, 20}, {30, 40}});
    const std::string rec = file_bytes("TOWNS.REC");
    const std::string dbd = file_bytes("TOWNS.DBD");
    const std::string saved = padded_record("\"AREA 1\",\"1\",5,9,6,10", 70);
    int faults = 0;
    // Each round lets a later block write fail, beginning with the first. The loop ends with the
    // round in which n has passed the last block and the save goes through; what that save wrote
    // is checked after the loop.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        editor.current_area = 1;
        editor.current_done = 1;
        editor.pending_name.clear();
        // The state is set up afresh each round, so that every save starts from the same polygon
        // whatever the failed one left behind.
        set_nodes({{5, 6}, {7, 8}, {9, 10}});
        disk.fail_at(faulty_disk::call::write_block, n, faulty_disk::fault::io_error);
        const std::optional<failure> error = failure_of([&] { save_polygon(ctx); });
        // The disk is healed before the loop can end or the files are read, so the fault reaches
        // nothing but the save.
        disk.heal();
        if (!error) break;
        ++faults;
        EXPECT_EQ(error->code(), "DW");
        // The failure is shown; the area's status record is whole, old or
        // new, and no other record changes.
        const std::string now = file_bytes("TOWNS.REC");
        // The size is asserted first because the comparisons below cut the file at fixed places:
        // record 0, then area 1 at bytes 70 to 139, then the rest.
        ASSERT_EQ(now.size(), rec.size());
        EXPECT_EQ(now.substr(0, 70), rec.substr(0, 70));
        EXPECT_EQ(now.substr(140), rec.substr(140));
        const std::string record = now.substr(70, 70);
        EXPECT_TRUE(record == rec.substr(70, 70) || record == saved) << record;
        EXPECT_EQ(file_bytes("TOWNS.DBD"), dbd);
    }
    // The lower bound guards against a loop that ends too early, for example because a fault was
    // swallowed and the save looked like a success.
    EXPECT_GE(faults, 15);  // every block of the slot, the definition and the status record
    EXPECT_EQ(file_bytes("TOWNS.REC").substr(70, 70), saved);
}

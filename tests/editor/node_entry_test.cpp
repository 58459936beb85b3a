/*
 * Checks how polygon nodes are typed at the keyboard, from the action chosen for one key up to a
 * whole polygon entered and listed. The fixture tests queue keys in h.keys first, then call the
 * editor, which draws on that queue until the entry ends or input_ended is thrown because the keys
 * ran out. Results are read from the editor.polygon arrays, the bell count and the rows of the
 * screen. The map's limits in def decide which signs and values are taken, so a test that depends
 * on them sets def before the call. Bells add up within a test, which is why loops over cases
 * reset them.
 */
#include "editor/node_entry.h"

#include "editor_fixture.h"

using namespace kestran;
using kestran::testing::editor_fixture;

namespace {

// Builds a 16-column list cell: the node number right-aligned in 2 columns, then x and y
// right-aligned in 7 each. line_of(0, "1000.0", "0.0") gives " 0", " 1000.0" and "    0.0" run
// together. The number must fit 2 characters and each value 7, because the subtractions are
// unsigned: a longer text wraps to a huge count and the string constructor throws.
std::string line_of(int k, const std::string& x, const std::string& y) {
    std::string number = std::to_string(k);
    return std::string(2 - number.size(), ' ') + number + std::string(7 - x.size(), ' ') + x +
           std::string(7 - y.size(), ' ') + y;
}

}  // namespace

// The action depends on the text already in the field, the key code and whether a minus may
// appear, so no screen or editor state is needed here.
TEST(node_field_keys, each_code_of_the_entry_table) {
    struct key_case {
        std::string text;
        int code;
        field_action action;
        bool negative_allowed = false;  // the map reaches below 0 in this coordinate
    };
    // Ten characters make a field full: a digit or point then gives bell_and_other instead of
    // append, while Tab and Enter act as they do on a shorter text. Enter is accepted even on an
    // empty field; what an empty field means is settled later, by enter_node.
    const key_case cases[] = {
        {"", key::digit_0, field_action::append},
        {"12", key::digit_9, field_action::append},
        {"12", key::point, field_action::append},
        {"", key::tab, field_action::other_field},
        {"1234567890", key::tab, field_action::other_field},
        {"12", key::backspace, field_action::drop_last},
        {"12", key::group_separator, field_action::drop_last},
        {"", key::backspace, field_action::bell},
        {"", key::group_separator, field_action::bell},
        {"", key::enter, field_action::accept},
        {"5", key::escape, field_action::escape},
        {"", key::minus, field_action::bell},
        {"", ',', field_action::bell},
        {"", key::space, field_action::bell},
        {"", key::slash, field_action::bell},
        {"", 'A', field_action::bell},
        {"", scan::up, field_action::bell},
        {"", scan::down, field_action::bell},
        {"", scan::left, field_action::bell},
        {"", scan::right, field_action::bell},
        {"1234567890", key::digit_0, field_action::bell_and_other},
        {"1234567890", key::point, field_action::bell_and_other},
        {"1234567890", key::enter, field_action::accept},
        // A minus sign only starts a field, and only where the map reaches
        // below 0.
        {"", key::minus, field_action::append, true},
        {"1", key::minus, field_action::bell, true},
        {"-", key::minus, field_action::bell, true},
        {"", ',', field_action::bell, true},
    };
    for (const key_case& c : cases) {
        EXPECT_EQ(node_field_action(c.text, c.code, c.negative_allowed), c.action)
            << "text '" << c.text << "' code " << c.code << " negative " << c.negative_allowed;
    }
}

using node_entry_test = editor_fixture;

// Runs whole entries through enter_node, where the single-key actions combine: the two fields keep
// their own text while the cursor moves between them, and Enter ends the entry once neither is
// empty.
TEST_F(node_entry_test, keys_typed_into_the_fields) {
    struct entry_case {
        const char* name;
        std::string keys;
        std::string x;  // stored values, or empty when the entry ended with Esc
        std::string y;
        int bells;
    };
    // In "-1\t, 2\r" the minus, the comma and the blank ring and are dropped, leaving 1 and 2 with
    // three bells. In "123456789012\r" the first ten digits fill X, the eleventh rings, moves to Y
    // and is lost, and the twelfth becomes Y's 2. In "1\t2\t3\t4\r" the third Tab returns to Y,
    // where 4 joins the 2 to make 24.
    const entry_case cases[] = {
        {"tab between the fields", "12\t34\r", "12", "34", 0},
        {"minus, comma and blank ring", "-1\t, 2\r", "1", "2", 3},
        {"eleventh character rings and moves on", "123456789012\r", "1234567890", "2", 1},
        {"eleventh character in Y moves back to X", "\t123456789012\r", "2", "1234567890", 1},
        {"tab keeps what each field holds", "1\t2\t3\t4\r", "13", "24", 0},
        {"enter with empty X stays in X", "\r5\r6\r", "5", "6", 0},
        {"enter in Y with empty X goes back to X", "\t6\r5\r", "5", "6", 0},
        {"backspace on an empty field rings", "\b12\b3\t4\r", "13", "4", 1},
        {"code 29 edits like backspace", "12\x1d\t0\r", "1", "0", 0},
        {"a second point ends the number", "1.2.3\t.\r", "1.2", "0", 0},
        {"escape in X", "12\x1b", "", "", 0},
        {"escape in Y", "12\t3\x1b", "", "", 0},
    };
    // A map wide enough for ten-digit values, which the keys are about here.
    def.max_x = decimal::parse("9999999999");
    def.max_y = decimal::parse("9999999999");
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.name);
        // 7 and 8 appear in no expected result, so finding them after Esc proves the old
        // coordinates were left alone. The mark starts at 0 so that a -9999 must come from this
        // call.
        editor.polygon.work_x[3] = 7;
        editor.polygon.work_y[3] = 8;
        editor.polygon.end_mark[3] = 0;
        h.keys.bells = 0;
        h.keys.type(c.keys);
        enter_node(ctx, 3);
        // Keys left over would be read by the next case and spoil it, so each entry has to use up
        // exactly its own.
        EXPECT_FALSE(h.keys.keys_left());
        // An entry ended by Esc is reported through end_mark, set to -9999, and not through the
        // coordinates.
        if (c.x.empty()) {
            EXPECT_EQ(editor.polygon.end_mark[3], decimal(-9999));
            EXPECT_EQ(editor.polygon.work_x[3], decimal(7));
            EXPECT_EQ(editor.polygon.work_y[3], decimal(8));
        } else {
            EXPECT_EQ(editor.polygon.end_mark[3], decimal(0));
            EXPECT_EQ(editor.polygon.work_x[3], decimal::parse(c.x));
            EXPECT_EQ(editor.polygon.work_y[3], decimal::parse(c.y));
        }
        EXPECT_EQ(h.keys.bells, c.bells);
    }
}

TEST_F(node_entry_test, arrow_keys_ring) {
    // The arrows are queued ahead of the digits, so a ring that also moved the cursor or left a
    // character would change the X of 1 checked below.
    for (const int arrow : {scan::up, scan::down, scan::left, scan::right}) h.keys.press(arrow);
    h.keys.type("1\t2\r");
    enter_node(ctx, 0);
    EXPECT_EQ(h.keys.bells, 4);
    EXPECT_EQ(editor.polygon.work_x[0], decimal(1));
}

TEST_F(node_entry_test, prompt_and_fields_on_the_screen) {
    h.keys.type("12\t4");
    // No Enter is queued, so the exception stops the entry in the middle of Y and leaves the
    // screen as it stood while waiting for the next key.
    EXPECT_THROW(enter_node(ctx, 3), input_ended);
    EXPECT_EQ(trimmed(21), "ENTER X & Y FOR NODE  3 (ESC TO END)");
    // Counted from column 20, the label "X=   " puts the X field at 25 to 34, and the 18 blanks
    // after "12" bring "Y=   " to 45 and the Y field to 50. One digit typed in Y therefore leaves
    // the cursor at 51.
    EXPECT_EQ(row(22).substr(20, 40), "X=   12" + std::string(18, ' ') + "Y=   4" + std::string(9, ' '));
    // Label and field share the attribute 0x70 at 20 to 34 and 45 to 59. Column 35, just past X,
    // must keep the normal 0x07.
    for (int column : {20, 21, 25, 34, 45, 46, 50, 59}) EXPECT_EQ(h.attribute(22, column), 0x70) << column;
    EXPECT_EQ(h.attribute(22, 35), 0x07);
    EXPECT_EQ(h.con.screen.cursor_row, 22);
    EXPECT_EQ(h.con.screen.cursor_column, 51);
}

TEST_F(node_entry_test, node_list_layout) {
    editor.current_name = "NORTH FARM";
    editor.current_area = 12;
    struct list_case {
        int nodes;
        int last_row[4];  // last row used in each block; 0 when the block is empty
    };
    // A block holds 19 nodes in rows 2 to 20. Node 19, the twentieth, therefore opens the second
    // block at row 2, and 72 nodes fill three blocks (57) and put 15 in the fourth, ending at row
    // 16.
    const list_case cases[] = {
        {1, {2, 0, 0, 0}},
        {19, {20, 0, 0, 0}},
        {20, {20, 2, 0, 0}},
        {72, {20, 20, 20, 16}},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.nodes);
        for (int k = 0; k < c.nodes; ++k) {
            editor.polygon.work_x[static_cast<std::size_t>(k)] = 1000 + k;
            editor.polygon.work_y[static_cast<std::size_t>(k)] = decimal::parse("0.25") + decimal(k);
        }
        // last_node is an index, not a count, so one node gives 0.
        editor.polygon.last_node = c.nodes - 1;
        show_node_list(ctx);
        EXPECT_EQ(trimmed(0), "**   NORTH FARM  RECORD 12 IS NOW IS");
        EXPECT_EQ(h.attribute(0, 0), 0x17);
        EXPECT_EQ(trimmed(1), "");
        // Cells are 16 wide and 17 apart, which leaves one blank column between blocks.
        const int columns[4] = {1, 18, 35, 52};
        for (int block = 0; block < 4; ++block) {
            for (int r = 2; r <= 20; ++r) {
                const int k = block * 19 + r - 2;
                const std::string cell = row(r).substr(static_cast<std::size_t>(columns[block]), 16);
                // A last_row of 0 lies below the first list row, 2, so an empty block takes the
                // blank branch for all its rows.
                if (r <= c.last_row[block]) {
                    const std::string y = std::to_string(k) + ".25";  // the decimals the value has
                    EXPECT_EQ(cell, line_of(k, std::to_string(1000 + k) + ".0", y)) << "node " << k;
                } else {
                    EXPECT_EQ(cell, std::string(16, ' ')) << "block " << block << " row " << r;
                }
            }
        }
        EXPECT_EQ(row(2).substr(0, 1), " ");
        EXPECT_EQ(trimmed(21), "");
    }
}

// Limits belong to the range: 1000 and 0 are taken, 1000.5 is not. A refused entry does not use up
// its node, so three entries fill the two nodes that last_node = 1 asks for.
TEST_F(node_entry_test, digitising_checks_the_map_extents) {
    def = definition{0, 3, 0, 1000, 0, 1000, 3};
    editor.polygon.last_node = 1;
    type_node("1000", "0");
    type_node("1000.5", "0");  // refused: the same node again
    type_node("0", "1000");
    EXPECT_EQ(digitise_polygon(ctx), editor_next::node_command_loop);
    EXPECT_EQ(editor.polygon.work_x[0], decimal(1000));
    EXPECT_EQ(editor.polygon.work_x[1], decimal(0));
    EXPECT_EQ(editor.polygon.work_y[1], decimal(1000));
    EXPECT_EQ(row(2).substr(1, 16), line_of(0, "1000.0", "0.0"));
    EXPECT_EQ(row(3).substr(1, 16), line_of(1, "0.0", "1000.0"));
}

// Y is held to the map's own Y range, not its X range: on a map 0 to 1000
// wide and 100 to 400 high, a Y of 450 or 50 is refused, 100 and 400 taken.
TEST_F(node_entry_test, digitising_checks_y_against_the_y_extents) {
    def = definition{0, 3, 0, 1000, 100, 400, 3};
    editor.polygon.last_node = 1;
    type_node("500", "450");  // within X's range, above Y's
    type_node("500", "50");   // below Y's
    type_node("500", "100");
    // X sits on its upper limit, which is allowed, so this refusal can come from Y alone.
    type_node("1000", "401");
    type_node("1000", "400");
    EXPECT_EQ(digitise_polygon(ctx), editor_next::node_command_loop);
    EXPECT_FALSE(h.keys.keys_left());
    EXPECT_EQ(editor.polygon.work_y[0], decimal(100));
    EXPECT_EQ(editor.polygon.work_x[1], decimal(1000));
    EXPECT_EQ(editor.polygon.work_y[1], decimal(400));
    EXPECT_EQ(row(2).substr(1, 16), line_of(0, "500.0", "100.0"));
    EXPECT_EQ(row(3).substr(1, 16), line_of(1, "1000.0", "400.0"));
}

TEST_F(node_entry_test, escape_during_digitising_keeps_the_nodes_so_far) {
    // Esc at node 5 of ten: nodes 0 to 4 as typed, and no node that was not
    // typed (no (0,0) spike to the map's corner).
    for (int k = 0; k < 10; ++k) editor.polygon.work_x[static_cast<std::size_t>(k)] = 99;
    editor.polygon.last_node = 9;
    for (int k = 0; k < 5; ++k) type_node(std::to_string(10 * (k + 1)), "5");
    // X already holds a 3 when Esc arrives in Y; that half-typed node must not be counted or kept.
    h.keys.type("3\t\x1b");
    EXPECT_EQ(digitise_polygon(ctx), editor_next::editor_menu);
    for (int k = 0; k < 5; ++k) {
        const auto i = static_cast<std::size_t>(k);
        EXPECT_EQ(editor.polygon.work_x[i], decimal(10 * (k + 1))) << k;
        EXPECT_EQ(editor.polygon.work_y[i], decimal(5)) << k;
    }
    // enter_node by itself leaves -9999 in the mark after Esc. Once digitising has returned, all
    // ten marks must read 0, node 5's included.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(editor.polygon.end_mark[static_cast<std::size_t>(k)], decimal(0)) << k;
    EXPECT_EQ(editor.polygon.last_node, decimal(4));

    // Esc at the first node leaves a polygon without nodes.
    editor.polygon.last_node = 3;
    h.keys.type("\x1b");
    EXPECT_EQ(digitise_polygon(ctx), editor_next::editor_menu);
    // As last_node is the index of the last node, -1 stands for none.
    EXPECT_EQ(editor.polygon.last_node, decimal(-1));
    EXPECT_FALSE(h.keys.keys_left());
}

// Typed nodes must land in the same cells as the full list: node 18 at the foot of the first
// block, nodes 19 and 20 at the top of the second.
TEST_F(node_entry_test, digitising_reaches_the_block_columns) {
    editor.polygon.last_node = 20;
    for (int k = 0; k <= 20; ++k) type_node(std::to_string(k), "1");
    EXPECT_EQ(digitise_polygon(ctx), editor_next::node_command_loop);
    EXPECT_EQ(row(20).substr(1, 16), line_of(18, "18.0", "1.0"));
    EXPECT_EQ(row(2).substr(18, 16), line_of(19, "19.0", "1.0"));
    EXPECT_EQ(row(3).substr(18, 16), line_of(20, "20.0", "1.0"));
}

namespace {

// The part of row 22 that holds the X field and what follows it, and the Y
// field, as the operator saw them at one key wait.
std::string x_field(const video_screen& s) { return screen_row(s, 22).substr(25, 11); }
// Eleven columns, 50 to 60: the ten of the field and one beyond it, so that a character echoed
// past the end would show.
std::string y_field(const video_screen& s) { return screen_row(s, 22).substr(50, 11); }

}  // namespace

TEST_F(node_entry_test, a_refused_key_leaves_no_trace_in_the_field) {
    h.keys.keep_screens = true;
    // "25", then the letter O, an arrow (scan code 72, the letter H), F1
    // (59, a ";"), each refused; the field reads 25 at every wait after.
    h.keys.type("25O");
    h.keys.press(scan::up);
    h.keys.press(scan::f1);
    h.keys.type("\t7-\r");
    enter_node(ctx, 0);
    const std::vector<video_screen>& seen = h.keys.screens;
    // Nine keys give nine waits, and screen n shows the state before key n is handled. The effects
    // of O, the arrow and F1 are thus seen at waits 3, 4 and 5, and that of the refused minus at
    // wait 8, before Enter.
    ASSERT_EQ(seen.size(), 9U);
    for (const std::size_t wait : {3U, 4U, 5U}) {
        EXPECT_EQ(x_field(seen[wait]), "25" + std::string(9, ' ')) << "wait " << wait;
        // Column 27 is the cell after "25", where a refused character would have been echoed; its
        // colour has to be restored as well as its text.
        EXPECT_EQ(seen[wait].at(22, 27).attribute, 0x70);
    }
    // The refused minus in the Y field (the map starts at 0) leaves none.
    EXPECT_EQ(y_field(seen[8]), "7" + std::string(10, ' '));
    for (int column = 25; column <= 34; ++column) EXPECT_EQ(seen[8].at(22, column).attribute, 0x70) << column;
    EXPECT_EQ(h.keys.bells, 4);
    EXPECT_EQ(editor.polygon.work_x[0], decimal(25));
    EXPECT_EQ(editor.polygon.work_y[0], decimal(7));
}

TEST_F(node_entry_test, an_eleventh_character_leaves_no_trace_beside_the_field) {
    h.keys.keep_screens = true;
    h.keys.type("12345678901\r");
    // The eleventh digit moves the cursor to Y but is dropped, so Enter finds Y empty, the entry
    // goes on and the keys run out.
    EXPECT_THROW(enter_node(ctx, 0), input_ended);
    // The refused 1 was echoed at column 35, outside the field, on grey.
    const video_screen& after = h.keys.screens.back();
    EXPECT_EQ(x_field(after), "1234567890 ");
    EXPECT_EQ(after.at(22, 35).attribute, 0x07);
    EXPECT_EQ(h.keys.bells, 1);
}

TEST_F(node_entry_test, a_minus_sign_starts_a_field_where_the_map_reaches_below_zero) {
    struct sign_case {
        const char* name;
        decimal min_x;
        decimal min_y;
        std::string keys;
        const char* x;
        const char* y;
        int bells;
    };
    // Each coordinate follows its own minimum. With X from -180 and Y from 0, "-73.95\t-40.7\r"
    // keeps the first minus and rings at the second, giving 40.7. In "1-2\t--3\r" the minus after
    // the 1 and the second of the pair ring, leaving 12 and -3.
    const sign_case cases[] = {
        {"west of greenwich", decimal(-180), decimal(0), "-73.95\t-40.7\r", "-73.95", "40.7", 1},
        {"south of the equator", decimal(0), decimal(-90), "-5\t-33.9\r", "5", "-33.9", 1},
        {"both below zero", decimal(-500), decimal(-500), "-250\t-0.5\r", "-250", "-0.5", 0},
        {"minus only first", decimal(-500), decimal(-500), "1-2\t--3\r", "12", "-3", 2},
    };
    for (const sign_case& c : cases) {
        SCOPED_TRACE(c.name);
        def = definition{0, 3, c.min_x, 1000, c.min_y, 1000, 3};
        h.keys.bells = 0;
        h.keys.type(c.keys);
        enter_node(ctx, 0);
        EXPECT_EQ(editor.polygon.work_x[0], decimal::parse(c.x));
        EXPECT_EQ(editor.polygon.work_y[0], decimal::parse(c.y));
        EXPECT_EQ(h.keys.bells, c.bells);
    }
}

TEST_F(node_entry_test, an_out_of_range_node_stays_refused_on_the_screen_while_it_is_asked_again) {
    def = definition{0, 3, 0, 1000, 0, 1000, 3};
    editor.polygon.last_node = 0;
    h.keys.keep_screens = true;
    type_node("1000.5", "0");
    h.keys.type("5\t6\r");
    EXPECT_EQ(digitise_polygon(ctx), editor_next::node_command_loop);
    // Waits 0 to 8 are the refused node's keys; from wait 9 the node is
    // asked again, and the refusal stands beside every key of it.
    const std::vector<video_screen>& seen = h.keys.screens;
    // The refused entry takes 9 keys (six characters, Tab, one digit, Enter) and the second entry
    // 4, hence 13 waits.
    ASSERT_EQ(seen.size(), 13U);
    for (std::size_t wait = 9; wait < seen.size(); ++wait) {
        EXPECT_EQ(screen_row(seen[wait], 23), std::string(15, ' ') + "INPUT OUT OF RANGE " + std::string(46, ' '))
            << "wait " << wait;
        EXPECT_EQ(screen_row(seen[wait], 21).substr(0, 36), "ENTER X & Y FOR NODE  0 (ESC TO END)");
    }
    // Wait 8 comes before the refused entry's Enter. The row is still blank there although 1000.5
    // is already in X, so the range is checked when the node is accepted and not while it is
    // typed.
    EXPECT_EQ(screen_row(seen[8], 23), std::string(80, ' '));
    EXPECT_EQ(h.keys.bells, 1);
    EXPECT_EQ(editor.polygon.work_x[0], decimal(5));
}

TEST_F(node_entry_test, a_node_the_records_cannot_hold_is_refused_where_it_is_typed) {
    def = definition{0, 3, -1000, 10000, -1000, 10000, 3};
    struct fit_case {
        const char* name;
        std::string area_name;
        std::string x;
        std::string y;
        bool taken;
    };
    // A node record holds 19 characters of number text; a status record 58
    // of name and extents.
    const fit_case cases[] = {
        {"ten and ten digits", "AREA 1", "123.456789", "123.456789", false},
        {"ten and nine", "AREA 1", "123.456789", "123.45678", true},
        {"negative ten and nine", "AREA 1", "-123.45678", "1234.5678", true},
        {"extents too long for a long name", "TWENTY FIVE CHARS NAME XX", "-123.45678", "1234.5678", false},
        {"short extents for a long name", "TWENTY FIVE CHARS NAME XX", "-1", "2", true},
    };
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.current_name = c.area_name;
        editor.pending_name.clear();
        editor.polygon.last_node = 0;
        editor.polygon.work_x[0] = 7;
        editor.polygon.work_y[0] = 8;
        h.keys.bells = 0;
        h.keys.keep_screens = true;
        // Screens pile up from case to case; clearing them lets the index used below count from
        // this case's first key.
        h.keys.screens.clear();
        type_node(c.x, c.y);
        // Refusing and asking again both happen inside one enter_node call, so the second entry
        // has to be queued beforehand.
        if (!c.taken) type_node("1", "2");  // the node asked again, both fields empty
        enter_node(ctx, 0);
        EXPECT_FALSE(h.keys.keys_left());
        EXPECT_EQ(editor.polygon.work_x[0], c.taken ? decimal::parse(c.x) : decimal(1));
        EXPECT_EQ(editor.polygon.work_y[0], c.taken ? decimal::parse(c.y) : decimal(2));
        EXPECT_EQ(h.keys.bells, c.taken ? 0 : 1);
        if (!c.taken) {
            // The refused entry used both texts plus Tab and Enter, so this index is the first
            // wait of the new entry: 10 + 10 + 2 = 22 in the first case. Both fields must be blank
            // by then, or the old digits would mix with the new.
            const video_screen& asked_again = h.keys.screens[c.x.size() + c.y.size() + 2];
            EXPECT_EQ(x_field(asked_again), std::string(11, ' '));
            EXPECT_EQ(y_field(asked_again), std::string(10, ' ') + ' ');
        }
    }
}

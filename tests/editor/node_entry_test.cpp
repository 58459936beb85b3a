#include "editor/node_entry.h"

#include "editor_fixture.h"

using namespace kestran;
using kestran::testing::editor_fixture;

namespace {

std::string line_of(int k, const std::string& x, const std::string& y) {
    std::string number = std::to_string(k);
    return std::string(2 - number.size(), ' ') + number + std::string(7 - x.size(), ' ') + x +
           std::string(7 - y.size(), ' ') + y;
}

}  // namespace

TEST(node_field_keys, each_code_of_the_entry_table) {
    struct key_case {
        std::string text;
        int code;
        field_action action;
    };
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
    };
    for (const key_case& c : cases) {
        EXPECT_EQ(node_field_action(c.text, c.code), c.action) << "text '" << c.text << "' code " << c.code;
    }
}

using node_entry_test = editor_fixture;

TEST_F(node_entry_test, keys_typed_into_the_fields) {
    struct entry_case {
        const char* name;
        std::string keys;
        std::string x;  // stored values, or empty when the entry ended with Esc
        std::string y;
        int bells;
    };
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
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.polygon.work_x[3] = 7;
        editor.polygon.work_y[3] = 8;
        editor.polygon.end_mark[3] = 0;
        h.keys.bells = 0;
        h.keys.type(c.keys);
        enter_node(ctx, 3);
        EXPECT_FALSE(h.keys.keys_left());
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
    for (const int arrow : {scan::up, scan::down, scan::left, scan::right}) h.keys.press(arrow);
    h.keys.type("1\t2\r");
    enter_node(ctx, 0);
    EXPECT_EQ(h.keys.bells, 4);
    EXPECT_EQ(editor.polygon.work_x[0], decimal(1));
}

TEST_F(node_entry_test, prompt_and_fields_on_the_screen) {
    h.keys.type("12\t4");
    EXPECT_THROW(enter_node(ctx, 3), input_ended);
    EXPECT_EQ(trimmed(21), "ENTER X & Y FOR NODE  3 (ESC TO END)");
    EXPECT_EQ(row(22).substr(20, 40), "X=   12" + std::string(18, ' ') + "Y=   4" + std::string(9, ' '));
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
        editor.polygon.last_node = c.nodes - 1;
        show_node_list(ctx);
        EXPECT_EQ(trimmed(0), "**   NORTH FARM  RECORD 12 IS NOW IS");
        EXPECT_EQ(h.attribute(0, 0), 0x17);
        EXPECT_EQ(trimmed(1), "");
        const int columns[4] = {1, 18, 35, 52};
        for (int block = 0; block < 4; ++block) {
            for (int r = 2; r <= 20; ++r) {
                const int k = block * 19 + r - 2;
                const std::string cell = row(r).substr(static_cast<std::size_t>(columns[block]), 16);
                if (r <= c.last_row[block]) {
                    const std::string y = std::to_string(k) + ".3";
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

TEST_F(node_entry_test, escape_during_digitising_keeps_the_nodes_so_far) {
    for (int k = 0; k < 10; ++k) editor.polygon.work_x[static_cast<std::size_t>(k)] = 99;
    editor.polygon.last_node = 9;
    for (int k = 0; k < 5; ++k) type_node(std::to_string(10 * (k + 1)), "5");
    h.keys.type("3\t\x1b");
    EXPECT_EQ(digitise_polygon(ctx), editor_next::editor_menu);
    for (int k = 0; k < 10; ++k) {
        const auto i = static_cast<std::size_t>(k);
        EXPECT_EQ(editor.polygon.work_x[i], decimal(k < 5 ? 10 * (k + 1) : 0)) << k;
        EXPECT_EQ(editor.polygon.work_y[i], decimal(k < 5 ? 5 : 0)) << k;
        EXPECT_EQ(editor.polygon.end_mark[i], decimal(0)) << k;
    }
    EXPECT_EQ(editor.polygon.last_node, decimal(9));
}

TEST_F(node_entry_test, digitising_reaches_the_block_columns) {
    editor.polygon.last_node = 20;
    for (int k = 0; k <= 20; ++k) type_node(std::to_string(k), "1");
    EXPECT_EQ(digitise_polygon(ctx), editor_next::node_command_loop);
    EXPECT_EQ(row(20).substr(1, 16), line_of(18, "18.0", "1.0"));
    EXPECT_EQ(row(2).substr(18, 16), line_of(19, "19.0", "1.0"));
    EXPECT_EQ(row(3).substr(18, 16), line_of(20, "20.0", "1.0"));
}

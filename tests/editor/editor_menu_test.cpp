/*
 * Drives the polygon editor's menu, its questions and the hand-over to the node editor by queueing
 * keystrokes first and then running the procedures over scratch database files. A run ends either
 * with the step the editor returns or, where the script stops at a prompt, with input_ended, which
 * leaves the screen and the editor state as they stood while waiting for a key. Keys must be
 * queued in the order the prompts read them, with the answers to the polygon display ahead of the
 * node commands. Screen, bell count, kept screens and editor state carry over between the runs of
 * one test, so later steps rely on earlier ones or reset what they check. Saved files are compared
 * as exact bytes.
 */
#include "editor/editor_menu.h"

#include <algorithm>

#include "editor/node_entry.h"
#include "editor_fixture.h"
#include "support/whole_screen.h"

using namespace kestran;
using kestran::testing::editor_fixture;
using kestran::testing::padded_record;

namespace {

// A whole file of 128-byte blocks: the records, then end-of-file bytes.
std::string in_blocks(const std::string& records) {
    // Rounds up to a whole number of blocks: one slot of 1606 bytes gives 1733 / 128 = 13 blocks,
    // or 1664 bytes, so 58 end-of-file bytes follow. A length already divisible by 128 gets none,
    // and empty input stays empty.
    const std::size_t size = (records.size() + 127) / 128 * 128;
    return records + std::string(size - records.size(), '\x1A');
}

// The 73 records of one polygon slot.
std::string polygon_slot(int p, const std::vector<std::string>& nodes) {
    // The header holds the polygon number and its node count. With the 72 node records after it a
    // slot is 73 * 22 = 1606 bytes, which is why polygon 2 is looked for at offset 73 * 22.
    std::string bytes = padded_record(std::to_string(p) + "," + std::to_string(nodes.size()), 22);
    // Unused places are written as "0,0", so a shorter polygon saved over a longer one must leave
    // no old nodes behind. A list of more than 72 nodes would be cut here while the header still
    // counted them.
    for (std::size_t i = 0; i < 72; ++i) bytes += padded_record(i < nodes.size() ? nodes[i] : "0,0", 22);
    return bytes;
}

}  // namespace

using editor_menu_test = editor_fixture;

// Follows one polygon from CREATE to the bytes on disk, then saves it a second time to show that a
// repeated save changes neither the geometry nor the count.
TEST_F(editor_menu_test, polygon_digitised_node_by_node_and_saved) {
    define_database();
    // define_database writes the definition and status records but no geometry file, so an empty
    // one is made here and closed again before the editor runs.
    create_record_file(files, "C:TOWNS.GEO", 0, 1);
    close_record_file(files, 1);
    choose(1);           // CREATE A NEW POLYGON
    h.keys.type("1\r");  // polygon number
    h.keys.type("\r");   // the name is correct
    h.keys.type("3\r");  // three nodes
    type_node("100", "200");
    type_node("300", "400");
    type_node("200", "250");
    // The node loop starts by drawing the polygon and asking about that drawing, so these answers
    // must be queued before the S command. Without them the S would be taken by the display's
    // question.
    answer_display();
    h.keys.type("S\r");
    choose(10);  // RETURN TO DOS
    // A screen is kept at each key wait, so the last one is the menu as it stood when it waited
    // for the final choice. That is where the save message is read from.
    h.keys.keep_screens = true;
    EXPECT_EQ(run_editor(editor_next::editor_menu), editor_next::leave_to_dos);
    // An empty queue shows that the editor asked just the questions scripted above, with no prompt
    // skipped on the way out.
    EXPECT_FALSE(h.keys.keys_left());
    // The menu after the save says what was stored.
    EXPECT_EQ(screen_row(h.keys.screens.back(), 23), "POLYGON 1 SAVED: 3 NODES, AREA 1" + std::string(48, ' '));
    h.keys.keep_screens = false;

    // The nodes are stored in the order they were typed, behind the header "1,3".
    const std::string slot = polygon_slot(1, {"100,200", "300,400", "200,250"});
    EXPECT_EQ(file_bytes("TOWNS.GEO"), in_blocks(slot));
    EXPECT_EQ(file_bytes("TOWNS.DBD"), in_blocks("1,3,0,1000,0,500\r\n"));
    // Record 0 is the title, so area k starts at k * 70. The save turned the flag to "1" and
    // replaced the map rectangle with the polygon's own extents, smallest and largest X, then Y:
    // 100 to 300 and 200 to 400.
    EXPECT_EQ(file_bytes("TOWNS.REC").substr(70, 70), padded_record("\"AREA 1\",\"1\",100,300,200,400", 70));
    // Area 2 keeps its flag "0" and the map rectangle, so the save wrote to no neighbouring
    // record.
    EXPECT_EQ(file_bytes("TOWNS.REC").substr(2 * 70, 70), padded_record("\"AREA 2\",\"0\",0,1000,0,500", 70));

    // Saved again after RETURN TO POLYGON EDIT: the same polygon, counted once.
    choose(5);
    // Coming back through the menu enters the node loop afresh, so the display asks its questions
    // again before S can be read.
    answer_display();
    h.keys.type("S\r");
    choose(10);
    EXPECT_EQ(run_editor(editor_next::editor_menu), editor_next::leave_to_dos);
    EXPECT_EQ(file_bytes("TOWNS.GEO"), in_blocks(slot));
    EXPECT_EQ(file_bytes("TOWNS.DBD"), in_blocks("1,3,0,1000,0,500\r\n"));
}

TEST_F(editor_menu_test, edit_of_a_stored_polygon_lists_its_nodes) {
    define_database();
    store_polygon(2, {{10, 20}, {30, 40}});
    choose(2);
    h.keys.type("2\r");
    h.keys.type("\r");
    answer_display();
    // The keys run out at the node prompt, and the exception leaves the screen in place for the
    // checks that follow.
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_EQ(trimmed(0), "**   AREA 2  RECORD 2 IS NOW IS");
    // The list starts on row 2 and numbers nodes from 0, though the fixture fills the stored
    // arrays from index 1. Two nodes therefore show as 0 and 1, and last_node below is 1, the
    // highest number and not the count.
    EXPECT_EQ(trimmed(2), "  0   10.0   20.0");
    EXPECT_EQ(trimmed(3), "  1   30.0   40.0");
    EXPECT_EQ(trimmed(4), "");
    EXPECT_EQ(trimmed(22), "NODE NUMBER/Q/R/D/I/S/F/A/G/P/CR =DEFINITIONS?");
    EXPECT_EQ(h.attribute(22, 0), 0x17);
    EXPECT_EQ(editor.polygon.last_node, decimal(1));
    EXPECT_EQ(editor.display_label, "2");
}

// Stops one Enter earlier than the test above, so the name question is still on the screen,
// directly under the number that was typed.
TEST_F(editor_menu_test, edit_of_a_done_area_asks_the_name_straight_away) {
    define_database();
    store_polygon(2, {{10, 20}});
    choose(2);
    h.keys.type("2\r");
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_EQ(trimmed(0), "ENTER POLYGON NUMBER>  2");
    EXPECT_EQ(trimmed(1), "ALPHA NAME=AREA 2 CORRECT?(N/CR)?");
}

// The device number and the loaded count are set in memory only, while the definition on disk
// still says 0 loaded. The menu has to show the values from memory.
TEST_F(editor_menu_test, menu_screen) {
    define_database();
    graphics.active_device = 3;
    def.loaded_count = 2;
    EXPECT_THROW(editor_menu(ctx), input_ended);
    // The title with the device drawn to and the counts, the database's
    // name, the options with the first highlighted, the map rectangle and the
    // help line.
    const screen_golden menu{
        .rows = {"╔═════════════════════════════════════════════════════════════════════════════╗",
                 "║                    TERVALIX GEOGRAPHIC ANALYSIS SYSTEM                      ║",
                 "║                   POLYGON EDITOR-GRAPHICS DRAWING TO 3                      ║",
                 "║                      POLYS LOADED=2 POLYS PLANNED=3                         ║",
                 "║                                                                             ║",
                 "║ DATABASE SET AS C:TOWNS.                                  <F1> COLOR OFF    ║",
                 "╠═════════════════════════════════════════════════════════════════════════════╣",
                 "║ SELECT AN OPTION:                                                           ║",
                 "║                                                                             ║",
                 "║                        CREATE A NEW POLYGON                                 ║",
                 "║                        EDIT AN EXISTING POLYGON                             ║",
                 "║                        DISPLAY POLYGONS                                     ║",
                 "║                        LIST COORDINATES TO PRINTER                          ║",
                 "║                        RETURN TO POLYGON EDIT                               ║",
                 "║                        GLOBAL SEARCH REPLACE                                ║",
                 "║                        CHANGE ACTIVE DATA BASE NAME                         ║",
                 "║                        CHANGE ACTIVE GRAPHICS DEVICE                        ║",
                 "║                        RETURN TO MENU                                       ║",
                 "║                        RETURN TO DOS                                        ║",
                 "║                 SMALLEST X= 0              LARGEST X   = 1000               ║",
                 "║                 SMALLEST Y= 0              LARGEST Y   = 500                ║",
                 "║           PRESS SPACE BAR TO POINT TO OPTION, THEN PRESS ENTER              ║",
                 "╚═════════════════════════════════════════════════════════════════════════════╝"},
        .attributes = {"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
                       "B....................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB......................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB......................B",
                       "B......................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.........................B",
                       "B.............................................................................B",
                       "B.............................................................................B",
                       "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
                       "B.HHHHHHHHHHHHHHHHH...........................................................B",
                       "B.............................................................................B",
                       "B...................HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH..................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..................B",
                       "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..................B",
                       "B.............................................................................B",
                       "B.............................................................................B",
                       "B...........PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP..............B",
                       "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"},
        .legend = {{'B', 0x17}, {'H', 0x71}, {'P', 0x70}, {'.', 0x07}}};
    // The golden describes rows 0 to 22. Row 23 is where the menu puts its messages, and the tests
    // that expect one read it separately. In the legend the highlighted option's 0x71 is the
    // normal 0x17 with foreground and background exchanged.
    EXPECT_TRUE(screen_is(h.con.screen, menu));
}

// The database has three areas, so valid numbers are 1 to 3. Zero, a negative, a fraction and an
// empty answer lead back to the menu directly, while a number above the maximum first shows an
// explanation.
TEST_F(editor_menu_test, area_numbers_refused) {
    define_database();
    struct number_case {
        int option;
        std::string answer;
        bool too_large;
    };
    const number_case cases[] = {
        {1, "0", false}, {1, "-2", false}, {1, "1.5", false}, {1, "", false}, {1, "4", true},
        {2, "0", false}, {2, "-2", false}, {2, "1.5", false}, {2, "4", true},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + " '" + c.answer + "'");
        h.con.screen = video_screen{};
        choose(c.option);
        h.keys.type(c.answer + "\r");
        // The explanation waits for a key before the menu returns. Without this extra key the run
        // would end there and the title check below would fail.
        if (c.too_large) h.keys.type("x");
        EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
        // Back at the menu, waiting for a choice.
        EXPECT_EQ(row(2).substr(20, 36), "POLYGON EDITOR-GRAPHICS DRAWING TO 0");
        // A refused number must not leave an area name behind in the editor.
        EXPECT_TRUE(editor.current_name.empty());
    }
    // The same refusal as in the table but without the extra key, so the run ends while the
    // explanation is still on the screen.
    choose(1);
    h.keys.type("4\r");
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_EQ(trimmed(1), "THAT POLYGON ## IS LARGER THAN YOUR DEFINED MAXIMUM");
    EXPECT_EQ(trimmed(2), "YOU HAVE TO GO TO THE MAIN GEOGRAPHIC MENU TO CHANGE");
    EXPECT_EQ(trimmed(3), "YOUR MAXIMUM WITH CHANGE # OF POLYGONS.");
    EXPECT_EQ(trimmed(4), "");
    EXPECT_EQ(trimmed(5), "PLEASE PRESS RETURN AND TRY AGAIN");
}

TEST_F(editor_menu_test, name_confirmation) {
    define_database();
    // The keys are those typed after the polygon number. The name is what the editor shows
    // afterwards, and the pending name is the new one typed in, which stays empty when the area's
    // present name is kept.
    struct name_case {
        std::string keys;
        std::string name;
        std::string pending;
    };
    // Names at the length limit: 19 and 20 characters are taken whole, and the 25 characters of
    // the twenty plus "UVWXY" are cut back to the first 20.
    const std::string nineteen = "ABCDEFGHIJKLMNOPQRS";
    const std::string twenty = nineteen + "T";
    // The third case answers with a small n and then gives an empty name, which keeps the present
    // one, so nothing is pending.
    const name_case cases[] = {
        {"NO\r", "AREA 1", ""},
        {"\r", "AREA 1", ""},
        {"n\r\r", "AREA 1", ""},
        {"N\rSHORT NAME\r", "SHORT NAME", "SHORT NAME"},
        {"N\r" + nineteen + "\r", nineteen, nineteen},
        {"N\r" + twenty + "\r", twenty, twenty},
        {"N\r" + twenty + "UVWXY\r", twenty, twenty},
        {"N\rX\r", "X", "X"},
        {"N\rAB\"CD\rABCD\r", "ABCD", "ABCD"},  // a double quote asks again
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.keys);
        choose(1);
        // Area 1 can be used again for each case because the run stops before a save, so the
        // status record still says "AREA 1" the next time round.
        h.keys.type("1\r" + c.keys);
        h.keys.type("\r");  // no node count: back to the menu
        EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
        EXPECT_EQ(editor.current_name, c.name);
        EXPECT_EQ(editor.pending_name, c.pending);
    }
}

// The name question checks a new name against the status record as the
// save will write it: beside the stored polygon's extents when the polygon
// is loaded for editing, beside the map rectangle's when the area is
// digitised afresh (CREATE), whatever extents the record holds from the
// polygon that is to be replaced.
TEST_F(editor_menu_test, a_new_name_the_status_record_cannot_hold_is_asked_again) {
    struct name_case {
        int option;
        std::string keys;
        int bells;
        std::string name;
    };
    // The wide extents leave 58 - 40 = 18 characters for the name. EDIT therefore refuses the
    // names of 20 and 19 characters, one bell each, and takes the one of 18. CREATE measures
    // against 0, 1000, 0 and 500, only 9 characters, so 20 fit and no bell rings; its last Enter
    // ends the node count question.
    const name_case cases[] = {
        {2, "1\rN\rTWENTY CHARS NAME XX\rNINETEEN CHARS NAME\rEIGHTEEN CHARS NAM\r", 2, "EIGHTEEN CHARS NAM"},
        {1, "1\rN\rTWENTY CHARS NAME XX\r\r", 0, "TWENTY CHARS NAME XX"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.option);
        // Rebuilds the records for each case, so the second does not start from what the first one
        // left.
        define_database();
        store_polygon(1, {{10, 20}, {30, 40}});
        // Extents that take 40 of the record's 58 characters of name and numbers.
        const area_record wide{"AREA 1", "1", d("-123.45678"), d("1234.56789"), d("-123.45678"), d("1234.56789")};
        // Must come after store_polygon, which writes the short map rectangle into the same
        // record. The nodes themselves would give short extents too, so a refusal can come only
        // from the numbers in this record.
        ASSERT_NO_THROW(write_area_record(files, setup, wide, 1));
        // Bells and kept screens add up across runs, so both are cleared here to count only what
        // this case causes.
        h.keys.bells = 0;
        h.keys.keep_screens = true;
        h.keys.screens.clear();
        choose(c.option);
        h.keys.type(c.keys);
        EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
        h.keys.keep_screens = false;
        EXPECT_EQ(h.keys.bells, c.bells);
        EXPECT_EQ(editor.current_name, c.name);
        if (c.bells > 0) {
            // The reason stands on row 23 while the name is asked again.
            const std::string reason = "NAME TOO LONG FOR ITS RECORD";
            // The reason is gone from view once a name is accepted, so the kept screens are
            // searched instead of the final one. The comparison covers the full 80 columns, which
            // also rules out leftover text after the message.
            EXPECT_TRUE(std::any_of(h.keys.screens.begin(), h.keys.screens.end(), [&](const video_screen& seen) {
                return screen_row(seen, 23) == reason + std::string(80 - reason.size(), ' ');
            }));
        }
    }
}

// Only the single letter N asks for a new name: "NO", "NO " and "NEW" answer
// the question as Enter does, and the node count question follows on the
// next line, with no new name asked.
TEST_F(editor_menu_test, an_answer_other_than_n_keeps_the_name_and_asks_no_new_name) {
    define_database();
    for (const std::string answer : {"NO", "no", "NO ", "NEW"}) {
        SCOPED_TRACE(answer);
        // Blanks the previous answer's screen, so rows 1 and 2 can only have been written by this
        // run.
        h.con.screen = video_screen{};
        choose(1);
        h.keys.type("1\r" + answer + "\r");
        EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);  // at the node count
        EXPECT_EQ(editor.current_name, "AREA 1");
        EXPECT_EQ(editor.pending_name, "");
        // Trailing blanks are trimmed from the row, so "NO " is expected as "NO". The letters
        // otherwise appear as typed, small ones included.
        EXPECT_EQ(trimmed(1), "ALPHA NAME=AREA 1 CORRECT?(N/CR)? " + std::string(answer == "NO " ? "NO" : answer));
        EXPECT_EQ(trimmed(2), "HOW MANY X-Y NODES DOES THE POLYGON HAVE?(MAX= 71 )?");
    }
}

// A name of one letter serves for display during the edit, but the save keeps the name already in
// the status record.
TEST_F(editor_menu_test, one_character_name_is_shown_but_not_stored) {
    define_database();
    choose(1);
    // The number, N for a new name, the name X, and a count of one node, whose coordinates follow.
    h.keys.type("1\rN\rX\r1\r");
    type_node("5", "6");
    answer_display();
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_EQ(trimmed(0), "**   X  RECORD 1 IS NOW IS");
    // The run above ended at the node prompt. Calling the node loop again draws the polygon again,
    // so its questions need answering a second time before S.
    answer_display();
    h.keys.type("S\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    // The rest of the record is updated: the flag becomes "1", and a single node at 5,6 gives
    // equal smallest and largest values, 5,5 and 6,6.
    EXPECT_EQ(file_bytes("TOWNS.REC").substr(70, 70), padded_record("\"AREA 1\",\"1\",5,5,6,6", 70));
}

TEST_F(editor_menu_test, create_over_a_stored_polygon) {
    define_database();
    store_polygon(2, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    choose(1);
    h.keys.type("2\r\r");
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_EQ(trimmed(0), "NEW POLYGON DEF. FOR AREA 2 REC # 2");
    EXPECT_EQ(trimmed(1), "ALPHA NAME=AREA 2 CORRECT?(N/CR)?");
    EXPECT_EQ(trimmed(2), "HOW MANY X-Y NODES DOES THE POLYGON HAVE?(MAX= 71 )?");
    // The header of slot 2 still counts the four old nodes, so naming the area for CREATE has not
    // touched the stored polygon. It is replaced only by the save further down.
    EXPECT_EQ(file_bytes("TOWNS.GEO").substr(73 * 22, 22), padded_record("2,4", 22));

    h.keys.type("2\r");
    type_node("7", "8");
    type_node("9", "10");
    // Takes up at the question where the run stopped, by calling its procedure directly. The count
    // and both nodes are read in this one call, which then hands over to the node loop.
    EXPECT_EQ(ask_node_count(ctx), editor_next::node_command_loop);
    answer_display();
    h.keys.type("S\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    const std::string geo = file_bytes("TOWNS.GEO");
    // Compares the whole slot: the old nodes 3,3 and 4,4 must have become "0,0" along with the
    // header's change to two nodes.
    EXPECT_EQ(geo.substr(73 * 22, 73 * 22), polygon_slot(2, {"7,8", "9,10"}));
    // The area had a stored polygon already: it is not counted again.
    EXPECT_EQ(file_bytes("TOWNS.DBD"), in_blocks("1,3,0,1000,0,500\r\n"));
}

TEST_F(editor_menu_test, node_count_question) {
    define_database();
    // A marker value: an answer that is refused, or a bare Return, must leave the node count of
    // the polygon in memory as it was.
    editor.polygon.last_node = 4;
    struct count_case {
        std::string answer;
        bool asked_again;
    };
    // Zero, negatives, fractions and text that is not purely a number are refused, and so is a
    // number with a blank in front.
    const count_case cases[] = {
        {"0", true}, {"-1", true}, {".", true}, {"2.5", true}, {"x3", true}, {" 3", true}, {"/", true},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The first Return ends the refused answer and the second is the empty reply to the
        // repeated question. The queue being empty afterwards proves that the question was asked
        // twice.
        h.keys.type(c.answer + "\r\r");
        EXPECT_EQ(ask_node_count(ctx), editor_next::editor_menu);
        EXPECT_FALSE(h.keys.keys_left());
        EXPECT_EQ(editor.polygon.last_node, decimal(4));
    }
    h.con.screen = video_screen{};
    // The maximum of 71 is the highest node number. Numbering starts at 0, so 72 nodes still fit
    // and 73 is the first count refused.
    h.keys.type("73\r\r");  // a bare Return continues
    EXPECT_EQ(ask_node_count(ctx), editor_next::editor_menu);
    EXPECT_FALSE(h.keys.keys_left());
    // The answer's line end has scrolled the screen up by one row.
    EXPECT_EQ(trimmed(22), "CAN'T BE DONE,  MAXIMUM =  71");
    EXPECT_EQ(trimmed(23), "PRESS RETURN TO CONTINUE");
    EXPECT_EQ(editor.polygon.last_node, decimal(4));

    // The largest count accepted: last_node becomes 72 - 1 = 71 before the first node is asked
    // for, where the keys run out.
    h.keys.type("72\r");
    EXPECT_THROW(ask_node_count(ctx), input_ended);
    EXPECT_EQ(editor.polygon.last_node, decimal(71));
    EXPECT_EQ(trimmed(21), "ENTER X & Y FOR NODE  0 (ESC TO END)");
}

TEST_F(editor_menu_test, return_to_polygon_edit) {
    define_database();
    // Nothing edited yet in this run: refused.
    choose(5);
    // The refusal leads back to the menu, which then finds no more keys. The resume area stays
    // zero, meaning there is nothing to go back to.
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_TRUE(editor.resume.area.is_zero());

    store_polygon(1, {{10, 20}, {30, 40}});
    choose(2);
    h.keys.type("1\r\r");
    answer_display();
    // Q leaves the node loop without saving, and the polygon must still be there to resume.
    h.keys.type("Q\r");
    choose(6);  // another option in between: a global replace, cancelled
    // These answers cancel the replace, whose questions must not disturb the polygon waiting to be
    // resumed.
    h.keys.type("\r\r ");
    choose(5);
    answer_display();
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_EQ(editor.current_area, decimal(1));
    EXPECT_EQ(editor.remembered_area, decimal(0));
    EXPECT_EQ(editor.display_label, "1");
    EXPECT_EQ(trimmed(0), "**   AREA 1  RECORD 1 IS NOW IS");

    // Another database since: refused, the menu again.
    answer_display();
    h.keys.type("Q\r");
    EXPECT_EQ(node_command_loop(ctx), editor_next::editor_menu);
    // Changing the name in memory is enough: the polygon to resume belongs to the database it was
    // loaded from, so option 5 must refuse it and leave no current area.
    setup.database_name = "C:OTHER.";
    choose(5);
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_TRUE(editor.current_area.is_zero());
    EXPECT_EQ(row(2).substr(20, 36), "POLYGON EDITOR-GRAPHICS DRAWING TO 0");
}

TEST_F(editor_menu_test, resumed_polygon_keeps_its_own_name_and_count) {
    define_database();
    store_polygon(1, {{10, 20}, {30, 40}});
    choose(2);
    // The new name is only pending at this point; the status record takes it at the save near the
    // end.
    h.keys.type("1\rN\rRIVERSIDE\r");
    answer_display();
    h.keys.type("Q\r");
    // A CREATE that ends at its node count lends the resumed polygon nothing.
    choose(1);
    // Picks area 2, accepts its name and gives no node count, so the editor has asked about
    // another area and is back at the menu before the resume.
    h.keys.type("2\r\r\r");
    choose(5);
    answer_display();
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_EQ(trimmed(0), "**   RIVERSIDE  RECORD 1 IS NOW IS");
    answer_display();
    h.keys.type("S\r");
    choose(10);
    // Starts at the node loop because the previous run ended inside it; S then leads to the menu
    // and option 10 out of the editor.
    EXPECT_EQ(run_editor(editor_next::node_command_loop), editor_next::leave_to_dos);
    EXPECT_EQ(file_bytes("TOWNS.DBD"), in_blocks("1,3,0,1000,0,500\r\n"));
    // The pending name reaches record 1 together with the extents of its own nodes, 10 to 30 and
    // 20 to 40. The count in the definition stays at the 1 that store_polygon wrote.
    EXPECT_EQ(file_bytes("TOWNS.REC").substr(70, 70), padded_record("\"RIVERSIDE\",\"1\",10,30,20,40", 70));
    EXPECT_EQ(file_bytes("TOWNS.REC").substr(2 * 70, 70), padded_record("\"AREA 2\",\"0\",0,1000,0,500", 70));
}

TEST_F(editor_menu_test, entry_checks_the_database_files) {
    // With no database files at all the editor is refused at once, and no key is waited for.
    EXPECT_EQ(run_polygon_editor(ctx), editor_next::leave_to_main_menu);

    define_database();
    // This Enter answers the notice shown when there is no geometry file yet. The procedure then
    // returns the menu as the next step without drawing it, so the notice can still be read from
    // the screen.
    h.keys.type("\r");
    EXPECT_EQ(run_polygon_editor(ctx), editor_next::editor_menu);
    EXPECT_EQ(trimmed(0), "NEW DATA FILE ON DISK");
    EXPECT_EQ(trimmed(3), "BEFORE DOING THIS YOU NEED THE X/Y");
    EXPECT_EQ(trimmed(4), "COORDINATES FOR YOUR POLYGONS READY.");
    EXPECT_EQ(trimmed(5), "ARE YOU RE TO PROCEED");
    EXPECT_TRUE(exists("TOWNS.GEO"));
    // The file is created with no bytes in it, which is why the next entry still treats the
    // database as new.
    EXPECT_EQ(file_bytes("TOWNS.GEO"), "");
    // The device comes from the setup, where the fixture put "01".
    EXPECT_EQ(graphics.active_device, 1);

    // Still empty: the notice again.
    h.keys.type("\r");
    EXPECT_EQ(run_polygon_editor(ctx), editor_next::editor_menu);
    EXPECT_FALSE(h.keys.keys_left());

    store_polygon(1, {{1, 2}});
    // No key is queued for this call, so a notice waiting for Enter would throw input_ended here.
    EXPECT_EQ(run_polygon_editor(ctx), editor_next::editor_menu);
    EXPECT_EQ(trimmed(0), "");
}

// A geometry file of 1 to 1024 bytes is one kilobyte, so it is there: the
// editor goes straight to its menu and leaves the file as it is.
TEST_F(editor_menu_test, a_geometry_file_of_one_byte_to_one_kilobyte_is_there) {
    define_database();
    // The two ends of the first kilobyte and one whole block in between.
    for (const std::size_t size : {std::size_t{1}, std::size_t{128}, std::size_t{1024}}) {
        SCOPED_TRACE(size);
        // The filler is no polygon record, so entry must depend on the file having bytes and not
        // on what they say.
        const std::string bytes(size, 'G');
        folder.write("TOWNS.GEO", bytes);
        // Clears the screen so that the blank row 0 checked below belongs to this size.
        h.con.screen = video_screen{};
        EXPECT_EQ(run_polygon_editor(ctx), editor_next::editor_menu);
        EXPECT_EQ(trimmed(0), "");
        EXPECT_FALSE(h.keys.keys_left());
        EXPECT_EQ(file_bytes("TOWNS.GEO"), bytes);
    }
}

TEST_F(editor_menu_test, options_that_leave_the_editor) {
    define_database();
    struct leave_case {
        int option;
        editor_next next;
    };
    // Options count from 1 in the order the menu lists them. These three hand a step to the caller
    // that run_editor does not handle itself, which ends its loop.
    const leave_case cases[] = {
        {7, editor_next::change_database_name},
        {9, editor_next::geographic_menu},
        {10, editor_next::leave_to_dos},
    };
    for (const leave_case& c : cases) {
        choose(c.option);
        EXPECT_EQ(run_editor(editor_next::editor_menu), c.next) << c.option;
    }
}

TEST_F(editor_menu_test, change_of_graphics_device_shows_in_the_title) {
    define_database();
    // Three lines for each device: its number, its driver and a quoted description.
    folder.write("ASSIGN.SYS",
                 "01\r\nSCREEN\r\n\"01 SCRN TERMINAL SCREEN\"\r\n02\r\nSVG\r\n\"02 SVG  SVG DRAWING FILE\"\r\n");
    choose(8);
    // The answer "02" is taken as device 2, and the menu drawn afterwards must already show the
    // new number in its title.
    h.keys.type("02\r");
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_EQ(graphics.active_device, 2);
    EXPECT_EQ(row(2).substr(20, 36), "POLYGON EDITOR-GRAPHICS DRAWING TO 2");
}

// At "ENTER POLYGON NUMBER>" a text that is not a number finds the areas
// whose names start with it, letter case aside: one is taken, several are
// listed with their numbers to pick from, none is told on the menu's row 23.
TEST_F(editor_menu_test, areas_found_by_name) {
    define_database();
    const char* const names[] = {"WAKE", "WAKEFIELD", "DURHAM"};
    // Replaces the names that define_database gave the areas. WAKE is also the start of WAKEFIELD,
    // so searching for it finds two areas.
    for (int k = 1; k <= 3; ++k) {
        const area_record r{names[k - 1], "0", 0, 1000, 0, 500};
        ASSERT_NO_THROW(write_area_record(files, setup, r, k));
    }
    // One match: EDIT of "durham" is area 3.
    choose(2);
    // The areas here carry the flag "0". The script has one Enter more than the two that bring a
    // digitised area to its node list.
    h.keys.type("durham\r\r\r");
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_EQ(editor.display_label, "3");
    EXPECT_EQ(editor.current_name, "DURHAM");

    // Several: listed, then one picked by its number.
    h.keys.keep_screens = true;
    h.keys.screens.clear();
    choose(2);
    // The blank in front and the mixed case do not prevent a match. The 2 is the polygon number
    // shown in the list, here also the second line of it.
    h.keys.type(" Wake\r2\r\r\r");
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_EQ(editor.display_label, "2");
    EXPECT_EQ(editor.current_name, "WAKEFIELD");
    // The list has been replaced by later prompts when the run ends, so it is looked up among the
    // kept screens by its heading.
    const auto listed = std::find_if(h.keys.screens.begin(), h.keys.screens.end(), [](const video_screen& seen) {
        return screen_row(seen, 0).starts_with("AREAS NAMED");
    });
    ASSERT_NE(listed, h.keys.screens.end());
    // The heading repeats the text as typed, leading blank included, hence the two blanks before
    // "Wake".
    const std::string expected[] = {"AREAS NAMED  Wake:", "     1  WAKE", "     2  WAKEFIELD", "",
                                    "ENTER POLYGON NUMBER>"};
    for (int r = 0; r < 5; ++r) {
        std::string text = screen_row(*listed, r);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        EXPECT_EQ(text, expected[r]) << r;
    }

    // None: back to the menu, which says so on row 23. Numbers as ever.
    h.keys.screens.clear();
    choose(1);
    h.keys.type("RALEIGH\r");
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    // The bell count has not been reset in this test, so 1 also shows that the two successful
    // searches rang no bell.
    EXPECT_EQ(h.keys.bells, 1);
    EXPECT_EQ(screen_row(h.keys.screens.back(), 23), "NO AREA NAMED RALEIGH" + std::string(59, ' '));
    choose(2);
    // A plain number still selects the area directly after a search that found nothing.
    h.keys.type("1\r\r\r");
    EXPECT_THROW(run_editor(editor_next::editor_menu), input_ended);
    EXPECT_EQ(editor.current_name, "WAKE");
}

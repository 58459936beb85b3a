/*
 * Plays whole sessions from queued keys through start-up, the definition screen, the geographic
 * data menu and the error screen. A test prepares the folder (empty, settings alone, or a whole
 * database), queues its keys, calls run() and then checks the screen, the program state, the bytes
 * of the files and the programs chained to. A session that is led to an exit returns a status; one
 * whose keys run out throws input_ended, which leaves the screen it was waiting at to be examined.
 * Tests that run more than once reset the console in between, while the folder keeps its files
 * unless the test clears it.
 */
#include "support/app_fixture.h"

#include <algorithm>
#include <map>

#include "app/database_functions.h"
#include "console/keys.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "graphics/device.h"
#include "graphics/drivers.h"
#include "support/record_bytes.h"
#include "support/recording_driver.h"
#include "support/whole_screen.h"

using namespace kestran;
using kestran::testing::app_fixture;

using kestran::testing::one_block;
using kestran::testing::padded_record;

using start_up_test = app_fixture;

// The file sizes follow from the layout: one title record, then one record per area, 70 bytes
// each, and the file filled up to a whole number of 128-byte blocks.
TEST_F(start_up_test, folder_with_only_settings_defines_database_and_shows_menu) {
    write_settings();
    h.keys.type("12\r100\r900.5\r");
    h.keys.type("0\r");  // minimum Y 0 ...
    h.keys.type("400\r");
    h.keys.press(scan::f1);  // F1: save
    h.keys.type("COUNTY\r");
    choose_last_option(h.keys);  // RETURN TO DOS
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(file_bytes("TOWNS.DBD"), one_block("0,12,100,900.5,0,400\r\n"));
    const std::string rec = file_bytes("TOWNS.REC");
    // Title and twelve areas make 13 * 70 = 910 bytes; 910 % 128 is 14, so 114 filler bytes follow
    // and the file is 1024 bytes, eight blocks.
    ASSERT_EQ(rec.size(), 13u * 70u + (128 - (13 * 70) % 128));
    EXPECT_EQ(rec.substr(0, 70), padded_record("\"COUNTY\",\"0\"", 70));
    EXPECT_EQ(rec.substr(70, 70), padded_record("\"COUNTY\",\"0\",100,900.5,0,400", 70));
    // Record 12 is the last area. As record 0 is the title, the number of an area is also the
    // number of its record, and its offset is that number times 70.
    EXPECT_EQ(rec.substr(12 * 70, 70), padded_record("\"COUNTY\",\"0\",100,900.5,0,400", 70));
    // Everything after the last record must be the 0x1A filler, so no stray bytes of a record may
    // remain in the last block.
    EXPECT_EQ(rec.substr(13 * 70), std::string(rec.size() - 13 * 70, '\x1A'));
    EXPECT_EQ(trimmed(0), "THANKS FOR USING TERVALIX");
    EXPECT_EQ(trimmed(1), "");
    EXPECT_EQ(state.farewell, "THANKS FOR USING TERVALIX");
    // The keyboard must be handed back on the way out, however the session went; the failing exit
    // further down is held to the same.
    EXPECT_TRUE(h.keys.restored);
}

// The spacing depends on the state of the geometry file: two blanks stand before the database name
// after NOT STARTED, but one after EXISTS. The blank at the very start belongs to the line as
// well.
TEST_F(start_up_test, menu_status_line_spacing) {
    define_database();
    struct status_case {
        bool geo;
        bool inf;
        std::string line;
    };
    // The order matters: files made for a case stay in the folder, so the case without files has
    // to come first.
    const status_case cases[] = {
        {false, false, " POLY FILE NOT STARTED  C:TOWNS. VAR FILE NOT STARTED"},
        {true, true, " POLY FILE EXISTS C:TOWNS. VAR FILE EXISTS"},
    };
    for (const status_case& c : cases) {
        // The unnamed stream is closed at the end of the statement, so the one-byte file is
        // complete on disk before the program looks for it.
        if (c.geo) std::ofstream("TOWNS.GEO") << "x";
        if (c.inf) std::ofstream("TOWNS.INF") << "x";
        reset_console();
        choose_last_option(h.keys);
        ASSERT_EQ(run(), 0);
        // The menu is gone after the farewell; the status line it showed is kept.
        EXPECT_EQ(state.menu.menu_status_line, c.line);
    }
}

// The key that means nothing to the menu shows that the menu neither leaves nor moves its
// highlight on it: the first option is still the highlighted one when the keys run out.
TEST_F(start_up_test, menu_screen_shows_database_and_centred_status) {
    define_database();
    h.keys.type("x");  // the menu waits here; the key means nothing
    EXPECT_THROW(run(), input_ended);
    // The menu as the operator sees it: the database on row 5 and the files'
    // status centred on row 3 (B: the frame and menu in blue, H: the
    // highlighted option and prompt, P: the help line).
    const screen_golden menu{.rows =
                                 {
                                     "╔═════════════════════════════════════════════════════════════════════════════╗",
                                     "║                    TERVALIX GEOGRAPHIC ANALYSIS SYSTEM                      ║",
                                     "║                           GEOGRAPHIC DATA MENU                              ║",
                                     "║            POLY FILE NOT STARTED  C:TOWNS. VAR FILE NOT STARTED             ║",
                                     "║                                                                             ║",
                                     "║ DATABASE SET AS C:TOWNS.                                  <F1> COLOR OFF    ║",
                                     "╠═════════════════════════════════════════════════════════════════════════════╣",
                                     "║ SELECT AN OPTION:                                                           ║",
                                     "║                                                                             ║",
                                     "║                        SET BASIC PARAMETERS FOR A NEW FILE                  ║",
                                     "║                        CREATE OR EDIT POLYGON DATA                          ║",
                                     "║                        DISPLAY POLYGON STATUS                               ║",
                                     "║                        REORGANIZE A GEOFILE                                 ║",
                                     "║                        JOIN TWO DATA FILES                                  ║",
                                     "║                        IMPORT SEQUENTIAL GEODATA                            ║",
                                     "║                        CHANGE ACTIVE DATA BASE NAME                         ║",
                                     "║                        CHANGE TOTAL # OF AREAS ON A FILE                    ║",
                                     "║                        RETURN TO MAIN MENU                                  ║",
                                     "║                        RETURN TO DOS                                        ║",
                                     "║                                                                             ║",
                                     "║                                                                             ║",
                                     "║           PRESS SPACE BAR TO POINT TO OPTION, THEN PRESS ENTER              ║",
                                     "╚═════════════════════════════════════════════════════════════════════════════╝",
                                 },
                             .attributes =
                                 {
                                     "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
                                     "B....................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB......................B",
                                     "B...........................BBBBBBBBBBBBBBBBBBBB..............................B",
                                     "B...........BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.............B",
                                     "B.............................................................................B",
                                     "B.............................................................................B",
                                     "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
                                     "B.HHHHHHHHHHHHHHHHH...........................................................B",
                                     "B.............................................................................B",
                                     "B...................HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH.................B",
                                     "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                                     "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                                     "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                                     "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                                     "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                                     "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                                     "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                                     "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                                     "B...................BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.................B",
                                     "B.............................................................................B",
                                     "B.............................................................................B",
                                     "B...........PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP..............B",
                                     "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
                                 },
                             .legend = {{'B', 0x17}, {'H', 0x71}, {'P', 0x70}, {'.', 0x07}}};
    // Text and colours are compared together, so an option highlighted over the wrong width fails
    // even when every letter is right.
    EXPECT_TRUE(screen_is(h.con.screen, menu));
}

// Enter on an empty count is a way out, not a refused answer: the program chains to the main menu
// and returns 0. Row 0 keeps its leading blanks in the comparison because trimmed() takes off only
// those at the end.
TEST_F(start_up_test, missing_settings_goes_to_definition_screen) {
    h.keys.type("\r");  // empty count: leave for the main menu
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(trimmed(0), "            DATA BASE DEFINITION");
    ASSERT_EQ(chainer.chained.size(), 1u);
    EXPECT_EQ(chainer.chained[0], "ZORB.EXE");
}

TEST_F(start_up_test, without_settings_the_first_screen_says_so_and_how_to_make_them) {
    struct notice_case {
        const char* quoril;  // bytes of QUORIL, or null for none
        std::string row6, row7;
    };
    // The case without the file must run first, since the QUORIL written for the second stays in
    // the folder. That second file stops after two fields, which the notice reports with the code
    // EF.
    const notice_case cases[] = {
        {nullptr, "THERE IS NO SETTINGS FILE QUORIL IN THIS FOLDER, SO NO DATA BASE IS NAMED.",
         "TO MAKE ONE HERE, PUSH ENTER TO LEAVE AND TYPE: kestran init NAME"},
        {"\"TOWNS.\",\"\"\r\n\x1a", "THE SETTINGS FILE QUORIL IN THIS FOLDER CANNOT BE READ (EF).",
         "PUSH ENTER TO LEAVE, THEN MEND IT, OR REMOVE IT AND TYPE: kestran init NAME"},
    };
    for (const notice_case& c : cases) {
        SCOPED_TRACE(c.row6);
        if (c.quoril != nullptr) folder.write("QUORIL", c.quoril);
        reset_console();
        // Without an Enter the count stays unanswered, so the notice is still on the screen when
        // the keys run out, and the letter shows behind the question on row 9.
        h.keys.type("x");  // waits at the first question
        EXPECT_THROW(run(), input_ended);
        EXPECT_EQ(trimmed(0), "            DATA BASE DEFINITION");
        EXPECT_EQ(trimmed(4), std::string(65, '='));
        EXPECT_EQ(trimmed(5), "");
        EXPECT_EQ(trimmed(6), c.row6);
        EXPECT_EQ(trimmed(7), c.row7);
        EXPECT_EQ(trimmed(8), "");
        EXPECT_EQ(trimmed(9), "How many polygons or physical areas will there be? (MAX=1000) x");
    }
}

// Rows 5 to 8 are the notice's place with its blank lines around it; with settings that can be
// read they must stay blank, while the first question is asked as usual.
TEST_F(start_up_test, settings_read_show_no_notice) {
    write_settings();
    h.keys.type("x");
    EXPECT_THROW(run(), input_ended);
    for (int r = 5; r <= 8; ++r) EXPECT_EQ(trimmed(r), "") << r;
}

// With no settings and no main menu there is nowhere to go on to, so the program ends with status
// 1 and puts the reason in its farewell, instead of waiting at the error screen as it does when
// settings exist (see f10_test). The folder must be left as empty as it was found.
TEST_F(start_up_test, without_settings_and_main_menu_enter_leaves_the_program_saying_why) {
    chainer.missing = {"ZORB.EXE"};
    h.keys.type("\r");
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(chainer.chained.empty());
    EXPECT_EQ(state.farewell, "kestran: cannot start the main menu ZORB.EXE: not next to kestran, not on PATH");
    EXPECT_EQ(state.error.error_code, "CF");
    EXPECT_TRUE(h.keys.restored);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

// The same ending from the other exit of the definition screen: all five answers are given and F10
// is pressed at the summary, so definition values exist but must not reach the disk.
TEST_F(start_up_test, without_settings_f10_at_the_summary_leaves_too) {
    chainer.missing = {"ZORB.EXE"};
    h.keys.type("4\r0\r50\r0\r60\r");
    h.keys.press(scan::f10);
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

// Without settings there is no database name to build file names from, so saving must fail with IF
// before it creates anything.
TEST_F(start_up_test, without_settings_a_saved_definition_makes_no_nameless_files) {
    h.keys.type("4\r0\r50\r0\r60\r");
    h.keys.press(scan::f1);
    EXPECT_THROW(run(), input_ended);  // the error screen waits at "?"
    // The row is searched for because the error screen starts below whatever is already shown. The
    // code line comes under the heading and so can't be row 0; -1 means it was not found.
    int error_row = -1;
    for (int r = 0; r < screen_rows; ++r)
        if (trimmed(r) == "ZQ41 ERROR >IF") error_row = r;
    EXPECT_GT(error_row, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
    // Enter at "?" leads to the menu: a way on, with a name to set there.
    reset_console();
    h.keys.type("\r");
    choose_last_option(h.keys);
    // The first run stopped at "?" for want of keys, not by an answer. Entering again at
    // place::error_screen with the same state carries on from that question; run() would begin
    // with start-up once more.
    EXPECT_EQ(run_program(state, place::error_screen), 0);
    EXPECT_EQ(state.farewell, "THANKS FOR USING TERVALIX");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

// Entering at menu_display skips start-up, so the name with the slash is used as set here and the
// failure finds no error screen ready to take it. The program then ends with status 1 and a
// one-line message.
TEST_F(start_up_test, error_before_any_handler_ends_the_program) {
    state.setup.database_name = "BAD/NAME.";
    choose_option(h.keys, 8);  // CHANGE TOTAL # OF AREAS: the variable file's name is refused
    EXPECT_EQ(run_program(state, place::menu_display), 1);
    // The opening "ERROR IF AT IP 0" has 16 characters and the closing H is one more, so exactly
    // three characters between them are left open by these checks.
    ASSERT_EQ(state.farewell.size(), 20u);
    EXPECT_TRUE(state.farewell.starts_with("ERROR IF AT IP 0")) << state.farewell;
    EXPECT_TRUE(state.farewell.ends_with("H"));
    EXPECT_EQ(trimmed(1), state.farewell);
}

using definition_test = app_fixture;

// A count of 1 and one of 1001 are refused and asked again, while 2.5 is accepted and stored as
// typed. Areas are then numbered 1 and 2, the whole numbers that do not pass 2.5, which gives
// three records with the title.
TEST_F(definition_test, area_count_answers) {
    write_settings();
    h.keys.type("1\r1001\r2.5\r0\r10\r0\r10\r");
    h.keys.type("1");  // the digit 1 saves
    h.keys.type("AREA\r");
    choose_last_option(h.keys);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(file_bytes("TOWNS.DBD"), one_block("0,2.5,0,10,0,10\r\n"));
    const std::string rec = file_bytes("TOWNS.REC");
    // Offset 140 is record 2, the last area. The next record would start at 210, where the filler
    // begins instead.
    EXPECT_EQ(rec.substr(140, 70), padded_record("\"AREA\",\"0\",0,10,0,10", 70));
    EXPECT_EQ(rec[210], '\x1A');  // no record for area 3
}

// A refused answer repeats its own question, so each group of keys lists the refused answers first
// and ends with the one accepted. Leading blanks before a number are allowed, a plus sign is not.
TEST_F(definition_test, prompts_rows_and_refusals) {
    write_settings();
    h.keys.type("1001\r");
    h.keys.type("5\r");
    h.keys.type("+5\r   5\r");   // minimum X: +5 refused
    // An answer that is no number keeps the value held so far, here 0 in a fresh definition. That
    // 0 is still checked against the minimum of 5 and refused, 5 is refused for being equal, and 7
    // passes.
    h.keys.type("abc\r5\r7\r");  // maximum X: abc keeps 0, equal refused
    h.keys.type("1\r");          // minimum Y
    h.keys.type("0.5\r9\r");     // maximum Y below the minimum refused
    h.keys.type("x");            // summary: stop here
    h.keys.type("");
    // The x at the summary starts the save, so the keys run out at the question for the polygon
    // name. The answers are therefore checked in the state and not on the summary, which is gone
    // by then.
    EXPECT_THROW(run(), input_ended);
    // The summary was replaced by a save: the screen shows the initialisation.
    EXPECT_EQ(state.def.min_x, decimal(5));
    EXPECT_EQ(state.def.max_x, decimal(7));
    EXPECT_EQ(state.def.min_y, decimal(1));
    EXPECT_EQ(state.def.max_y, decimal(9));
    EXPECT_EQ(trimmed(5), "");
    EXPECT_EQ(trimmed(6), "INITIALIZING DATA BASE DEFINITION");
    EXPECT_EQ(trimmed(7), "WHAT NAME SHOULD THE POLYGONS BE CALLED?");
}

// No key is queued for the summary, so the session stops there and nothing is saved. Numbers are
// shown with a column for the sign in front, which is blank for the positive values here.
TEST_F(definition_test, summary_screen) {
    write_settings();
    h.keys.type("12\r100\r900.5\r0\r400\r");
    EXPECT_THROW(run(), input_ended);
    EXPECT_EQ(trimmed(0), "POLYGONS  : 12               MAX # OF SIDES 71");
    EXPECT_EQ(trimmed(1), "SMALLEST X: 100              LARGEST X      900.5");
    EXPECT_EQ(trimmed(2), "SMALLEST Y: 0                LARGEST Y      400");
    EXPECT_EQ(trimmed(3), "");
    EXPECT_EQ(trimmed(4), "F1- Save    F2- Redo   F10- Main Menu");
}

// A minimum may be negative: a map in degrees west of Greenwich and south
// of the equator is defined on this screen, "-" first in every extent.
TEST_F(definition_test, negative_extents_define_a_map_in_degrees) {
    write_settings();
    h.keys.type("100\r-84.5\r-75.4\r-90\r-80\r");
    EXPECT_THROW(run(), input_ended);
    EXPECT_EQ(state.def.min_x, decimal::parse("-84.5"));
    EXPECT_EQ(state.def.max_x, decimal::parse("-75.4"));
    EXPECT_EQ(state.def.min_y, decimal(-90));
    EXPECT_EQ(state.def.max_y, decimal(-80));
    // The minus takes the place of the blank that stands before a positive number, so the columns
    // do not shift against those of summary_screen.
    EXPECT_EQ(trimmed(1), "SMALLEST X:-84.5             LARGEST X     -75.4");
    EXPECT_EQ(trimmed(2), "SMALLEST Y:-90               LARGEST Y     -80");
}

// F10 at the summary with no main menu to start ends on the same error
// screen ("CF") whichever way the definition screen was reached: at
// start-up in a folder without a database, or from the geographic menu.
class f10_test : public app_fixture, public ::testing::WithParamInterface<bool> {};

// The parameter chooses the way in: false lets start-up reach the definition screen because there
// are settings but no database, true makes the database first and goes through option 1 of the
// menu. The same keys must then serve both.
TEST_P(f10_test, without_a_main_menu_is_the_same_in_every_workspace) {
    write_settings();
    if (GetParam()) {
        define_database();
        choose_option(h.keys, 1);  // SET BASIC PARAMETERS FOR A NEW FILE
    }
    chainer.missing = {"ZORB.EXE"};
    h.keys.type("4\r0\r50\r0\r60\r");
    h.keys.press(scan::f10);
    EXPECT_THROW(run(), input_ended);  // the error screen waits at "?"
    EXPECT_EQ(state.error.error_code, "CF");
    bool error_screen = false;
    // All 25 rows are searched, since the heading's row depends on what was on the screen before:
    // it is row 10 after a failed initialisation and row 0 after a failed chain from the menu.
    for (int r = 0; r < 25; ++r) error_screen |= h.row_text(r).starts_with("SORRY, BUT AN ERROR HAS OCCURED");
    EXPECT_TRUE(error_screen);
}

INSTANTIATE_TEST_SUITE_P(definition_screen, f10_test, ::testing::Bool());

// After a redo the values of the first round are still held, so abc keeps 50, which passes against
// the new minimum of 10, and xyz keeps 60. In a fresh definition the same answer would keep 0 and
// be refused. Leaving afterwards must not write the definition to disk.
TEST_F(definition_test, redo_keeps_the_earlier_maximum) {
    write_settings();
    h.keys.type("4\r0\r50\r0\r60\r");
    h.keys.type("2");                     // the digit 2 redoes
    h.keys.type("4\r10\rabc\r0\rxyz\r");  // rejected maxima keep 50 and 60
    h.keys.type(":");                     // the colon leaves for the main menu
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(state.def.max_x, decimal(50));
    EXPECT_EQ(state.def.max_y, decimal(60));
    ASSERT_EQ(chainer.chained.size(), 1u);
    EXPECT_EQ(std::filesystem::exists("TOWNS.DBD"), false);
}

// Each extent is printed with an exponent, as in 1.23456789012E-05, which has 17 characters. With
// the name AREA in quotes, the done value and the commas, an area record would need 10 + 4 * 18 =
// 82 characters, more than the 70 there are. The title record has no extents and still fits, so
// the failure comes at area 1.
TEST_F(definition_test, an_area_record_too_long_stops_the_initialisation_on_the_error_screen) {
    write_settings();
    // Four extents of 17 characters each leave no room in a 70-byte record.
    h.keys.type("2\r0.0000123456789012\r0.0000923456789012\r0.0000123456789012\r0.0000923456789012\r;AREA\r");
    EXPECT_THROW(run(), input_ended);  // waits at "?"
    EXPECT_EQ(trimmed(10), "SORRY, BUT AN ERROR HAS OCCURED");
    EXPECT_EQ(trimmed(11), "START= 0   END= 0  J=  1   I= 0  PA  0");  // J: the area refused
    EXPECT_EQ(trimmed(12), "ZQ41 ERROR >ER");
    // The database holds the title record and no area: the definition says so.
    EXPECT_EQ(file_bytes("TOWNS.DBD"),
              one_block("0,0,1.23456789012E-05,9.23456789012E-05,1.23456789012E-05,9.23456789012E-05\r\n"));
    // Only the 70-byte title is there, filled up with 58 bytes to one block: the refused record
    // must not leave a part of itself behind.
    const std::string rec = file_bytes("TOWNS.REC");
    EXPECT_EQ(rec, padded_record("\"AREA\",\"0\"", 70) + std::string(128 - 70, '\x1A'));
    EXPECT_EQ(state.def.area_count, decimal(0));

    // A single area's refused record is kept as the last error trapped, without a word.
    reset_console();
    // The failure above has already set ER, so the code is cleared first; otherwise the check
    // below would pass even if this call trapped nothing.
    state.error.error_code.clear();
    store_area_record(state, decimal(1));
    EXPECT_EQ(state.error.error_code, "ER");
    EXPECT_EQ(file_bytes("TOWNS.REC"), rec);
    EXPECT_EQ(trimmed(0), "");
}

// The typed name has 30 characters and the record keeps the first 25, A to Y. The cut applies to
// the name itself, before the quotes are put round it.
TEST_F(definition_test, long_polygon_name_is_cut) {
    write_settings();
    h.keys.type("2\r0\r10\r0\r10\r\r");  // Enter at the summary saves
    h.keys.type("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\r");
    choose_last_option(h.keys);
    ASSERT_EQ(run(), 0);
    const std::string rec = file_bytes("TOWNS.REC");
    EXPECT_EQ(rec.substr(0, 70), padded_record("\"ABCDEFGHIJKLMNOPQRSTUVWXY\",\"0\"", 70));
}

// Names are stored between double quotes, so one inside a name would end the field early when the
// record is read back. The first answer is a quoted field whose doubled quotes stand for single
// ones, the second has them bare; both are asked again and only the third is stored.
TEST_F(definition_test, polygon_name_with_a_double_quote_is_asked_again) {
    write_settings();
    h.keys.type("2\r0\r10\r0\r10\r\r");
    h.keys.type("\"NORTH \"\"A\"\"\"\r");  // a quoted field holding quotes
    h.keys.type("NORTH \"A\"\r");
    h.keys.type("NORTH A\r");
    choose_last_option(h.keys);
    ASSERT_EQ(run(), 0);
    const std::string rec = file_bytes("TOWNS.REC");
    EXPECT_EQ(rec.substr(0, 70), padded_record("\"NORTH A\",\"0\"", 70));
    EXPECT_EQ(rec.substr(70, 70), padded_record("\"NORTH A\",\"0\",0,10,0,10", 70));
}

using menu_test = app_fixture;

// Options 4, 5 and 6 ask for a disk before they chain; whatever is typed there is accepted and
// only the Enter counts. Option 9 chains at once with a cleared first row.
TEST_F(menu_test, chaining_options) {
    define_database();
    struct chain_case {
        int option;
        bool asks_for_disk;
        std::string program;
    };
    const chain_case cases[] = {
        {4, true, "SORVA.EXE"}, {5, true, "MELDAX.EXE"}, {6, true, "TANVORI2.EXE"}, {9, false, "ZORB.EXE"}};
    for (const chain_case& c : cases) {
        // The list of started programs carries over between cases and must be emptied, or the
        // check for exactly one entry would fail from the second case on.
        chainer.chained.clear();
        reset_console();
        choose_option(h.keys, c.option);
        if (c.asks_for_disk) h.keys.type("whatever\r");
        ASSERT_EQ(run(), 0) << c.program;
        ASSERT_EQ(chainer.chained.size(), 1u);
        EXPECT_EQ(chainer.chained[0], c.program);
        EXPECT_EQ(trimmed(0),
                  c.asks_for_disk ? "PUT THE SAMPLE DATA DISK IN DEF. DRIVE & PUSH RETURN WHEN READY whatever" : "");
        EXPECT_FALSE(h.keys.keys_left());
    }
}

// A failed chain does not end the session: Enter at "?" brings the menu back, from which the
// program can still leave normally with status 0.
TEST_F(menu_test, chain_to_missing_program_shows_error_screen_and_enter_returns) {
    define_database();
    chainer.missing = {"ZORB.EXE"};
    choose_option(h.keys, 9);
    h.keys.type("\r");  // Enter at "?"
    choose_last_option(h.keys);
    ASSERT_EQ(run(), 0);
    // Enter ran the file status check again: a geometry file not yet made
    // is no error, and the chain's failure stays the last one trapped.
    EXPECT_EQ(state.error.error_code, "CF");
    EXPECT_EQ(state.farewell, "THANKS FOR USING TERVALIX");
}

TEST_F(menu_test, error_screen_values) {
    define_database();
    chainer.missing = {"ZORB.EXE"};
    // Set before the run so that a value other than 0 has to travel through to the error screen,
    // where it must appear as I= 2.
    state.diag.loop_i = 2;
    choose_option(h.keys, 9);
    EXPECT_THROW(run(), input_ended);  // waits at "?"
    EXPECT_EQ(trimmed(0), "SORRY, BUT AN ERROR HAS OCCURED");
    EXPECT_EQ(trimmed(1), "START= 0   END= 0  J=  3   I= 2  PA  0");
    EXPECT_EQ(trimmed(2), "ZQ41 ERROR >CF");
    EXPECT_EQ(trimmed(3), " 1537               0");
    EXPECT_EQ(trimmed(4), "PZ -");
    // The last two columns are the extents of the database, 0 to 1000 for X on this row and 0 to
    // 500 for Y on the next. The dashes stand where the editor's values would be, as the editor
    // was never entered in this session.
    EXPECT_EQ(trimmed(5), " -                  0                   1000");
    EXPECT_EQ(trimmed(6), " -                  0                   500");
    EXPECT_EQ(trimmed(7), " 0                  0");
    EXPECT_EQ(trimmed(8), "?");
}

TEST_F(menu_test, enter_at_error_screen_closes_a_drawing_left_open) {
    define_database();
    // The drawing is opened by hand before the session starts, so that the error screen finds one
    // although the failing option draws nothing. The device takes over the recording driver.
    open_device_with(state.graphics, h.con, std::make_unique<recording_driver>(400, 300), 1);
    chainer.missing = {"ZORB.EXE"};
    choose_option(h.keys, 9);
    h.keys.type("\r");  // it fails; Enter at "?"
    choose_last_option(h.keys);
    ASSERT_EQ(run(), 0);
    EXPECT_FALSE(device_open(state.graphics));
}

// An answer other than a bare Enter takes a longer way back to the menu, with one more key to wait
// for even when no drawing is open.
TEST_F(menu_test, error_screen_answer_without_device_returns_to_menu) {
    define_database();
    chainer.missing = {"ZORB.EXE"};
    choose_option(h.keys, 9);
    h.keys.type("y\r");  // leave: the screen is cleared, then one more key
    h.keys.type("\r");   // that key is Enter: taken by the map device's closing,
                         // it never reaches the menu (which would pick option 1)
    choose_last_option(h.keys);
    ASSERT_EQ(run(), 0);
    // Leaving by the last option with no key left over shows that the extra Enter was used up on
    // the way; had the menu taken it, the definition screen would have swallowed the keys that
    // follow.
    EXPECT_EQ(state.farewell, "THANKS FOR USING TERVALIX");
    EXPECT_TRUE(chainer.chained.empty());
    EXPECT_FALSE(h.keys.keys_left());
}

// The new name is given its closing point by the program and lives in the state only. The second
// session reads the settings again and is back at TOWNS, which is why the added areas are looked
// for in the TOWNS files.
TEST_F(menu_test, change_name_and_add_areas) {
    define_database("20");
    choose_option(h.keys, 7);
    h.keys.type("D:OTHER\r");
    EXPECT_THROW(run(), input_ended);
    EXPECT_EQ(state.setup.database_name, "D:OTHER.");
    EXPECT_EQ(row(5).substr(2, 24), "DATABASE SET AS D:OTHER.");
    // The status line still describes the files found earlier.
    EXPECT_EQ(state.menu.menu_status_line, " POLY FILE NOT STARTED  C:TOWNS. VAR FILE NOT STARTED");

    reset_console();
    choose_option(h.keys, 8);
    // With 20 areas present, 981 more would make 1001, one past the maximum of 1000. The 3
    // accepted gives 23, so the new records are 21 to 23 and the filler starts at 24 * 70 = 1680.
    h.keys.type("-3\r1.5\r981\r3\r");  // -3 and 1.5 asked again, 981 too many
    choose_last_option(h.keys);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(file_bytes("TOWNS.DBD"), one_block("0,23,0,1000,0,500\r\n"));
    const std::string rec = file_bytes("TOWNS.REC");
    EXPECT_EQ(rec.substr(21 * 70, 70), padded_record("\"LATER ADDED AREA\",\"0\",0,1000,0,500", 70));
    EXPECT_EQ(rec.substr(23 * 70, 70), padded_record("\"LATER ADDED AREA\",\"0\",0,1000,0,500", 70));
    EXPECT_EQ(rec[24 * 70], '\x1A');
}

// The warning does not block the option: the question still comes below it on row 9, and the text
// offers Enter as the way to skip.
TEST_F(menu_test, add_areas_warns_about_large_variable_file) {
    define_database();
    // The file is 1017 blocks of 128 bytes, 130176 bytes in all, and the unnamed stream closes it
    // before the session begins.
    std::ofstream("TOWNS.INF") << std::string(1017 * 128, '0');
    choose_option(h.keys, 8);
    EXPECT_THROW(run(), input_ended);
    EXPECT_EQ(trimmed(0), "THIS OPTION SHOULDN'T BE USED IF YOU HAVE ALREADY ADDED");
    EXPECT_EQ(trimmed(7), "Press enter to skip this operation.");
    EXPECT_EQ(trimmed(8), "");
    EXPECT_EQ(trimmed(9), "HOW MANY ADDITIONAL POLYGONS TO ADD?");
}

// The geometry file is made as soon as the editor is entered and the notice answered, and it stays
// empty when nothing is drawn. The node limit of 71 is the same number the definition summary
// shows as MAX # OF SIDES.
TEST_F(menu_test, editor_entry_creates_geometry_file_and_returns_to_menu) {
    define_database();
    choose_option(h.keys, 2);  // CREATE OR EDIT POLYGON DATA
    h.keys.type("\r");         // ARE YOU RE TO PROCEED
    choose_option(h.keys, 9);  // RETURN TO MENU
    choose_last_option(h.keys);
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(state.editor.arrays_ready);
    EXPECT_EQ(state.editor.max_node_number, decimal(71));
    EXPECT_TRUE(std::filesystem::exists("TOWNS.GEO"));
    EXPECT_EQ(file_bytes("TOWNS.GEO"), "");
    EXPECT_EQ(state.farewell, "THANKS FOR USING TERVALIX");
}

namespace {

// Every file of the folder with its bytes.
std::map<std::string, std::string> folder_files(const std::filesystem::path& folder) {
    // Keyed by file name, so two snapshots compare equal with == whatever order the folder is
    // listed in, and a file added, removed or altered makes them differ.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = kestran::file_bytes(entry.path().string());
    }
    return files;
}

}  // namespace

// Of the answers tried only a single y erases; N, a bare Enter and even yes leave every file as it
// was. With no polygons loaded there is nothing to lose, so the question is left out and the save
// goes straight on.
TEST_F(definition_test, redefining_a_database_with_polygons_asks_first) {
    struct answer_case {
        int polygons;
        std::string answer;
        const char* question;  // row 6, empty when none is asked
        bool made_anew;
    };
    const answer_case cases[] = {
        {2, "N", "THE DATA BASE HOLDS 2 DIGITISED POLYGONS. ERASE ALL?(Y/N)", false},
        {1, "", "THE DATA BASE HOLDS 1 DIGITISED POLYGON. ERASE ALL?(Y/N)", false},
        {2, "yes", "THE DATA BASE HOLDS 2 DIGITISED POLYGONS. ERASE ALL?(Y/N)", false},
        {2, "y", "THE DATA BASE HOLDS 2 DIGITISED POLYGONS. ERASE ALL?(Y/N)", true},
        {0, "", "", true},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.answer + " to " + std::to_string(c.polygons));
        // An earlier case may have redefined the database, so each one starts from an emptied
        // folder that define_database() fills again.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path)) std::filesystem::remove(entry);
        define_database();
        // Only the count in the definition is raised; no polygon is stored and no geometry file
        // exists. The question therefore has to come from this number, which must be on disk
        // before the session reads it.
        state.def.loaded_count = c.polygons;
        write_definition(files, state.setup, state.def);
        const std::map<std::string, std::string> before = folder_files(folder.path);

        h.keys.type("\r");  // the geographic data menu: SET BASIC PARAMETERS FOR A NEW FILE
        h.keys.type("5\r0\r80\r0\r90\r;");
        // An answer is queued only where a question is expected. A spare Enter in the case without
        // polygons would be taken as the answer to the name question.
        h.keys.type(c.question[0] != '\0' ? c.answer + "\r" : "");
        // The question is gone from the screen by the time the session ends, so the screens passed
        // through are kept and searched afterwards.
        h.keys.keep_screens = true;
        if (c.made_anew) h.keys.type("FIELD\r");
        choose_last_option(h.keys);  // RETURN TO DOS
        ASSERT_EQ(run(), 0);
        const bool asked = std::any_of(h.keys.screens.begin(), h.keys.screens.end(), [](const video_screen& seen) {
            return screen_row(seen, 6).starts_with("THE DATA BASE HOLDS");
        });
        EXPECT_EQ(asked, c.question[0] != '\0');
        if (asked) {
            const auto at = std::find_if(h.keys.screens.begin(), h.keys.screens.end(), [](const video_screen& seen) {
                return screen_row(seen, 6).starts_with("THE DATA BASE HOLDS");
            });
            // The kept row is as wide as the screen, so it is cut to the length of the expected
            // text. The wording changes with the count: 1 POLYGON, 2 POLYGONS.
            EXPECT_EQ(screen_row(*at, 6).substr(0, std::string_view(c.question).size()), c.question);
        }
        if (c.made_anew) {
            EXPECT_EQ(file_bytes("TOWNS.DBD"), one_block("0,5,0,80,0,90\r\n"));
        } else {
            // The refusal must leave the whole folder byte for byte as before, which also rules
            // out new files left by a save that was begun.
            EXPECT_EQ(folder_files(folder.path), before);
            EXPECT_EQ(state.def.area_count, decimal(3));  // the answers typed are forgotten
            EXPECT_EQ(state.def.max_x, decimal(1000));
        }
        h.keys.keep_screens = false;
        // Screens of this case must not remain, or the search in the next one would find an old
        // question; the last case expects none at all.
        h.keys.screens.clear();
        reset_console();
    }
}

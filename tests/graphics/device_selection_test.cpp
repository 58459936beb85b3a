// The device list and the selection screen, on a list from another
// installation (comments, blank lines, stray items between entries, an entry
// cut off by the end of the file).
#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.h"
#include "db/device_list_file.h"
#include "db/record_file.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "support/headless.h"
#include "support/scratch_folder.h"
#include "support/whole_screen.h"

namespace kestran {
namespace {

// Runs the device list through its three uses: read_device_list turns the numbers in the settings
// into names, find_device_driver turns a number into a driver and a file pattern, and
// select_output_device shows the list and stores the typed number as the active device. Most tests
// share a fixture whose record_files look in the folder named here, while those that write files
// or need another list build their own. The names live in graphics_state and outlast a read, so
// tests that must not see earlier names start from a fresh state. After nearly every call the
// fixture checks that no file slot stays open, also when the call threw.
const std::string mixed_list = std::string(KESTRAN_FIXTURES) + "/graphics/mixed";

// Only the current folder is set, so a file name without a folder, such as ASSIGN.SYS, is looked
// up there.
drive_map current_folder(const std::string& folder) {
    drive_map drives;
    drives.current = folder;
    return drives;
}

// GoogleTest builds a new fixture for each test, so names, settings and the active device never
// carry over from one test to the next.
struct device_list : ::testing::Test {
    posix_disk disk;
    // Members are initialised in the order they are declared, so disk has to stay above files,
    // which is built from it.
    record_files files{disk, current_folder(mixed_list)};
    headless_console hc;
    colour_scheme scheme;
    graphics_state gs;
    settings s;

    // The arguments run secondary, primary, editor, whereas the selection screen lists the primary
    // first.
    void set_devices(const char* secondary, const char* primary, const char* editor) {
        s.secondary_device = secondary;
        s.primary_device = primary;
        s.editor_device = editor;
    }
    // Looks at the fixture's own files only; a test with another record_files has to check those
    // slots itself.
    bool all_closed() const {
        for (const file_slot& slot : files.slots)
            if (slot.open) return false;
        return true;
    }
};

TEST_F(device_list, names_by_setting_number) {
    struct name_case {
        const char* setting;
        const char* name;
    };
    // Settings are matched as numbers, not as text: "01" and "1" find the same entry. Characters 9
    // to 43 leave room for 35, which is why the name of 12 ends at "THAN T".
    const name_case cases[] = {
        {"01", "IBM COLOUR GRAPHICS ADAPTER"},  // after a quoted text, a 00 item and stray lines
        {"1", "IBM COLOUR GRAPHICS ADAPTER"},
        {"05", "PEN PLOTTER AS SVG FILE"},              // entry on one line among comments
        {"123", "LARGE NUMBER DEVICE"},                 // three characters make the number
        {"12", "TWELVE: A DESCRIPTION LONGER THAN T"},  // characters 9 to 43 only
        {"13", ""},                                     // description shorter than 9 characters
        {"09", ""},                                     // entry cut off by the end of the file
        {"08", ""},                                     // not in the list
        {"", ""},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.setting);
        // A number that is not found leaves the earlier name in place, so with a shared state the
        // rows expecting an empty name would show the name of the row before.
        graphics_state fresh;
        set_devices("", "", c.setting);
        read_device_list(fresh, files, s);
        EXPECT_EQ(fresh.editor_device_name, c.name);
        EXPECT_TRUE(all_closed());
    }
}

TEST_F(device_list, same_number_twice_and_names_kept_from_earlier_reads) {
    // Primary and editor both ask for 01, so one entry of the list has to fill two names in a
    // single pass.
    set_devices("05", "01", "01");
    read_device_list(gs, files, s);
    EXPECT_EQ(gs.primary_device_name, "IBM COLOUR GRAPHICS ADAPTER");
    EXPECT_EQ(gs.editor_device_name, "IBM COLOUR GRAPHICS ADAPTER");
    EXPECT_EQ(gs.secondary_device_name, "PEN PLOTTER AS SVG FILE");
    // The same gs is read into again: a number that is found replaces its name, one that is not
    // leaves it alone.
    set_devices("08", "12", "01");
    read_device_list(gs, files, s);
    EXPECT_EQ(gs.secondary_device_name, "PEN PLOTTER AS SVG FILE");  // 08 not found: kept
    EXPECT_EQ(gs.primary_device_name, "TWELVE: A DESCRIPTION LONGER THAN T");
}

TEST_F(device_list, missing_list_is_a_file_error) {
    scratch_folder empty;
    record_files elsewhere{disk, current_folder(empty.path.string())};
    try {
        // Reading the names needs the list and throws without it, while find_device_driver below
        // falls back to the screen for the same missing file.
        read_device_list(gs, elsewhere, s);
        FAIL() << "no error";
    } catch (const failure& f) {
        EXPECT_EQ(f.code(), "OE");
    }
    // The failed open must not leave its slot marked as in use.
    EXPECT_FALSE(elsewhere.slots[1].open);
    // Without a list every number draws on the screen.
    EXPECT_EQ(find_device_driver(elsewhere, 5).kind, driver_kind::screen);
}

TEST_F(device_list, driver_of_each_number) {
    struct driver_case {
        int number;
        driver_kind kind;
        const char* pattern;
    };
    // An entry can name a driver without a file pattern, as 12, 13 and 123 do; the pattern is then
    // empty, not a default. Number 13 also shows that a description too short to give a name does
    // not spoil the driver.
    const driver_case cases[] = {
        {1, driver_kind::screen, ""},  // IBMCGA.SYS is no driver of ours
        {5, driver_kind::svg, "MAP##.SVG"}, {12, driver_kind::pdf, ""},   {123, driver_kind::png, ""},
        {13, driver_kind::svg, ""},         {9, driver_kind::screen, ""},  // cut off
        {99, driver_kind::screen, ""},                                     // not listed
        {0, driver_kind::screen, ""},
    };
    for (const driver_case& c : cases) {
        SCOPED_TRACE(c.number);
        const driver_choice choice = find_device_driver(files, c.number);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.pattern, c.pattern);
        EXPECT_TRUE(all_closed());
    }
    try {
        // This entry is refused with an exception instead of falling back to the screen, as
        // unknown numbers do.
        find_device_driver(files, 14);
        FAIL() << "pattern leaving its folder accepted";
    } catch (const failure& f) {
        EXPECT_EQ(f.code(), "IF");
    }
    // The list was open when the pattern was refused, so the slot has to be released on the way
    // out of the exception too.
    EXPECT_TRUE(all_closed());
}

TEST_F(device_list, open_device_takes_the_listed_driver) {
    scratch_folder folder;
    // The drawing is written into the folder the list is read from, so the list is copied to a
    // scratch folder to keep the fixtures unchanged.
    std::filesystem::copy_file(mixed_list + "/ASSIGN.SYS", folder.path / "ASSIGN.SYS");
    record_files here{disk, current_folder(folder.path.string())};
    open_device(gs, hc.con, here, 5);
    // A file device leaves the console without a graphics screen; the screen device below sets one
    // and close_device takes it away again.
    EXPECT_FALSE(hc.con.graphics.has_value());
    plot_point(gs, decimal(0), decimal(0));
    plot_point(gs, decimal(1), decimal(1));
    close_device(gs);
    // The ## of the pattern MAP##.SVG becomes a two-digit number, 01 in a folder that holds no
    // drawing yet.
    EXPECT_TRUE(folder.has("MAP01.SVG"));
    // The message is checked only after close_device, and just its first 18 characters, up to the
    // blank after WRITTEN.
    EXPECT_EQ(hc.row_text(0).substr(0, 18), "MAP01.SVG WRITTEN ");

    open_device(gs, hc.con, here, 77);  // not listed: the screen
    EXPECT_TRUE(hc.con.graphics.has_value());
    close_device(gs);
    EXPECT_FALSE(hc.con.graphics.has_value());
    EXPECT_TRUE(all_closed());
}

// One corner, 37 line characters and the other corner make 39 columns, the width of the plain rule
// under the list and of the coloured cells checked below.
std::string rule(char corner_left, char corner_right) {
    return std::string(1, corner_left) + std::string(37, '\xCD') + std::string(1, corner_right);
}

TEST_F(device_list, selection_screen) {
    // 03 is not in this list, so its row has an empty name but still shows the number from the
    // settings.
    set_devices("05", "01", "03");
    gs.active_device = 4;
    // 7 appears in no row of the screen and is accepted all the same: the answer is not checked
    // against the list.
    hc.keys.type("7\r");
    select_output_device(gs, hc.con, files, scheme, s);
    EXPECT_EQ(gs.active_device, 7);

    const std::string blank(80, ' ');
    // Fills a text up to the 80 columns of a row, so that leftovers to its right fail the
    // comparison too. A text longer than 80 would make substr throw.
    const auto padded = [&](const std::string& text) { return text + blank.substr(text.size()); };
    EXPECT_EQ(hc.row_text(0), padded(rule('\xC9', '\xBB')));
    EXPECT_EQ(hc.row_text(1), padded("\xBA        OUTPUT OPTIONS AVAILABLE     \xBA"));
    EXPECT_EQ(hc.row_text(2), padded(rule('\xC8', '\xBC')));
    // The primary's row has two blanks before the equals sign and the other rows have one, which
    // moves its number one column to the right.
    EXPECT_EQ(hc.row_text(3), padded("IBM COLOUR GRAPHICS ADAPTER  = #01"));
    EXPECT_EQ(hc.row_text(4), padded("PEN PLOTTER AS SVG FILE = #05"));
    EXPECT_EQ(hc.row_text(5), padded(" = #03"));
    // The other devices of the list, in its order, each as it can be typed.
    EXPECT_EQ(hc.row_text(6), padded("LARGE NUMBER DEVICE = #123"));
    EXPECT_EQ(hc.row_text(7), padded("TWELVE: A DESCRIPTION LONGER THAN T = #12"));
    EXPECT_EQ(hc.row_text(8), padded(" = #13"));
    EXPECT_EQ(hc.row_text(9), padded("PATTERN LEAVING ITS FOLDER = #14"));
    EXPECT_EQ(hc.row_text(10), padded(std::string(39, '\xCD')));
    // The question stands on row 20 however short the list is, so the rows between have to be
    // blank.
    for (int row = 11; row < 20; ++row) EXPECT_EQ(hc.row_text(row), blank) << row;
    EXPECT_EQ(hc.row_text(20), padded("ENTER THE DEVICE NUMBER TO USE  7"));
    // The Enter that ends the answer moves the cursor to the row below the question.
    EXPECT_EQ(hc.con.screen.cursor_row, 21);

    for (int column = 0; column < 39; ++column) {
        for (int row : {0, 1, 2, 10}) EXPECT_EQ(hc.attribute(row, column), 0x17) << row << "," << column;
    }
    // Column 39 is the first one past the frame, so the frame's colour must not run on to the edge
    // of the screen.
    EXPECT_EQ(hc.attribute(0, 39), 0x07);
    EXPECT_EQ(hc.attribute(3, 30), 0x07);  // the name and separator keep the cell's colour
    // The name takes columns 0 to 26, two blanks 27 and 28, the equals sign 29, a blank 30 and the
    // # 31, so the digits stand in 32 and 33. The # itself is not in reverse.
    EXPECT_EQ(hc.attribute(3, 32), 0x70);  // the number text in reverse
    EXPECT_EQ(hc.attribute(3, 33), 0x70);
    EXPECT_EQ(hc.attribute(3, 34), 0x07);
    // With an empty name the text is " = #03", which puts the digits in columns 4 and 5.
    EXPECT_EQ(hc.attribute(5, 4), 0x70);
    EXPECT_EQ(hc.attribute(5, 5), 0x70);
}

// The list that kestran init, the demo and an import make, with the devices
// their settings name (04, 02 and 01): the screen lists PNG (03) too.
TEST(bundled_device_list_screen, lists_every_device_of_the_bundled_list) {
    scratch_folder folder;
    // The list is written to disk first because the screen reads it through record_files, like any
    // other list.
    folder.write("ASSIGN.SYS", std::string(bundled_device_list()));
    posix_disk disk;
    record_files files{disk, current_folder(folder.path.string())};
    headless_console hc;
    colour_scheme scheme;
    graphics_state gs;
    settings s;
    // The order on screen follows the roles and not the numbers: primary 04, secondary 02, editor
    // 01, then 03, which no setting names.
    s.primary_device = "04";
    s.secondary_device = "02";
    s.editor_device = "01";
    hc.keys.type("3\r");
    select_output_device(gs, hc.con, files, scheme, s);
    EXPECT_EQ(gs.active_device, 3);
    // The list in its frame, each device's number in reverse, and the
    // question under it with the answer typed.
    const std::string frame(39, 'B');
    // In each attribute row the R cells lie under the two digits. For the PDF row the name takes
    // 30 columns and "  = #" five more, hence 35 dots before RR.
    const screen_golden list{.rows =
                                 {
                                     "╔═════════════════════════════════════╗",
                                     "║        OUTPUT OPTIONS AVAILABLE     ║",
                                     "╚═════════════════════════════════════╝",
                                     "PDF PAGE A4 LANDSCAPE PLOT####  = #04",
                                     "SVG DRAWING FILE PLOT####.SVG = #02",
                                     "TERMINAL SCREEN (BRAILLE DOTS) = #01",
                                     "PNG PICTURE FILE PLOT####.PNG = #03",
                                     "═══════════════════════════════════════",
                                     "",
                                     "",
                                     "",
                                     "",
                                     "",
                                     "",
                                     "",
                                     "",
                                     "",
                                     "",
                                     "",
                                     "",
                                     "ENTER THE DEVICE NUMBER TO USE  3",
                                 },
                             .attributes =
                                 {
                                     frame,
                                     frame,
                                     frame,
                                     "...................................RR",
                                     ".................................RR",
                                     "..................................RR",
                                     ".................................RR",
                                     frame,
                                 },
                             .legend = {{'B', 0x17}, {'R', 0x70}, {'.', 0x07}}};
    EXPECT_TRUE(screen_is(hc.con.screen, list));
}

TEST_F(device_list, answers) {
    struct answer_case {
        const char* keys;
        int active;
    };
    // An answer that gives no number of at least 1 is asked for again, as ABC, -3 and 0 show, and
    // a Q then ends the screen. The cut to two characters comes before the conversion, so 123
    // selects 12.
    const answer_case cases[] = {
        {"\r", 1},                                         // Enter alone counts as 01
        {"123\r", 12},                                     // the first two characters
        {"7\r", 7},     {" 9\r", 9},         {"Q\r", 4},   // unchanged
        {"q\rQ\r", 4},                                     // lower case is no quit: shown again
        {"Q \rQ\r", 4},                                    // nor is Q with a blank
        {"0\rQ\r", 4},  {"ABC\r-3\r5\r", 5}, {".9\r", 1},  // rounded to the nearest whole number
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.keys);
        // A new console for each row keeps unread keys and old screen text from reaching the next
        // one.
        headless_console con;
        set_devices("05", "01", "01");
        // Set back to 4 for each row, so that 4 afterwards means the answer left the device alone.
        gs.active_device = 4;
        con.keys.type(c.keys);
        select_output_device(gs, con.con, files, scheme, s);
        EXPECT_EQ(gs.active_device, c.active);
        // Shows that the question came up as often as expected: had the 0 in "0\rQ\r" been
        // accepted, the Q would still be waiting.
        EXPECT_FALSE(con.keys.keys_left());
        // Only the 31 characters of the question are compared, since the answer typed after them
        // differs from row to row.
        EXPECT_EQ(con.row_text(20).substr(0, 31), "ENTER THE DEVICE NUMBER TO USE ");
        EXPECT_TRUE(all_closed());
    }
}

TEST_F(device_list, empty_primary_becomes_01_after_an_answer_other_than_q) {
    set_devices("05", "00", "01");
    hc.keys.type("Q\r");
    select_output_device(gs, hc.con, files, scheme, s);
    // Q leaves before the empty setting is filled in, so the 00 stays as it was.
    EXPECT_EQ(s.primary_device, "00");
    hc.keys.type("5\r");
    select_output_device(gs, hc.con, files, scheme, s);
    // The setting becomes 01 although 5 was typed: the answer goes to the active device, and the
    // primary only gets its default.
    EXPECT_EQ(s.primary_device, "01");
    hc.keys.type("Q\r");
    select_output_device(gs, hc.con, files, scheme, s);
    // The settings changed by the previous call are what this screen shows; 34 characters reach
    // just past the number.
    EXPECT_EQ(hc.row_text(3).substr(0, 34), "IBM COLOUR GRAPHICS ADAPTER  = #01");

    // An empty text counts as no primary, just as 00 does above.
    s.primary_device = "";
    hc.keys.type("0\rQ\r");  // the 0 counts: after it the screen shows 01
    select_output_device(gs, hc.con, files, scheme, s);
    EXPECT_EQ(s.primary_device, "01");
}

TEST(bundled_device_list, lists_the_four_drivers) {
    posix_disk disk;
    // This reads the list kept in the fixtures folder, not the text that bundled_device_list()
    // returns.
    record_files files{disk, current_folder(std::string(KESTRAN_FIXTURES) + "/graphics")};
    const driver_kind kinds[] = {driver_kind::screen, driver_kind::svg, driver_kind::png, driver_kind::pdf};
    const char* patterns[] = {"", "PLOT####.SVG", "PLOT####.PNG", "PLOT####.PDF"};
    // Device numbers start at 1 and the arrays at 0, hence n - 1 below. The screen writes no file,
    // so its pattern is empty.
    for (int n = 1; n <= 4; ++n) {
        const driver_choice choice = find_device_driver(files, n);
        EXPECT_EQ(choice.kind, kinds[n - 1]) << n;
        EXPECT_EQ(choice.pattern, patterns[n - 1]) << n;
    }
    graphics_state gs;
    settings s;
    // Three different numbers, so that a name stored under the wrong role would show.
    s.secondary_device = "02";
    s.primary_device = "01";
    s.editor_device = "04";
    read_device_list(gs, files, s);
    EXPECT_EQ(gs.primary_device_name, "TERMINAL SCREEN (BRAILLE DOTS)");
    EXPECT_EQ(gs.secondary_device_name, "SVG DRAWING FILE PLOT####.SVG");
    // The description ends without .PDF while the pattern above has it: the name shown and the
    // file pattern are separate items of an entry.
    EXPECT_EQ(gs.editor_device_name, "PDF PAGE A4 LANDSCAPE PLOT####");
}

}  // namespace
}  // namespace kestran

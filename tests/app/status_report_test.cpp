/*
 * Checks the printed status report byte by byte, along with the screens, error state and file use
 * it leaves behind. Each test defines a database on disk, adjusts its area records or the
 * definition held in memory, and queues the keys before calling the report, which takes them as it
 * runs. What was sent to the printer is then read from h.printed, and the screen rows from the
 * fixture. The database has to be defined first, since the area records are written and read
 * through its setup.
 */
#include "support/app_fixture.h"

#include "app/status_report.h"
#include "db/area_status.h"

using namespace kestran;
using kestran::testing::app_fixture;

using status_report_test = app_fixture;

namespace {

// Writes one area over record k, counted from 1. The ranges go in as low X, high X, low Y, high Y,
// the order of the report's columns, and are not checked: one test passes 12345678.9 as low X with
// 0 as high X.
void set_area(kestran::program_state& s, const char* name, const char* done, const char* x0, const char* x1,
              const char* y0, const char* y1, int k) {
    s.area = {name, done, decimal::parse(x0), decimal::parse(x1), decimal::parse(y0), decimal::parse(y1)};
    write_area_record(s.files, s.setup, s.area, decimal(k));
}

}  // namespace

TEST_F(status_report_test, prints_rows_and_totals) {
    define_database();
    // Gives the report's closing error line something to show; without a trapped error that line
    // is blank.
    state.error.error_code = "EF";
    set_area(state, "NORTH", "1", "-12.5", "250", "-3", "99.25", 1);
    set_area(state, "A NAME OF TWENTY-FIVE CHARS", "0", "12345678.9", "0", "0", "0", 2);
    // The first Return is the empty answer that lets the report start, the second answers the
    // prompt at its end.
    h.keys.type("\r\r");
    print_status_report(state);
    const std::string expected =
        "TOWNS OF THE VALLEY\r\n"
        "\x0C\r\n"
        "         AREA            POLY         MIN        MAX       MIN       MAX\r\n"
        "##       NAME            DONE          X          X         Y         Y\r\n"
        "1   NORTH                 YES     -12.50     250.00      -3.00      99.25 \r\n"
        "2   A NAME OF TWENTY-FIV  NO  % 12345678.9       0.00       0.00       0.00 \r\n"
        "3   COUNTY                NO        0.00    1000.00       0.00     500.00 \r\n"
        "\r\n"
        "THE SMALLEST X =         -12.50\r\n"
        "THE SMALLEST Y =          -3.00\r\n"
        "THE LARGEST  X =       1,000.00\r\n"
        "THE LARGEST  Y =         500.00\r\n"
        "EF\r\n";
    EXPECT_EQ(h.printed.bytes(), expected);
    EXPECT_FALSE(h.con.printer_selected);
    EXPECT_EQ(state.diag.progress_mark, decimal(1780));
    // The screen says where the report went.
    EXPECT_EQ(trimmed(1), "REPORT SENT TO THE PRINTER");
    EXPECT_EQ(trimmed(2), "PRESS RETURN WHEN READY.");
}

// The report opens the status file once for the title record and every
// area's, and reads it whole in one transfer (its size asked for that).
TEST_F(status_report_test, the_report_opens_the_status_file_once) {
    using call = kestran::faulty_disk::call;
    define_database();
    const auto count = [&](call kind) { return faults.transfers(kind); };
    // Counted after the database is defined, so that only the report's own transfers enter the
    // differences below.
    const int opens = count(call::open), closes = count(call::close), reads = count(call::read_block),
              sizes = count(call::size_of);
    h.keys.type("\r\r");
    print_status_report(state);
    EXPECT_EQ(count(call::open) - opens, 1);
    EXPECT_EQ(count(call::close) - closes, 1);
    EXPECT_EQ(count(call::read_block) - reads, 1);  // the title and three areas
    EXPECT_EQ(count(call::size_of) - sizes, 1);
    EXPECT_FALSE(files.slots[1].open);
}

// Totals start from the first area: a map wholly west of Greenwich and
// south of the equator reports its own largest X and Y (not 0), and one
// wholly beyond 9999999 its own smallest.
TEST_F(status_report_test, totals_of_maps_wholly_negative_or_beyond_the_start_values) {
    // Both areas are overwritten below. A COUNTY record left in place would bring its 0 to 1000
    // range into the totals and hide a wrong start value.
    define_database("2");
    set_area(state, "WEST", "1", "-123.5", "-121.5", "-45.25", "-44.75", 1);
    set_area(state, "FAR WEST", "1", "-124", "-122", "-46", "-45", 2);
    h.keys.type("\r\r");
    print_status_report(state);
    const std::string negative = h.printed.bytes();
    EXPECT_NE(negative.find("\r\n\r\n"
                            "THE SMALLEST X =        -124.00\r\n"
                            "THE SMALLEST Y =         -46.00\r\n"
                            "THE LARGEST  X =        -121.50\r\n"
                            "THE LARGEST  Y =         -44.75\r\n"),
              std::string::npos)
        << negative;
    // Without this the second search would run over the first report as well.
    h.printed.clear();
    // Only the Y values lie beyond 9999999: a smallest Y begun there would stay at 9,999,999.00
    // instead of 15,300,000.00.
    set_area(state, "NORTH", "1", "512000", "515000", "15300000", "15304000", 1);
    set_area(state, "SOUTH", "1", "515000", "519000", "15301000", "15302000", 2);
    h.keys.type("\r\r");
    print_status_report(state);
    const std::string beyond = h.printed.bytes();
    EXPECT_NE(beyond.find("\r\n\r\n"
                          "THE SMALLEST X =     512,000.00\r\n"
                          "THE SMALLEST Y =  15,300,000.00\r\n"
                          "THE LARGEST  X =     519,000.00\r\n"
                          "THE LARGEST  Y =  15,304,000.00\r\n"),
              std::string::npos)
        << beyond;
}

TEST_F(status_report_test, any_answer_ends_without_printing) {
    define_database();
    h.keys.type("n\r");
    print_status_report(state);
    EXPECT_EQ(h.printed.bytes(), "");
}

// The title and form feed are still printed, so they come before the status file is needed. Of the
// three Returns, one starts the report and two answer the error screen's prompts.
TEST_F(status_report_test, missing_status_file_shows_its_own_error_screen) {
    define_database();
    std::filesystem::remove("TOWNS.REC");
    h.keys.type("\r\r\r");
    print_status_report(state);
    EXPECT_EQ(h.printed.bytes(), "TOWNS OF THE VALLEY\r\n\x0C\r\nSORRY THE STATUS RECORDS ARE NOT AVAILABLE\r\n");
    EXPECT_EQ(trimmed(1), "PRESS RETURN TO CONTINUE");
    EXPECT_EQ(trimmed(2), "ERROR WAS =CU");
    EXPECT_EQ(trimmed(3), "LINE WAS  = 1540");
    EXPECT_EQ(trimmed(4), "PRESS RETURN WHEN READY");
    EXPECT_FALSE(h.con.printer_selected);
    EXPECT_EQ(state.error.error_code, "CU");
}

// The report goes by the count in memory, not the file's length, so asking for a fourth area runs
// into the end of the file. The progress mark and the line named on the screen agree.
TEST_F(status_report_test, short_status_file_ends_with_end_of_file) {
    define_database();
    state.def.area_count = 5;  // the file holds only three areas
    h.keys.type("\r\r");
    print_status_report(state);
    EXPECT_EQ(state.error.error_code, "EF");
    EXPECT_EQ(state.diag.progress_mark, decimal(1545));
    EXPECT_EQ(trimmed(1), "ERROR WAS =EF");
    EXPECT_EQ(trimmed(2), "LINE WAS  = 1545");
}

// With no first area to begin from, the totals keep their start values, and the smallest prints
// larger than the largest.
TEST_F(status_report_test, no_areas_prints_start_values) {
    define_database();
    state.def.area_count = 0;
    h.keys.type("\r\r");
    print_status_report(state);
    const std::string bytes = h.printed.bytes();
    // The last line holds the last trapped error: none, since the geometry
    // file the file status check found missing is no error of the run.
    EXPECT_TRUE(
        bytes.ends_with("\r\n\r\nTHE SMALLEST X =   9,999,999.00\r\nTHE SMALLEST Y =   9,999,999.00\r\n"
                        "THE LARGEST  X =           0.00\r\nTHE LARGEST  Y =           0.00\r\n\r\n"))
        << bytes;
}

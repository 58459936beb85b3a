// The pure pieces of the GIS exchange: number text from doubles, layer
// rounding, names between code page 437 and UTF-8, command lines and the
// check's strict reading of records.
#include <gtest/gtest.h>

#include <cpl_error.h>

#include <array>

#include "gis/gdal_support.h"
#include "gis/names.h"
#include "gis/number_text.h"
#include "gis/options.h"
#include "gis/postgis.h"
#include "gis/raw_records.h"
#include "support/record_bytes.h"

namespace kestran::gis {
namespace {

TEST(gis_number_text, shortest_text_that_gives_back_the_double) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {72.0, "72"},
        {0.1, "0.1"},
        {-16.0671326636, "-16.0671326636"},
        {180.0, "180"},
        {83.64513, "83.64513"},
        {1.0 / 3.0, "0.333333333333"},
        {0.005, "5E-03"},
        {1.5e13, "1.5E13"},
        {-0.25, "-0.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortest_decimal(c.value).file_form(), c.text) << c.value;
}

TEST(gis_number_text, rounding_takes_the_exact_double_and_a_true_half_to_even) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.12"},          // a true half: to the even digit
        {0.375, 2, "0.38"},          // a true half: to the even digit
        {2.5, 0, "2"},               // a true half: to the even digit
        {2.675, 2, "2.67"},          // the double lies below the half
        {1.005, 2, "1"},             // the double lies below the half
        {0.045, 2, "0.04"},          // the double lies below the half
        {1.0000005, 6, "1.000001"},  // the double lies above the half
        {-0.0004, 3, "0"},
        {-179.999996, 5, "-180"},
        {39999.9995, 3, "39999.999"},  // the double lies below the half
        {12345.678912, 0, "12346"},
        {0.1, 12, "0.1"},
        {1e20, 3, "1E20"},  // too large for the product: rounded from the whole digits
    };
    for (const auto& c : cases) EXPECT_EQ(rounded_decimal(c.value, c.decimals).file_form(), c.text) << c.value;
}

TEST(gis_number_text, a_layer_that_fits_keeps_its_shortest_texts) {
    const std::vector<std::vector<node_value>> outlines = {{{40, 420}, {60, 760}, {330, 780}, {40, 420}}};
    const std::optional<layer_text> text = layer_numbers(outlines);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->decimals);
    ASSERT_EQ(text->outlines[0].size(), 3U);  // the closing repeat is dropped
    EXPECT_EQ(text->outlines[0][2].first.file_form(), "330");
}

TEST(gis_number_text, a_layer_too_long_for_its_records_is_rounded_whole) {
    // 12 + 11 characters at full length: rounded to the most decimals that fit (10 + 9).
    const std::vector<std::vector<node_value>> outlines = {
        {{-179.1234567, -89.1234567}, {-179.1234568, -89.1234567}, {10.5, 20.25}, {11, 20}}, {{1, 2}, {3, 4}, {5, 6}}};
    const std::optional<layer_text> text = layer_numbers(outlines);
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->decimals);
    EXPECT_EQ(*text->decimals, 5);
    // The two first nodes round to the same: one stays.
    ASSERT_EQ(text->outlines[0].size(), 3U);
    EXPECT_EQ(text->outlines[0][0].first.file_form(), "-179.12346");
    EXPECT_EQ(text->outlines[0][0].second.file_form(), "-89.12346");
    EXPECT_EQ(text->outlines[0][1].first.file_form(), "10.5");
    EXPECT_EQ(text->outlines[1][2].second.file_form(), "6");
}

TEST(gis_number_text, an_extent_no_rounding_fits_is_refused) {
    const std::vector<std::vector<node_value>> outlines = {{{12345678901.0, 12345678901.0}, {1, 1}, {2, 1}}};
    EXPECT_FALSE(layer_numbers(outlines));
}

TEST(gis_names, code_page_437_and_utf8) {
    EXPECT_EQ(utf8_from_cp437("C\x93TE \x81"), "C\xC3\xB4TE \xC3\xBC");  // ô and ü
    EXPECT_EQ(utf8_from_cp437(std::string("\x01", 1)), "\xE2\x98\xBA");  // ☺
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"C\xC3\xB4te d'Ivoire", "C\x93te d'Ivoire"},
        {"  Tab\there  ", "Tab here"},
        {"Say \"hi\"", "Say 'hi'"},
        {"\xF0\x9F\x8C\x8B \xE2\x82\xAC", "? ?"},                          // nothing fits a volcano or the euro
        {"Caf\xE9", "Caf\x82"},                                            // Latin-1 é, not UTF-8
        {"Democratic Republic of the Congo", "Democratic Republic of t"},  // 25 characters
        {"Bosnia and Herzegovina X", "Bosnia and Herzegovina X"},
    };
    for (const auto& c : cases) EXPECT_EQ(record_name_from_utf8(c.from, 24), c.to) << c.from;
}

// Characters the code page lacks become their nearest letters; what it has
// stays, a combining accent composed first; a name says whether it changed
// and whether it was cut.
TEST(gis_names, letters_the_code_page_lacks_are_folded) {
    const struct {
        const char* from;
        const char* to;
        bool changed;
        bool cut;
    } cases[] = {
        {"T\xC4\x81maki Makaurau", "Tamaki Makaurau", true, false},  // ā
        {"S\xC3\xA3o Paulo", "Sao Paulo", true, false},              // ã
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "L\xA2"
         "dz",
         true, false},  // Ł, ó kept, ź
        {"Gro\xC3\x9F Stra\xC3\x9F"
         "e",
         "Gro\xE1 Stra\xE1"
         "e",
         false, false},                                    // ß is in the code page
        {"\xC5\x90rs\xC3\xA9g", "Ors\x82g", true, false},  // Ő, é kept
        {"Cafe\xCC\x81", "Caf\x82", false, false},         // e and a combining acute
        {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "Moskva", true, false},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", "dong jing", true, false},
        {"\xC4\x80\xC4\x80\xC4\x80\xC4\x80\xC4\x80\xC4\x80", "AAAA", true, true},
        {"Plain", "Plain", false, false},
    };
    for (const auto& c : cases) {
        name_fit fit;
        EXPECT_EQ(record_name_from_utf8(c.from, 4 + 20 * !c.cut, &fit), c.to) << c.from;
        EXPECT_EQ(fit.changed, c.changed) << c.from;
        EXPECT_EQ(fit.cut, c.cut) << c.from;
    }
}

TEST(gis_names, field_names_are_safe_and_distinct) {
    const std::vector<std::string> names = field_names(
        {"NAME", "area ha", "2020 pop", "POPULATION TOTAL", "POPULATION TOTAL", "%"}, {"area", "name", "nodes"}, 10);
    EXPECT_EQ(names, (std::vector<std::string>{"NAME_2", "area_ha", "v2020_pop", "POPULATION", "POPULATI_2", "var"}));
}

TEST(gis_messages, a_long_gdal_message_is_cut_to_what_failed) {
    EXPECT_EQ(plain_gdal_message("Unable to open x.gpkg"), "Unable to open x.gpkg");
    const std::string script(300, 'S');
    EXPECT_EQ(plain_gdal_message("sqlite3_exec(CREATE TABLE " + script + ") failed: database or disk is full"),
              "sqlite3_exec(...) failed: database or disk is full");
    EXPECT_EQ(plain_gdal_message(script), std::string(200, 'S') + "...");
}

// A password of a connection string reads *** in every message GDAL reports
// while the session lives, and the connection is shown without it.
TEST(gis_messages, a_password_of_a_connection_string_never_shows) {
    const gdal_session session;
    std::string error;
    const std::optional<postgis_target> target =
        read_postgis_target("PG:dbname=maps password='s3c ret\\'x' host=/run/pg", error);
    ASSERT_TRUE(target) << error;
    EXPECT_EQ(target->dataset, "PG:dbname=maps password='s3c ret\\'x' host=/run/pg");
    EXPECT_EQ(target->shown, "PG:dbname=maps host=/run/pg");
    const struct {
        const char* message;
        const char* kept;
    } cases[] = {
        {"login for s3c ret'x refused", "login for *** refused"},
        {"PQconnectdb failed.\nFATAL:  password authentication failed\n",
         "PQconnectdb failed. FATAL: password "
         "authentication failed"},
        {"could not use dbname=x password=other host=y", "could not use dbname=x password=*** host=y"},
        {"could not use PASSWORD = 'an other' host=y", "could not use PASSWORD = *** host=y"},
    };
    for (const auto& c : cases) {
        CPLError(CE_Failure, CPLE_AppDefined, "%s", c.message);
        EXPECT_EQ(take_gdal_error(), c.kept);
    }
    // libpq's reason for a string it cannot read quotes the text, which may
    // be the password: it is not shown.
    EXPECT_FALSE(read_postgis_target("PG:dbname=maps s3cret", error));
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    for (const char* name : {"PG:dbname=maps", "pg:", "Pg:service=maps"}) EXPECT_TRUE(names_postgis(name)) << name;
    for (const char* name : {"PG", "maps.gpkg", "/data/PG:x"}) EXPECT_FALSE(names_postgis(name)) << name;
}

// The server's words in what GDAL says of a failed statement: the statement
// GDAL quotes first and the place in it go, a hint stays.
TEST(gis_messages, a_failed_statement_is_told_by_the_server_s_words) {
    const struct {
        const char* reason;
        const char* words;
    } cases[] = {
        {"CREATE TABLE \"s\".\"t\" ( \"fid\" SERIAL ) ERROR: schema \"s\" does not exist LINE 1: CREATE TABLE \"s...",
         "ERROR: schema \"s\" does not exist"},
        {"ERROR: column \"nme\" does not exist LINE 1: SELECT count(*) FROM t WHERE nme = 'x' ^ HINT: Perhaps you "
         "meant to reference the column \"t.name\".",
         "ERROR: column \"nme\" does not exist HINT: Perhaps you meant to reference the column \"t.name\"."},
        {"DROP TABLE \"t\" CASCADE no connection to the server", "no connection to the server"},
        {"INSERT INTO t VALUES (1) FATAL: terminating connection due to administrator command server closed the "
         "connection unexpectedly",
         "FATAL: terminating connection due to administrator command server closed the connection unexpectedly"},
        {"GDAL refused", "GDAL refused"},
    };
    for (const auto& c : cases) EXPECT_EQ(server_reason(c.reason), c.words);
}

TEST(gis_options, values_flags_and_positionals) {
    const std::array<known_option, 3> known = {{{"layer", true}, {"replace", false}, {"crs", true}}};
    std::string error;
    const std::vector<std::string> args = {"a.shp", "--layer", "roads", "--replace", "--crs=EPSG:4326"};
    const std::optional<parsed_options> parsed = parse_options(args, known, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->positional, std::vector<std::string>{"a.shp"});
    EXPECT_EQ(parsed->value("layer"), "roads");
    EXPECT_EQ(parsed->value("crs"), "EPSG:4326");
    EXPECT_TRUE(parsed->has("replace"));

    const struct {
        std::vector<std::string> args;
        const char* error;
    } bad[] = {
        {{"--nope"}, "unknown option '--nope'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--layer"}, "option '--layer' needs a value"},
        {{"--replace=yes"}, "option '--replace' takes no value"},
        {{"--crs", "a", "--crs", "b"}, "option '--crs' given twice"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(parse_options(b.args, known, error));
        EXPECT_EQ(error, b.error);
    }
    const std::vector<std::string> dashed = {"--", "--layer"};
    EXPECT_EQ(parse_options(dashed, known, error)->positional, std::vector<std::string>{"--layer"});
}

TEST(gis_raw_records, strict_number_text) {
    const struct {
        const char* text;
        bool number;
    } cases[] = {
        {"72", true},     {"-3", true},  {"0.05", true},   {"5E-03", true}, {"1.5E13", true},
        {" 12 ", true},   {"+.5", true}, {"12abc", false}, {"", false},     {"1.2.3", false},
        {"1E123", false}, {"E5", false}, {"-", false},     {"1E", false},
    };
    for (const auto& c : cases) EXPECT_EQ(strict_number(c.text).has_value(), c.number) << c.text;
}

TEST(gis_raw_records, fixed_records_as_they_stand) {
    std::string file =
        "\"NORTH\",\"1\",10.5" + std::string(6, ' ') + "\r\n" + "1,2\r\n" + std::string(17, ' ') + "\r\n";
    file = testing::one_block(file);
    const raw_record first = fixed_record(file, 24, 1);
    EXPECT_FALSE(first.missing);
    EXPECT_FALSE(first.short_record);
    EXPECT_EQ(first.items, (std::vector<std::string>{"NORTH", "1", "10.5      "}));
    const raw_record second = fixed_record(file, 24, 2);
    EXPECT_TRUE(second.short_record);
    EXPECT_EQ(second.items, (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(fixed_record(file, 24, 3).missing);   // end-of-file bytes
    EXPECT_TRUE(fixed_record(file, 24, 99).missing);  // beyond the file
    EXPECT_EQ(sequential_items("0,12,100\r\n,900.5\r\n\x1a\x1a"),
              (std::vector<std::string>{"0", "12", "100", "", "900.5"}));
}

}  // namespace
}  // namespace kestran::gis

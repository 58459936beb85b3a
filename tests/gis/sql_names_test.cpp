// Names and texts as they reach the statements an export runs on a PostGIS
// table: quoted so that nothing from outside changes a statement, and named
// as SQL users write names without quotes.
#include <gtest/gtest.h>

#include "gis/postgis_table.h"

namespace kestran::testing {
namespace {

TEST(sql_names, names_and_texts_are_quoted_so_that_they_stay_one_name_or_one_text) {
    const struct {
        std::string text, identifier, table, literal;
    } cases[] = {
        {"districts", "\"districts\"", "\"districts\"", "'districts'"},
        {"public.districts", "\"public.districts\"", "\"public\".\"districts\"", "'public.districts'"},
        {"x\"; DROP TABLE y; --", "\"x\"\"; DROP TABLE y; --\"", "\"x\"\"; DROP TABLE y; --\"",
         "'x\"; DROP TABLE y; --'"},
        {"O'Neil", "\"O'Neil\"", "\"O'Neil\"", "'O''Neil'"},
        // A backslash takes the escape form, which reads the same whatever
        // the server's standard_conforming_strings.
        {"a\\'; b", "\"a\\'; b\"", "\"a\\'; b\"", "E'a\\\\''; b'"},
        {"", "\"\"", "\"\"", "''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gis::quoted_identifier(c.text), c.identifier);
        EXPECT_EQ(gis::quoted_table(c.text), c.table);
        EXPECT_EQ(gis::quoted_literal(c.text), c.literal);
    }
}

TEST(sql_names, tables_and_fields_are_named_in_lower_case_with_underscores_for_other_signs) {
    const struct {
        std::string typed, table;
    } tables[] = {
        {"Districts", "districts"},
        {"Valley Districts-2026", "valley_districts_2026"},
        {"Public.NC", "public.nc"},
        {"crème", "crème"},
        {"a\"b", "a_b"},
    };
    for (const auto& t : tables) EXPECT_EQ(gis::laundered_table_name(t.typed), t.table) << t.typed;

    // A variable named as one of the program's fields says it is a variable.
    EXPECT_EQ(gis::table_field_names({"BIR74", "AREA", "Pop-Density", "name", "bir74", "2000"},
                                     {"area", "name", "nodes", "database"}),
              (std::vector<std::string>{"bir74", "var_area", "pop_density", "var_name", "bir74_2", "v2000"}));
}

TEST(sql_names, a_variable_title_comes_back_from_the_comment_export_wrote_and_from_no_other) {
    for (const std::string title : {"BIR74", "Pop-Density", "variable: x", ""})
        EXPECT_EQ(gis::title_from_comment(gis::variable_comment(title)), title);
    EXPECT_EQ(gis::title_from_comment("Births in 1974"), "");
    EXPECT_EQ(gis::title_from_comment("variable: BIR74"), "");
}

}  // namespace
}  // namespace kestran::testing

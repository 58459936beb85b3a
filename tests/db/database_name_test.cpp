// The file names of a database: its name and a suffix, never a suffix alone.
#include <gtest/gtest.h>

#include "core/error.h"
#include "db/settings.h"

namespace kestran {
namespace {

TEST(database_file_name, needs_a_name_part) {
    struct file_case {
        const char* database;
        const char* file;  // "" when refused with IF
    };
    const file_case cases[] = {
        {"C:TOWNS.", "C:TOWNS.DBD"}, {"TOWNS.", "TOWNS.DBD"}, {"", ""}, {"C:", ""}, {".", ""}, {"C:.", ""},
    };
    for (const file_case& c : cases) {
        settings names;
        names.database_name = c.database;
        std::string got;
        try {
            got = database_file_name(names, "DBD");
        } catch (const failure& f) {
            EXPECT_EQ(f.code(), "IF") << c.database;
        }
        EXPECT_EQ(got, c.file) << c.database;
    }
}

}  // namespace
}  // namespace kestran

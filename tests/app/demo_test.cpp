#include "support/app_fixture.h"

#include "app/demo_database.h"

using namespace kestran;
using kestran::testing::app_fixture;

using demo_test = app_fixture;

// The bundled demo folder holds exactly the bytes the program's own writers
// make: regenerate it with kestran_make_demo after changing the demo.
TEST_F(demo_test, bundled_files_match_their_writers) {
    write_demo_workspace(files);
    for (const char* name : {"QUORIL", "ASSIGN.SYS", "VALLEY.DBD", "VALLEY.REC", "VALLEY.GEO"}) {
        EXPECT_EQ(file_bytes(name), file_bytes(std::string(KESTRAN_SOURCE_DIR) + "/demo/" + name)) << name;
    }
}

TEST_F(demo_test, starts_on_the_menu_of_its_database) {
    write_demo_workspace(files);
    choose_last_option(h.keys);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(state.setup.database_name, "VALLEY.");
    EXPECT_EQ(state.def.loaded_count, decimal(5));
    EXPECT_EQ(state.menu.menu_status_line, " POLY FILE EXISTS VALLEY. VAR FILE NOT STARTED");
}

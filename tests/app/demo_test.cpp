#include "app_fixture.h"

#include "app/demo_database.h"

using namespace kestran;
using kestran::testing::app_fixture;

using Demo = app_fixture;

// The bundled demo folder holds exactly the bytes the program's own writers
// make: regenerate it with kestran_make_demo after changing the demo.
TEST_F(Demo, BundledFilesMatchTheirWriters) {
    write_demo_workspace(files);
    for (const char* name : {"QUORIL", "ASSIGN.SYS", "VALLEY.DBD", "VALLEY.REC", "VALLEY.GEO"}) {
        EXPECT_EQ(file_bytes(name), file_bytes(std::string(KESTRAN_SOURCE_DIR) + "/demo/" + name)) << name;
    }
}

TEST_F(Demo, StartsOnTheMenuOfItsDatabase) {
    write_demo_workspace(files);
    h.keys.press(72);
    h.keys.type("\r");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(state.setup.database_name, "VALLEY.");
    EXPECT_EQ(state.def.loaded_count, decimal(5));
    EXPECT_EQ(state.menu.menu_status_line, " POLY FILE EXISTS VALLEY. VAR FILE NOT STARTED");
}

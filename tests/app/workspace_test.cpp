// kestran init NAME: the workspace it makes, and what it never touches.
#include "app/workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/demo_database.h"
#include "db/device_list_file.h"
#include "db/locks.h"
#include "db/settings.h"
#include "support/durable_journal.h"
#include "support/faulty_disk.h"
#include "support/record_bytes.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

// An accepted name comes back in capitals with exactly one dot at its end, whether or not the dot
// was typed: "towns." and "TOWNS" both give "TOWNS.". The eight-character limit leaves out the
// drive and the dot. A hyphen is accepted inside a name, as in R2-D_2$, but refused at its start.
TEST(workspace_database_name, takes_dos_database_names_and_refuses_the_rest) {
    struct name_case {
        const char* typed;
        const char* name;  // "" when refused
    };
    const name_case cases[] = {
        {"TOWNS", "TOWNS."},
        {"towns.", "TOWNS."},
        {"c:towns", "C:TOWNS."},
        {"P:A", "P:A."},
        {"ABCDEFGH", "ABCDEFGH."},
        {"R2-D_2$", "R2-D_2$."},
        {"", ""},
        {".", ""},
        {"C:", ""},
        {"C:.", ""},
        {"Q:TOWNS", ""},
        {"ABCDEFGHI", ""},
        {"TO.WN", ""},
        {"TOWNS..", ""},
        {"../X", ""},
        {"A/B", ""},
        {"MY TOWN", ""},
        {"\"X\"", ""},
        {"X,Y", ""},
        {"T\xC3\x96WN", ""},
        {"-H", ""},  // an option typed where the name goes
        {"-TOWNS", ""},
    };
    for (const name_case& c : cases) EXPECT_EQ(workspace_database_name(c.typed), c.name) << c.typed;
}

// Member order matters here. The folder must exist before the current folder moves into it, and
// the disk and record files each refer to the member above them. Destruction runs in reverse, so
// the record files go first and the folder last.
struct init_test : ::testing::Test {
    scratch_folder folder;
    current_folder_change here{folder.path};
    posix_disk real;
    faulty_disk disk{real};
    record_files files{disk};
};

TEST_F(init_test, makes_settings_naming_the_database_and_the_bundled_device_list) {
    const workspace_outcome made = init_workspace(files, "c:towns");
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.message,
              "kestran: QUORIL made here for the database C:TOWNS., with the device list ASSIGN.SYS\n"
              "kestran: start kestran here to define the database");
    const std::string record = "\"C:TOWNS.\",\"\",\"04\",\"02\",\"TOWNS\",\"01\"\r\n";
    EXPECT_EQ(folder.read("QUORIL"), testing::one_block(record));
    EXPECT_EQ(folder.read("ASSIGN.SYS"), bundled_device_list());
    settings read;
    read_settings(files, read);
    EXPECT_EQ(read.database_name, "C:TOWNS.");
    EXPECT_EQ(read.editor_device, "01");
}

// QUORIL and ASSIGN.SYS are written whole under a temporary name and reach
// their names durably (flushed, renamed, the folder flushed), the settings
// file last; a refused move leaves nothing behind.
TEST_F(init_test, the_workspace_files_move_in_durably_or_not_at_all) {
    std::vector<std::string> journal;
    disk.journal = &journal;
    ASSERT_EQ(init_workspace(files, "TOWNS").status, 0);
    disk.journal = nullptr;
    EXPECT_TRUE(testing::moved_durably(journal, "./ASSIGN.SYS")) << ::testing::PrintToString(journal);
    EXPECT_TRUE(testing::moved_durably(journal, "./QUORIL"));
    std::size_t list = 0;
    std::size_t quoril = 0;
    for (std::size_t i = 0; i < journal.size(); ++i) {
        if (journal[i].starts_with("rename") && journal[i].ends_with(" ./ASSIGN.SYS")) list = i;
        if (journal[i].starts_with("rename") && journal[i].ends_with(" ./QUORIL")) quoril = i;
    }
    EXPECT_LT(list, quoril);

    for (const int nth : {1, 2}) {
        scratch_folder other;
        current_folder_change there{other.path};
        disk.fail_at(faulty_disk::call::rename, nth, faulty_disk::fault::io_error);
        const workspace_outcome failed = init_workspace(files, "TOWNS");
        EXPECT_EQ(failed.status, 1);
        EXPECT_TRUE(std::filesystem::is_empty(other.path)) << nth;
    }
}

// A folder that has a QUORIL (kestran import makes one) gets the device
// list it lacks; one that has both is left as it is; a device list already
// there is kept beside a new QUORIL.
TEST_F(init_test, adds_what_is_missing_and_never_replaces_a_file) {
    folder.write("quoril", "OLD SETTINGS");
    const workspace_outcome completed = init_workspace(files, "TOWNS");
    EXPECT_EQ(completed.status, 0);
    EXPECT_EQ(completed.message,
              "kestran: the settings file QUORIL already here is kept, with the database it names\n"
              "kestran: the device list ASSIGN.SYS made here");
    EXPECT_EQ(folder.read("quoril"), "OLD SETTINGS");
    EXPECT_FALSE(folder.has("QUORIL"));
    EXPECT_EQ(folder.read("ASSIGN.SYS"), bundled_device_list());

    folder.write("ASSIGN.SYS", "MY DEVICES");
    record_files on_disk(real);  // the disk that keeps locks, as the program runs on
    const workspace_outcome refused = init_workspace(on_disk, "TOWNS");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.message,
              "kestran: this folder already has a settings file QUORIL and a device list ASSIGN.SYS; both are "
              "left as they are");
    EXPECT_EQ(folder.read("quoril"), "OLD SETTINGS");
    EXPECT_EQ(folder.read("ASSIGN.SYS"), "MY DEVICES");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 2);

    scratch_folder other;
    current_folder_change there{other.path};
    other.write("ASSIGN.SYS", "MY DEVICES");
    const workspace_outcome made = init_workspace(files, "TOWNS");
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.message,
              "kestran: QUORIL made here for the database TOWNS.\n"
              "kestran: the device list ASSIGN.SYS already here is kept\n"
              "kestran: start kestran here to define the database");
    EXPECT_EQ(other.read("ASSIGN.SYS"), "MY DEVICES");
    EXPECT_TRUE(other.has("QUORIL"));
}

// A device list that is not a regular file (a link, a FIFO, a folder) is
// named, left as it is, and nothing is made beside it.
// A QUORIL or an ASSIGN.SYS that another process makes between init's look
// and its rename is never replaced: the settings file made meanwhile stays
// byte for byte, and init makes nothing; a device list made meanwhile is
// kept as one already there.
TEST_F(init_test, a_file_made_meanwhile_at_a_final_name_is_never_replaced) {
    const std::string theirs = "THEIR SETTINGS\r\n";
    disk.before_rename = [&](const std::string&, const std::string& to) {
        if (to.ends_with("/QUORIL")) folder.write("QUORIL", theirs);
    };
    const workspace_outcome raced = init_workspace(files, "TOWNS");
    EXPECT_EQ(raced.status, 1);
    EXPECT_EQ(raced.message,
              "kestran: a settings file QUORIL was made in this folder meanwhile; it is left as it is and nothing is "
              "made");
    EXPECT_EQ(folder.read("QUORIL"), theirs);
    EXPECT_FALSE(folder.has("ASSIGN.SYS"));

    std::filesystem::remove(folder.path / "QUORIL");
    const std::string list = "; THEIR DEVICES\r\n";
    disk.before_rename = [&](const std::string&, const std::string& to) {
        if (to.ends_with("/ASSIGN.SYS")) folder.write("ASSIGN.SYS", list);
    };
    const workspace_outcome kept = init_workspace(files, "TOWNS");
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.message,
              "kestran: QUORIL made here for the database TOWNS.\n"
              "kestran: the device list ASSIGN.SYS already here is kept\n"
              "kestran: start kestran here to define the database");
    EXPECT_EQ(folder.read("ASSIGN.SYS"), list);
    EXPECT_TRUE(folder.has("QUORIL"));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".kestran-")) << entry.path();
}

TEST_F(init_test, a_device_list_that_is_not_a_file_is_named_and_nothing_is_made) {
    const struct {
        const char* what;
        void (*plant)(const std::filesystem::path&);
    } cases[] = {
        {"a symbolic link",
         [](const std::filesystem::path& at) { std::filesystem::create_symlink("/etc/hostname", at); }},
        {"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder other;
        current_folder_change there{other.path};
        c.plant(other.path / "assign.sys");
        record_files on_disk(real);  // the disk that keeps locks, as the program runs on
        const workspace_outcome refused = init_workspace(on_disk, "TOWNS");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.message, std::string("kestran: ASSIGN.SYS in this folder is ") + c.what +
                                       ", not a device list; it is left as it is and nothing is made");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other.path), {}), 1);
    }
}

// The status tells the causes apart: 2 for a name that is refused, 1 for a write that fails. Both
// runs use the same folder, so the final emptiness check covers them together.
TEST_F(init_test, a_bad_name_or_a_failed_write_leaves_nothing_behind) {
    const workspace_outcome bad = init_workspace(files, "TOO-LONG-NAME");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.message,
              "kestran: \"TOO-LONG-NAME\" is not a database name: one to eight letters or digits, after a drive "
              "letter and colon if wanted (TOWNS, C:TOWNS)");
    // The failure hits the first block written, and the message names the settings file although
    // that file is the last to be moved into place.
    disk.fail_at(faulty_disk::call::write_block, 1, faulty_disk::fault::disk_full);
    const workspace_outcome full = init_workspace(files, "TOWNS");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.message, "kestran: the settings file QUORIL could not be written (DW)");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

// The device list is made, written and closed on the command's disk: each
// of those calls refused in turn is told, and nothing is left behind.
TEST_F(init_test, a_refused_device_list_leaves_nothing_behind) {
    for (const faulty_disk::call kind :
         {faulty_disk::call::create, faulty_disk::call::write_block, faulty_disk::call::close}) {
        int told = 0;
        for (int nth = 1; nth < 100; ++nth) {
            SCOPED_TRACE(faulty_disk::name_of(kind) + " call " + std::to_string(nth));
            scratch_folder other;
            current_folder_change there{other.path};
            disk.fail_at(kind, nth, faulty_disk::fault::io_error);
            const workspace_outcome outcome = init_workspace(files, "TOWNS");
            if (!disk.tripped()) {
                EXPECT_EQ(outcome.status, 0) << outcome.message;
                break;
            }
            EXPECT_EQ(outcome.status, 1);
            if (outcome.message == "kestran: the device list ASSIGN.SYS could not be written; no QUORIL is made")
                ++told;
            EXPECT_TRUE(std::filesystem::is_empty(other.path)) << outcome.message;
        }
        EXPECT_GT(told, 0) << faulty_disk::name_of(kind);
        disk.heal();
    }
}

// A database that an operator's program has open is not made a workspace's
// anew: init names who has it, and makes nothing.
TEST_F(init_test, refuses_a_database_an_operator_has_open_naming_who) {
    record_files editor(real);
    editor.locks.me = {"anna", "maps", "04:12"};
    settings names;
    names.database_name = "TOWNS.";
    lock_holder holder;
    ASSERT_EQ(join_database(editor, names, "POLYGON 4", holder), lock_answer::granted);
    record_files on_disk(real);  // the disk that keeps locks, as the program runs on
    const workspace_outcome refused = init_workspace(on_disk, "TOWNS");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.message,
              "kestran: the database TOWNS. is in use by anna@maps since 04:12 (POLYGON 4); nothing is made");
    EXPECT_FALSE(std::filesystem::exists(folder.path / "QUORIL"));
    give_back_all_locks(editor);
    EXPECT_EQ(init_workspace(on_disk, "TOWNS").status, 0);
}

}  // namespace
}  // namespace kestran

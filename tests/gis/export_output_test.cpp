// Where an export writes: a private folder of its own beside OUT, so that
// links and FIFOs planted beside it are never followed or opened, and
// --overwrite replaces only a regular file of the format written that is not
// the database's own.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <set>

#include "gis_fixture.h"
#include "support/folder_swapper.h"

#include <regex>

namespace kestran::testing {
namespace {

class export_output : public gis_test {
protected:
    // Another user's Shapefile in a folder of theirs, that no export may touch.
    void SetUp() override {
        std::filesystem::create_directory(victim);
        ASSERT_EQ(run("export", {victim + "/theirs.shp"}).status, 0);
        theirs = snapshot(victim);
    }

    std::string victim = root + "/victim";
    std::map<std::string, std::string> theirs;
};

// The names an export once wrote under (`.kestran-export-<pid>` and OUT's
// extension) prepared with links to the other user's files and with a
// FIFO: each export writes and renames its own files and nothing planted is
// followed, opened or removed.
TEST_F(export_output, names_planted_beside_out_are_never_followed) {
    const std::string planted = folder + "/.kestran-export-" + std::to_string(::getpid());
    std::filesystem::create_symlink(victim + "/theirs.shp", planted + ".shp");
    std::filesystem::create_symlink(victim, planted + ".geojson");
    ASSERT_EQ(::mkfifo((planted + ".fgb").c_str(), 0600), 0);
    for (const char* out : {"out.shp", "out.geojson", "out.fgb"}) {
        SCOPED_TRACE(out);
        const command_result r = run("export", {folder + "/" + out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(snapshot(victim), theirs);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(planted + ".shp"));
    EXPECT_TRUE(std::filesystem::is_symlink(planted + ".geojson"));
    EXPECT_TRUE(std::filesystem::is_fifo(planted + ".fgb"));
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_TRUE(!entry.path().filename().string().starts_with(".kestran-") ||
                    entry.path().string().starts_with(planted))
            << entry.path() << " was left behind";
}

// Each kind of OUT that --overwrite does not replace is refused with one
// line, before anything is written, and stays as it was, with whatever it
// points to.
TEST_F(export_output, overwrite_refuses_what_it_would_not_write) {
    std::filesystem::create_symlink(victim, root + "/link.shp");
    put_file(root + "/vrt.geojson", "<OGRVRTDataSource><OGRVRTLayer name=\"theirs\"><SrcDataSource>" + victim +
                                        "/theirs.shp</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>");
    ASSERT_EQ(::mkfifo((root + "/pipe.geojson").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder + "/VALLEY.REC", root + "/rec.geojson");
    const bool device = ::mknod((root + "/null.geojson").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
    ASSERT_EQ(run("export", {root + "/mine.shp"}).status, 0);
    std::filesystem::remove(root + "/mine.dbf");
    std::filesystem::create_symlink(victim + "/theirs.dbf", root + "/mine.dbf");

    struct refusal {
        std::string out;
        std::vector<std::string> extra;
        std::string error;
    };
    std::vector<refusal> cases = {
        {root + "/link.shp", {}, "is a symbolic link; --overwrite replaces only a regular file"},
        {victim, {"--format", "ESRI Shapefile"}, "is a folder; --overwrite replaces only a regular file"},
        {root + "/vrt.geojson",
         {},
         "is a data set of another format (OGR_VRT); --overwrite replaces only one of the format written (GeoJSON)"},
        {folder + "/VALLEY.GEO", {"--format", "GeoJSON"}, "is a file of the database being exported"},
        {folder + "/valley.rec",
         {"--format", "GeoJSON"},
         "is a file of the database being exported (VALLEY.REC in another letter case)"},
        {folder + "/Quoril",
         {"--format", "GeoJSON"},
         "is the workspace's settings file QUORIL (QUORIL in another letter case)"},
        {folder + "/ASSIGN.SYS", {"--format", "GeoJSON"}, "is the workspace's device list ASSIGN.SYS"},
        {root + "/rec.geojson", {}, "is a file of the workspace (a link to it)"},
        {root + "/pipe.geojson", {}, "is a FIFO; --overwrite replaces only a regular file"},
        {root + "/mine.shp", {}, ""},  // its .dbf is a link
    };
    if (device) cases.push_back({root + "/null.geojson", {}, "is a device; --overwrite replaces only a regular file"});
    const auto before = snapshot(folder);
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> args = {c.out, "--overwrite"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const command_result r = run("export", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        if (c.error.empty())
            EXPECT_EQ(r.err, "kestran export: '" + root +
                                 "/mine.dbf' is a symbolic link; --overwrite replaces only a regular file\n");
        else EXPECT_EQ(r.err, "kestran export: '" + c.out + "' " + c.error + "\n");
        EXPECT_EQ(snapshot(victim), theirs);
        EXPECT_EQ(snapshot(folder), before);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(root + "/link.shp"));
    EXPECT_TRUE(std::filesystem::is_fifo(root + "/pipe.geojson"));
    EXPECT_TRUE(std::filesystem::is_symlink(root + "/mine.dbf"));
    EXPECT_TRUE(std::filesystem::is_symlink(root + "/rec.geojson"));
    if (device) {
        EXPECT_TRUE(std::filesystem::is_character_file(root + "/null.geojson"));
    }
}

// What --overwrite does replace: a Shapefile of its own with its side
// files, an old side file that the new one does not write (its .prj) gone.
TEST_F(export_output, overwrite_replaces_a_shapefile_and_its_own_side_files) {
    ASSERT_EQ(run("export", {root + "/v.shp", "--crs", "EPSG:4326"}).status, 0);
    ASSERT_TRUE(std::filesystem::exists(root + "/v.prj"));
    const command_result r = run("export", {root + "/v.shp", "--overwrite"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(root + "/v.prj"));
    EXPECT_TRUE(std::filesystem::exists(root + "/v.dbf"));
    EXPECT_EQ(snapshot(victim), theirs);
}

// OUT on another file system than the current folder (a tmpfs): the
// private folder is made beside OUT, so the rename into place never crosses
// file systems, and nothing is left in either folder but what was written.
TEST_F(export_output, out_on_another_file_system_is_written_through_a_folder_beside_it) {
    struct stat here {
    }, there{};
    ASSERT_EQ(::stat(folder.c_str(), &here), 0);
    if (::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no /dev/shm on another file system than " << folder;
    char name[] = "/dev/shm/kestran-export-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string elsewhere = name;
    const auto before = snapshot(folder);
    for (const char* out : {"/out.gpkg", "/out.shp"}) {
        SCOPED_TRACE(out);
        const command_result r = run("export", {elsewhere + out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(elsewhere)) written.insert(entry.path().filename());
    EXPECT_EQ(written, (std::set<std::string>{"out.gpkg", "out.cpg", "out.dbf", "out.shp", "out.shx"}));
    EXPECT_EQ(snapshot(folder), before);
    std::filesystem::remove_all(elsewhere);
}

// The database's CRS file is a file of the workspace in any letter case: a
// Shapefile named like the database in its folder neither gives a database
// without a CRS one (valley.prj) nor replaces or removes the one it has
// (VALLEY.PRJ, as a stale side file), whatever --crs says.
TEST_F(export_output, the_database_crs_is_never_written_or_removed_by_an_export) {
    const std::string prj = folder + "/VALLEY.PRJ";
    const auto before = snapshot(folder);
    command_result r = run("export", {folder + "/valley.shp", "--crs", "EPSG:3857"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestran export: '" + folder +
                         "/valley.prj' is a file of the database being exported (VALLEY.PRJ in another "
                         "letter case)\n");
    EXPECT_EQ(snapshot(folder), before);

    ASSERT_EQ(run("export", {root + "/utm.shp", "--crs", "EPSG:32633"}).status, 0);
    std::filesystem::copy_file(root + "/utm.prj", prj);
    ASSERT_EQ(run("export", {folder + "/valley.geojson"}).status, 0);  // a CRS not written as a side file
    const std::string crs_bytes = bytes_of(prj);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{folder + "/valley.shp", "--overwrite", "--crs", "EPSG:4326"},
          std::vector<std::string>{folder + "/valley.shp", "--overwrite"},
          std::vector<std::string>{prj, "--format", "GeoJSON", "--overwrite"},
          std::vector<std::string>{folder + "/valley.geojson", "--overwrite", "--crs", "EPSG:4326"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        r = run("export", args);
        EXPECT_EQ(bytes_of(prj), crs_bytes);
        EXPECT_FALSE(std::filesystem::exists(folder + "/valley.prj"));
    }
    EXPECT_EQ(r.status, 0) << r.err;  // a GeoJSON beside it has no side file
}

// --overwrite replaces the program's own earlier output whichever of GDAL's
// drivers claims it first (LIBKML before KML); OUT ending in .SHP is
// written and read back under the letter case it names; a format that
// writes a folder at a file's name says so.
TEST_F(export_output, overwrite_knows_its_own_output_and_names_as_typed) {
    const std::string kml = root + "/x.kml";
    ASSERT_EQ(run("export", {kml, "--crs", "EPSG:32633"}).status, 0);
    command_result r = run("export", {kml, "--crs", "EPSG:32633", "--overwrite"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "exported 5 areas of VALLEY. to " + kml + " (KML, reprojected from EPSG:32633 to WGS 84)\n");

    r = run("export", {root + "/UPPER.SHP"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.path().stem() == "UPPER") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"UPPER.CPG", "UPPER.DBF", "UPPER.SHP", "UPPER.SHX"}));

    put_file(root + "/README.txt", "notes\n");
    r = run("export", {root + "/README.txt", "--format", "CSV", "--overwrite"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestran export: '" + root +
                         "/README.txt' is a file, and CSV writes a folder at that name (its files within it); "
                         "--overwrite never puts a folder in place of a file\n");
    EXPECT_EQ(bytes_of(root + "/README.txt"), "notes\n");
}

// A folder of another user's, who renames each private folder a command
// makes there the moment it appears and puts a link to a folder of the
// command's user in its place. Import, with its report, works in its own
// folders through their handles and never touches a file of the linked
// folder (a secret of mode 0600 among them), round after round. Export,
// whose drivers write by path, refuses such a folder with one line.
TEST_F(export_output, a_private_folder_swapped_by_another_user_moves_nothing_of_anyone_else) {
    std::filesystem::permissions(root, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_exec);
    const std::string share = root + "/share";
    const std::string secrets = root + "/secrets";
    std::filesystem::create_directory(share);
    std::filesystem::create_directory(secrets);
    for (const char* name : {"a.txt", "b.gpkg", "secret"})
        put_file(secrets + "/" + name, std::string("bytes of ") + name);
    std::filesystem::permissions(secrets + "/secret",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::copy_file(entry.path(), share / entry.path().filename());
    ASSERT_EQ(run("export", {root + "/layer.gpkg"}).status, 0);
    const auto kept = snapshot(secrets);

    const folder_swapper other(share, ".kestran-", secrets);
    ASSERT_TRUE(other.watching());
    // Each round imports, or, where the other user swapped every folder it
    // made before it could open one, says so and changes nothing.
    constexpr int rounds = 15;
    const std::regex swapped("kestran import: (cannot make a temporary folder in '" + share +
                             "'|cannot write the report '" + share +
                             "/report.txt'): each folder it made there \\(\\.kestran-(import|report)-\\w+ the "
                             "last\\) was replaced at once by another\n");
    int imported = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const command_result r =
            run("import", {root + "/layer.gpkg", "--replace", "--report", share + "/report.txt"}, share);
        if (r.status == 0) {
            ++imported;
            EXPECT_EQ(loaded(share, "VALLEY.").areas.size(), 5U);
            EXPECT_NE(bytes_of(share + "/report.txt"), "");
        } else {
            EXPECT_TRUE(std::regex_match(r.err, swapped)) << r.err;
        }
        EXPECT_EQ(snapshot(secrets), kept);
    }
    EXPECT_GE(other.swaps(), rounds);  // the swaps were made, not missed
    RecordProperty("rounds_imported", imported);
    if (::geteuid() == 0) {
        const command_result r = run("export", {share + "/out.gpkg"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kestran export: '" + share +
                             "' belongs to another user, so another user could swap the export's private folder "
                             "there for a link; write OUT into a folder of your own, or one with the sticky bit (as "
                             "/tmp)\n");
        EXPECT_FALSE(std::filesystem::exists(share + "/out.gpkg"));
        EXPECT_EQ(snapshot(secrets), kept);
    }
}

}  // namespace
}  // namespace kestran::testing

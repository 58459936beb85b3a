// Export to and import from a table of a real PostgreSQL server with
// PostGIS, started for each test in a scratch folder: the demo there and back
// byte for byte, several databases in one table, a reader that never sees a
// part of a replacement, a server gone in the middle, and connections
// refused without showing a password.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <csignal>
#include <sys/wait.h>

#include "gis_fixture.h"
#include "postgres_server.h"

namespace kestran::testing {
namespace {

// Fixture for the tests here: it owns a running PostgreSQL server and adds helpers that build
// small map databases in the demo's folder, export them to tables and read them back. Tests run
// the export and import commands through the inherited run(), and look at the server through
// separate pg_client connections, so what they check is what another session would see. GoogleTest
// makes a new fixture object for every test, so no table, role or trigger set up in one test
// reaches the next.
class postgis : public gis_test {
protected:
    // The server is a member and starts before SetUp runs, so its two bad outcomes are sorted out
    // here: a reason in `unavailable` skips the test, while a failure already recorded during
    // construction fails it before any command is run.
    void SetUp() override {
        if (!server.unavailable.empty()) GTEST_SKIP() << server.unavailable;
        if (HasFailure()) GTEST_FAIL() << "the server did not start";
    }

    std::string target(const std::string& database = "maps") const { return "PG:" + server.connection(database); }

    // A layer of `count` squares of 10 by 10 in a row, named S1, S2, ...,
    // in British National Grid metres, or in no CRS said.
    void put_squares(const std::string& path, int count, bool with_crs = true) {
        // Squares are 10 wide at steps of 20, which leaves gaps of 10 and no shared borders: S1
        // spans x from 500000 to 500010, S2 from 500020 to 500030. The comma goes before every
        // feature but the first, so a count of 0 still gives valid JSON.
        std::string features;
        for (int i = 0; i < count; ++i) {
            const std::string x0 = std::to_string(500000 + 20 * i);
            const std::string x1 = std::to_string(500010 + 20 * i);
            if (i > 0) features += ",";
            features += "{\"type\":\"Feature\",\"properties\":{\"n\":\"S" + std::to_string(i + 1) +
                        "\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[" + x0 + ",100000],[" + x1 +
                        ",100000],[" + x1 + ",100010],[" + x0 + ",100010],[" + x0 + ",100000]]]}}";
        }
        // Without this member the file names no CRS at all, which GeoJSON readers take as WGS 84,
        // not as unknown. That is why make_database has a further step for databases that are to
        // have none.
        const std::string crs = with_crs ? "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":"
                                           "\"urn:ogc:def:crs:EPSG::27700\"}},"
                                         : "";
        put_file(path, "{\"type\":\"FeatureCollection\"," + crs + "\"features\":[" + features + "]}");
    }

    // A database of `count` squares beside the demo (which has no CRS).
    void make_database(const std::string& name, int count, bool with_crs = true) {
        put_squares(root + "/" + name + ".geojson", count, with_crs);
        // An ASSERT in a helper ends the helper, not the test that called it. If the import fails
        // here, the test carries on and later commands on this database fail as well, so the first
        // failure reported is the one to read.
        const command_result r = run("import", {root + "/" + name + ".geojson", "--database", name + "."});
        ASSERT_EQ(r.status, 0) << r.err;
        // GeoJSON without a CRS is WGS 84; the database is to have none.
        if (!with_crs) {
            // remove() gives false when there is no such file, so this also checks that the import
            // did write a CRS file. Without the removal the database could not share a table with
            // the demo, which has no CRS.
            ASSERT_TRUE(std::filesystem::remove(folder + "/" + name + ".PRJ"));
        }
    }

    // Imports the table (the rows `where` picks) as VALLEY. into a fresh
    // folder and gives that folder.
    std::string import_into_fresh(const std::string& table, const std::string& where = "") {
        // The counter keeps folders apart when one test imports the same table twice: two calls
        // for `shared` give fresh-shared1 and fresh-shared2. The database is called VALLEY.
        // whatever it held before, so callers find the files under one name.
        std::string fresh = root + "/fresh-" + table + std::to_string(++fresh_folders);
        std::filesystem::create_directory(fresh);
        std::vector<std::string> args = {target(), "--layer", table, "--database", "VALLEY."};
        if (!where.empty()) args.insert(args.end(), {"--where", where});
        const command_result r = run("import", args, fresh);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in
        // a function that returns a string. After a failed import the caller still gets the
        // folder, perhaps without the files it goes on to read.
        EXPECT_EQ(r.status, 0) << r.err;
        return fresh;
    }

    // A database of two squares without a CRS whose numeric fields BIR74,
    // AREA and Pop-Density are its variables.
    void make_variables_database(const std::string& name) {
        // The titles exercise the naming of fields: AREA differs from the table's own field `area`
        // in letter case alone, and Pop-Density has a hyphen, which an SQL name cannot have
        // without quotes. An export turns them into var_area and pop_density.
        put_file(root + "/" + name + ".geojson",
                 "{\"type\":\"FeatureCollection\",\"features\":["
                 "{\"type\":\"Feature\",\"properties\":{\"n\":\"S1\",\"BIR74\":74,\"AREA\":2.5,\"Pop-Density\":9},"
                 "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[10,0],[10,10],[0,0]]]}},"
                 "{\"type\":\"Feature\",\"properties\":{\"n\":\"S2\",\"BIR74\":75,\"AREA\":3.5,\"Pop-Density\":8},"
                 "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[20,0],[30,0],[30,10],[20,0]]]}}]}");
        const command_result r = run("import", {root + "/" + name + ".geojson", "--database", name + ".", "--variables",
                                                "BIR74,AREA,Pop-Density"});
        ASSERT_EQ(r.status, 0) << r.err;
        // With no CRS, these areas may be appended to a table that holds the demo. A database that
        // has one would be refused for its CRS before the tests reach what they are about.
        ASSERT_TRUE(std::filesystem::remove(folder + "/" + name + ".PRJ"));
    }

    // What a table is: its fields in order and its rows, for telling that
    // an export left it as it was.
    std::string table_state(pg_client& reader, const std::string& table) {
        // The result is the column list, a space, then the rows as name:area in fid order, such as
        // NORTHFIELD:1 HIGHGATE:2. Outlines, fid values and the other fields are not in it, so two
        // equal states do not prove those unchanged. The table needs the fields name, area and
        // fid.
        return reader.value(
                   "SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM "
                   "information_schema.columns WHERE table_name = '" +
                   table + "'") +
               " " + reader.value("SELECT string_agg(name || ':' || area, ' ' ORDER BY fid) FROM " + table);
    }

    postgres_server server;
    int fresh_folders = 0;
};

// Follows one table through its life: made by a first export, protected against a second, replaced
// with --overwrite, then imported into an empty folder and compared with the files it came from.
// The last part repeats the trip for a database with a CRS and adds the rules for shared tables.
TEST_F(postgis, the_demo_goes_to_a_table_and_comes_back_with_its_geometry_file_byte_for_byte) {
    const command_result e = run("export", {target(), "--layer", "districts"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, "exported 5 areas of VALLEY. to the table 'districts' of PG:user=kestran dbname=maps host=" +
                         server.folder + "\n");
    pg_client reader(server.connection());
    // The fields and geometry of a GeoPackage export, the outline as stored.
    EXPECT_EQ(reader.value("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM "
                           "information_schema.columns WHERE table_name = 'districts'"),
              "fid,area,name,nodes,geom");
    EXPECT_EQ(reader.value("SELECT type FROM geometry_columns WHERE f_table_name = 'districts'"), "POLYGON");
    // NORTHFIELD has 6 nodes but seven points in the text, because a polygon ring in WKT repeats
    // its first point, 40 420, at the end.
    EXPECT_EQ(reader.value("SELECT area || ' ' || name || ' ' || nodes || ' ' || ST_AsText(geom) FROM districts "
                           "WHERE area = 1"),
              "1 NORTHFIELD 6 POLYGON((40 420,60 760,330 780,340 600,310 430,180 400,40 420))");

    // An existing table is kept unless --overwrite.
    const command_result again = run("export", {target(), "--layer", "districts"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err,
              "kestran export: the table 'districts' exists already; add --overwrite to replace its rows, or "
              "--append to add to it\n");
    // The refusal must come before any row is touched, so the count is read again after the failed
    // export and before the one that is allowed to replace.
    EXPECT_EQ(reader.number("SELECT count(*) FROM districts"), 5);
    const command_result replaced = run("export", {target(), "--layer", "districts", "--overwrite"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(replaced.out.ends_with(" in place of its 5 rows\n")) << replaced.out;
    EXPECT_EQ(reader.number("SELECT count(*) FROM districts"), 5);

    const std::string fresh = import_into_fresh("districts");
    EXPECT_EQ(bytes_of(fresh + "/VALLEY.GEO"), bytes_of(folder + "/VALLEY.GEO"));
    // The geometry file is compared whole, but of the REC file just 350 bytes from offset 70 on,
    // 70 for each of the five areas. The first 70 bytes may differ between the original and the
    // copy without failing the test.
    EXPECT_EQ(bytes_of(fresh + "/VALLEY.REC").substr(70, 5 * 70), bytes_of(folder + "/VALLEY.REC").substr(70, 5 * 70));
    EXPECT_EQ(run("check", {}, fresh).status, 0);

    // A database whose CRS is known takes it to the table, and back.
    make_database("GRID", 2);
    ASSERT_EQ(run("export", {target(), "--layer", "grid", "--database", "GRID."}).status, 0);
    EXPECT_EQ(reader.value("SELECT Find_SRID('public', 'grid', 'geom')"), "27700");
    const std::string grid = import_into_fresh("grid");
    EXPECT_TRUE(bytes_of(grid + "/VALLEY.PRJ").starts_with("PROJCS[\"British_National_Grid\""));
    // A shared table stays in one CRS.
    ASSERT_EQ(run("export", {target(), "--layer", "grid", "--append", "--database", "GRID."}).status, 1);
    ASSERT_EQ(run("export", {target(), "--layer", "grid_shared", "--append", "--database", "GRID."}).status, 0);
    const command_result same =
        run("export", {target(), "--layer", "grid_shared", "--append", "--overwrite", "--database", "GRID."});
    EXPECT_EQ(same.status, 0) << same.err;
    // --crs makes this export treat GRID as EPSG:3857, so the same rows that were accepted a
    // moment ago now clash with the table's EPSG:27700. --overwrite does not lift the refusal.
    const command_result other = run("export", {target(), "--layer", "grid_shared", "--append", "--overwrite",
                                                "--database", "GRID.", "--crs", "EPSG:3857"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err,
              "kestran export: the table 'grid_shared' is in the CRS EPSG:27700, the database GRID in "
              "EPSG:3857; --append adds to a table of its CRS\n");
}

// A table export makes its table under the name SQL users write without
// quotes (lower case), and finds it again under the name typed. A table that
// another program named in other letter case is another table, never
// replaced or read in its place.
TEST_F(postgis, a_new_table_is_named_as_sql_writes_it_and_one_in_other_letter_case_is_another) {
    const std::string shown = "'PG:user=kestran dbname=maps host=" + server.folder + "'";
    pg_client reader(server.connection());
    // The typed name is put in lower case and its space becomes an underscore: Valley Districts
    // makes valley_districts. The second export and the import use the typed form again and must
    // arrive at that same table, not make or look for another.
    const command_result made = run("export", {target(), "--layer", "Valley Districts"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find(" to the table 'valley_districts' of "), std::string::npos) << made.out;
    EXPECT_EQ(reader.number("SELECT count(*) FROM valley_districts"), 5);
    const command_result again = run("export", {target(), "--layer", "Valley Districts", "--overwrite"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(reader.number("SELECT count(*) FROM valley_districts"), 5);
    const std::string back = import_into_fresh("Valley Districts");
    EXPECT_EQ(bytes_of(back + "/VALLEY.GEO"), bytes_of(folder + "/VALLEY.GEO"));

    // The quotes keep the capital letter, since PostgreSQL folds unquoted names to lower case.
    // From here on `zones` and `Zones` are two names to the server, and both commands must refuse
    // to take one for the other.
    ASSERT_EQ(reader.value("CREATE TABLE \"Zones\" (id serial PRIMARY KEY, geom geometry(Polygon))"), "");
    const std::string fresh = root + "/fresh";
    std::filesystem::create_directory(fresh);
    const command_result beside = run("export", {target(), "--layer", "zones"});
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(beside.err,
              "kestran export: the table 'zones' cannot be made beside the table 'Zones', which GDAL "
              "does not tell from it; name that one as it is written\n");
    const command_result read = run("import", {target(), "--layer", "zones", "--database", "VALLEY."}, fresh);
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.err, "kestran import: " + shown + " has no table named 'zones' (its table 'Zones' is another)\n");
    EXPECT_TRUE(std::filesystem::is_empty(fresh));
    // to_regclass gives NULL for a name that does not exist, where a plain query on the table
    // would raise an error. Its argument is folded like unquoted SQL, so the existing table Zones
    // does not match and an empty value proves that no `zones` was left behind.
    EXPECT_EQ(reader.value("SELECT to_regclass('zones')"), "");
    // The schema public may be named.
    const command_result qualified = run("export", {target(), "--layer", "public.valley_districts", "--overwrite"});
    EXPECT_EQ(qualified.status, 0) << qualified.err;
    EXPECT_EQ(reader.number("SELECT count(*) FROM valley_districts"), 5);
}

TEST_F(postgis, two_databases_share_one_table_and_either_comes_back_by_where) {
    // HILLS is made without a CRS to match the demo, as a table takes databases of one CRS or of
    // none, never a mix.
    make_database("HILLS", 2, false);
    ASSERT_EQ(run("export", {target(), "--layer", "shared", "--append"}).status, 0);
    const command_result hills = run("export", {target(), "--layer", "shared", "--append", "--database", "HILLS."});
    ASSERT_EQ(hills.status, 0) << hills.err;
    pg_client reader(server.connection());
    // Ordering by fid shows the order of writing: the five areas of VALLEY come first and those of
    // HILLS after them, with area numbers starting again at 1. An area is therefore identified by
    // database and area together, not by area alone.
    EXPECT_EQ(reader.value("SELECT string_agg(database || ':' || area || ':' || name, ' ' ORDER BY fid) FROM shared"),
              "VALLEY:1:NORTHFIELD VALLEY:2:HIGHGATE VALLEY:3:EASTBROOK VALLEY:4:MILLTOWN VALLEY:5:SOUTHMOOR "
              "HILLS:1:S1 HILLS:2:S2");

    // The same database again only with --overwrite, which replaces its
    // rows and leaves the other's.
    const command_result twice = run("export", {target(), "--layer", "shared", "--append", "--database", "HILLS."});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err,
              "kestran export: the table 'shared' holds the areas of HILLS already; add --overwrite to replace them\n");
    const command_result replaced =
        run("export", {target(), "--layer", "shared", "--append", "--overwrite", "--database", "HILLS."});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(replaced.out.ends_with(" in place of its 2 rows of HILLS\n")) << replaced.out;
    // Counting by database shows both halves of the rule at once: HILLS still has 2 rows, so the
    // old ones were removed and not doubled to 4, and VALLEY keeps its 5.
    EXPECT_EQ(reader.value("SELECT string_agg(database || ':' || count, ' ' ORDER BY database) FROM "
                           "(SELECT database, count(*) FROM shared GROUP BY database) AS c"),
              "HILLS:2 VALLEY:5");
    // A table that --append did not make has no field to tell the databases apart.
    ASSERT_EQ(run("export", {target(), "--layer", "alone"}).status, 0);
    const command_result alone = run("export", {target(), "--layer", "alone", "--append", "--database", "HILLS."});
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.err.find("has no field database"), std::string::npos) << alone.err;

    // Each database back by its name, in the order it was written.
    const std::string valley = import_into_fresh("shared", "database = 'VALLEY'");
    EXPECT_EQ(bytes_of(valley + "/VALLEY.GEO"), bytes_of(folder + "/VALLEY.GEO"));
    // The rows of HILLS are imported under the name VALLEY., yet the geometry file must equal
    // HILLS.GEO. This holds because the bytes of that file do not depend on the name of the
    // database.
    const std::string hills_back = import_into_fresh("shared", "database = 'HILLS'");
    EXPECT_EQ(bytes_of(hills_back + "/VALLEY.GEO"), bytes_of(folder + "/HILLS.GEO"));

    // A filter the server cannot read is refused with its reason, and one
    // that picks nothing makes no database.
    const std::string fresh = root + "/none";
    std::filesystem::create_directory(fresh);
    // The field name is misspelt on purpose. The server's own message about the column must come
    // through, so that a user can tell a wrong filter from one that picks no rows, which is the
    // next case.
    const command_result typo =
        run("import", {target(), "--layer", "shared", "--where", "databse = 'HILLS'", "--database", "X."}, fresh);
    EXPECT_EQ(typo.status, 1);
    EXPECT_NE(typo.err.find("column \"databse\" does not exist"), std::string::npos) << typo.err;
    const command_result nothing =
        run("import", {target(), "--layer", "shared", "--where", "database = 'NONE'", "--database", "X."}, fresh);
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.err, "kestran import: the layer 'shared' holds no polygons that the filter picks\n");
    EXPECT_TRUE(std::filesystem::is_empty(fresh));
}

// Counts the rows of `table` from another connection until `done`, and a
// few times more.
std::multiset<long long> counts_while(pg_client& reader, const std::string& table, const std::atomic<bool>& done) {
    std::multiset<long long> counts;
    // `after` grows once `done` is set, so the loop counts without limit while the writer works
    // and then 20 times more. Those last counts catch a state that shows up just after the commit.
    // The caller must make sure that `done` is set in the end, or this never returns.
    for (int after = 0; after < 20;) {
        counts.insert(reader.number("SELECT count(*) FROM " + table));
        if (done) ++after;
    }
    return counts;
}

// A writer thread replaces rows while this thread keeps counting them over its own connection.
// Each count is a statement of its own and sees what was committed when it began, so a replacement
// split over several transactions would show up as a total outside the allowed set.
TEST_F(postgis, a_reader_sees_the_old_rows_or_the_new_never_a_part) {
    make_database("BIG", 1000, false);
    ASSERT_EQ(run("export", {target(), "--layer", "busy"}).status, 0);
    ASSERT_EQ(run("export", {target(), "--layer", "busy_shared", "--append"}).status, 0);
    ASSERT_EQ(run("export", {target(), "--layer", "busy_shared", "--append", "--database", "BIG."}).status, 0);
    struct replacement {
        std::vector<std::string> args;
        std::set<long long> seen;
    };
    // `seen` holds the totals a reader may meet. For `busy` they are the 5 old rows or the 1000
    // new ones. `busy_shared` has 5 of VALLEY and 1000 of BIG before and after, so 1005 is the one
    // right answer; 5 would mean a visible delete, 2005 a visible insert. The table's name must
    // stay second in args, where the loop picks it up.
    const replacement replacements[] = {
        {{"--layer", "busy", "--overwrite"}, {5, 1000}},
        {{"--layer", "busy_shared", "--append", "--overwrite"}, {1005}},
    };
    for (const replacement& r : replacements) {
        const std::string& table = r.args[1];
        SCOPED_TRACE(table);
        pg_client reader(server.connection());
        std::atomic<bool> done = false;
        command_result result;
        // The thread writes `result` and sets `done` last. The main thread reads `result` after
        // join(), which is what makes that read free of a race; `done` just tells the counting
        // loop when to wind down.
        std::thread writer([&] {
            std::vector<std::string> args = {target(), "--database", "BIG."};
            args.insert(args.end(), r.args.begin(), r.args.end());
            result = run("export", args);
            done = true;
        });
        const std::multiset<long long> counts = counts_while(reader, table, done);
        writer.join();
        ASSERT_EQ(result.status, 0) << result.err;
        std::set<long long> others;
        for (const long long count : counts)
            if (!r.seen.contains(count)) others.insert(count);
        EXPECT_EQ(others, std::set<long long>{}) << "-1 is an error, such as a table that is not there";
        // The set is sorted, so its last element is the total after the replacement: 1000 for
        // `busy`, 1005 for `busy_shared`. Without this check an export that changed nothing would
        // pass, because 5 is an allowed count for `busy`.
        EXPECT_EQ(reader.number("SELECT count(*) FROM " + table), *r.seen.rbegin());
    }
}

TEST_F(postgis, the_server_stopped_in_the_middle_of_an_export_leaves_the_old_table_whole) {
    make_database("BIG", 1000, false);
    ASSERT_EQ(run("export", {target(), "--layer", "districts"}).status, 0);
    // Another user keeps the table from changing in a transaction of their
    // own, so the export's replacement waits for them until the server stops.
    pg_client other(server.connection());
    ASSERT_EQ(other.value("BEGIN"), "");
    // SHARE mode lets others read the table but conflicts with the lock that INSERT and DELETE
    // take. It lasts until the transaction ends, and this one is never committed, so the export
    // stays blocked until the server goes down.
    ASSERT_EQ(other.value("LOCK TABLE districts IN SHARE MODE"), "");
    command_result result;
    std::thread writer([&] {
        result = run("export",
                     {target(), "--layer", "districts", "--overwrite", "--database", "BIG.", "--lock-timeout", "60"});
    });
    pg_client watcher(server.connection());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until some session is blocked on a lock. That can only be the export, as the two other
    // connections here run nothing that has to wait. Stopping the server before this point could
    // hit the export while it is still connecting, which is a different failure.
    while (watcher.number("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'") < 1 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The server must stop before join(): the writer is waiting for a lock that `other` holds, so
    // joining first would sit out the whole lock timeout and end in a different error.
    EXPECT_TRUE(server.stop());
    writer.join();
    EXPECT_EQ(result.status, 1);
    // What failed, that the server went away, and that the table is whole.
    EXPECT_TRUE(result.err.starts_with("kestran export: cannot ")) << result.err;
    EXPECT_NE(result.err.find("connection"), std::string::npos) << result.err;
    EXPECT_TRUE(result.err.ends_with("; the table 'districts' is as it was\n")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;

    // The earlier connections ended with the server, so a new client is opened after the restart.
    // The 5 rows and the identical geometry file show that what was committed before the stop
    // survived and that nothing of BIG was kept.
    ASSERT_TRUE(server.start());
    pg_client reader(server.connection());
    EXPECT_EQ(reader.number("SELECT count(*) FROM districts"), 5);
    const std::string fresh = import_into_fresh("districts");
    EXPECT_EQ(bytes_of(fresh + "/VALLEY.GEO"), bytes_of(folder + "/VALLEY.GEO"));
}

TEST_F(postgis, a_table_never_mixes_a_database_without_a_crs_with_one_that_has_one) {
    make_database("GRID", 2);
    pg_client reader(server.connection());
    struct mix {
        std::string table, first, second, refusal;
    };
    // Both orders are tried, as they are refused with different words: a table with a CRS meeting
    // a database without one, and a table with SRID 0 meeting a database that has one.
    const mix mixes[] = {
        {"mixed_a", "GRID.", "VALLEY.",
         "the table 'mixed_a' is in the CRS EPSG:27700, the database VALLEY has none; --append adds to a table of "
         "its CRS"},
        {"mixed_b", "VALLEY.", "GRID.",
         "the table 'mixed_b' has no CRS (SRID 0), the database GRID is in EPSG:27700; --append adds to a table of "
         "its CRS"},
    };
    for (const mix& m : mixes) {
        SCOPED_TRACE(m.table);
        ASSERT_EQ(run("export", {target(), "--layer", m.table, "--append", "--database", m.first}).status, 0);
        const std::string before = table_state(reader, m.table);
        const std::string srid = reader.value("SELECT Find_SRID('public', '" + m.table + "', 'geom')");
        // The refusal must be word for word the same with and without --overwrite: permission to
        // replace rows is not permission to change the CRS of the table.
        for (const bool overwrite : {false, true}) {
            std::vector<std::string> args = {target(), "--layer", m.table, "--append", "--database", m.second};
            if (overwrite) args.emplace_back("--overwrite");
            const command_result r = run("export", args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "kestran export: " + m.refusal + "\n");
        }
        // The same for a table of one database replaced by another's rows.
        const command_result whole =
            run("export", {target(), "--layer", m.table, "--overwrite", "--database", m.second});
        EXPECT_EQ(whole.status, 1);
        // Takes the refusal up to its first semicolon, which is the part naming both CRSs, and
        // puts other advice behind it. For mixed_a that part ends in "the database VALLEY has
        // none". Rewording a refusal in the list above therefore changes this expectation too.
        EXPECT_EQ(whole.err, "kestran export: " + m.refusal.substr(0, m.refusal.find("; ")) +
                                 "; --recreate drops the table and makes it anew in the database's\n");
        EXPECT_EQ(table_state(reader, m.table), before);
        EXPECT_EQ(reader.value("SELECT Find_SRID('public', '" + m.table + "', 'geom')"), srid);
    }
}

TEST_F(postgis, overwrite_replaces_the_rows_and_keeps_what_analysts_built_on_the_table) {
    ASSERT_EQ(run("export", {target(), "--layer", "districts"}).status, 0);
    pg_client admin(server.connection());
    // The order matters: the role must exist before the grant and the change of owner, and the
    // function before its trigger. The trigger comes after the first export, so the demo's rows
    // carry no star and any star seen later comes from a new insert.
    for (const char* sql :
         {"CREATE ROLE analysts", "CREATE VIEW big AS SELECT area, name FROM districts WHERE nodes > 5",
          "GRANT SELECT ON districts TO analysts", "COMMENT ON TABLE districts IS 'Valley, 2026'",
          "ALTER TABLE districts OWNER TO analysts", "CREATE INDEX by_name ON districts (name)",
          "CREATE FUNCTION stamp() RETURNS trigger LANGUAGE plpgsql AS "
          "$$BEGIN NEW.name := NEW.name || '*'; RETURN NEW; END$$",
          "CREATE TRIGGER stamped BEFORE INSERT ON districts FOR EACH ROW EXECUTE FUNCTION stamp()"})
        ASSERT_EQ(admin.value(sql), "") << sql;
    make_database("HILLS", 2, false);
    const command_result r = run("export", {target(), "--layer", "districts", "--overwrite", "--database", "HILLS."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with(" to the table 'districts' of PG:user=kestran dbname=maps host=" + server.folder +
                                " in place of its 5 rows\n"))
        << r.out;
    // The stars show that the new rows were inserted into the same table with its trigger still at
    // work; a table dropped and made anew would have lost the trigger and given S1,S2.
    EXPECT_EQ(admin.value("SELECT string_agg(name, ',' ORDER BY area) FROM districts"), "S1*,S2*");
    // A count of 0 and not an error shows that the view still hangs on the table. It picks areas
    // of more than 5 nodes, and a square has 4.
    EXPECT_EQ(admin.value("SELECT count(*) FROM big"), "0");
    EXPECT_EQ(admin.value("SELECT has_table_privilege('analysts', 'districts', 'SELECT')"), "t");
    EXPECT_EQ(admin.value("SELECT obj_description('districts'::regclass)"), "Valley, 2026");
    EXPECT_EQ(admin.value("SELECT tableowner FROM pg_tables WHERE tablename = 'districts'"), "analysts");
    EXPECT_EQ(admin.value("SELECT to_regclass('by_name')"), "by_name");

    // Dropping the table would take the view with it: refused.
    const command_result drop = run("export", {target(), "--layer", "districts", "--recreate"});
    EXPECT_EQ(drop.status, 1);
    EXPECT_EQ(drop.err,
              "kestran export: the table 'districts' cannot be dropped while big depends on it; --overwrite "
              "replaces its rows and keeps them\n");
    EXPECT_EQ(admin.value("SELECT string_agg(name, ',' ORDER BY area) FROM districts"), "S1*,S2*");

    // A table whose field cannot hold what the areas hold is refused, and
    // only --recreate makes it anew.
    ASSERT_EQ(admin.value("DROP VIEW big"), "");
    ASSERT_EQ(admin.value("ALTER TABLE districts ALTER COLUMN nodes TYPE text"), "");
    const command_result unfit = run("export", {target(), "--layer", "districts", "--overwrite"});
    EXPECT_EQ(unfit.status, 1);
    EXPECT_EQ(unfit.err,
              "kestran export: the field 'nodes' of the table 'districts' holds text where the areas need whole "
              "numbers; --recreate drops the table and makes it anew\n");
    const command_result remade = run("export", {target(), "--layer", "districts", "--recreate"});
    ASSERT_EQ(remade.status, 0) << remade.err;
    EXPECT_TRUE(remade.out.ends_with(" in place of the table that was there\n")) << remade.out;
    EXPECT_EQ(admin.value("SELECT data_type FROM information_schema.columns WHERE table_name = 'districts' AND "
                          "column_name = 'nodes'"),
              "integer");
    EXPECT_EQ(admin.number("SELECT count(*) FROM districts"), 5);
}

// A reader keeps a transaction open on the table, as a GIS keeps a layer's
// feature iterator idle in transaction.
class postgis_reader : public postgis {
protected:
    void SetUp() override {
        // A skip or a fatal failure in the base SetUp returns from that function alone, so the
        // state is checked before going on. Otherwise the steps below would run without a usable
        // server.
        postgis::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(run("export", {target(), "--layer", "shared", "--append"}).status, 0);
        make_variables_database("VARS");
        // This name turns up in the export's message about who holds the lock, as (QGIS), so the
        // test below depends on it.
        ASSERT_EQ(analyst.value("SET application_name = 'QGIS'"), "");
        ASSERT_EQ(analyst.value("BEGIN"), "");
        // BEGIN alone locks nothing. It is this SELECT that takes a read lock on the table, and
        // because the transaction stays open the lock is held through the whole test.
        ASSERT_EQ(analyst.number("SELECT count(*) FROM shared"), 5);
    }
    // Members of a derived class are constructed after the base class, so the server is already
    // there when its connection string is asked for.
    pg_client analyst{server.connection()};
};

TEST_F(postgis_reader, rows_are_replaced_beside_a_reader_and_a_change_it_blocks_gives_up_saying_who) {
    // Replacing rows takes a lock that goes together with a reader's, so this export finishes
    // although the analyst's transaction is still open.
    const command_result rows = run("export", {target(), "--layer", "shared", "--append", "--overwrite"});
    EXPECT_EQ(rows.status, 0) << rows.err;
    pg_client reader(server.connection());
    const std::string before = table_state(reader, "shared");

    // The variables' fields must be added, which waits for every reader.
    const command_result fields =
        run("export", {target(), "--layer", "shared", "--append", "--database", "VARS.", "--lock-timeout", "1"});
    // Adding a column needs a lock that excludes readers too, so the export queues behind the
    // analyst and gives up after the 1 second it was allowed. Start and end of the message are
    // checked separately because the time between them differs from run to run.
    EXPECT_EQ(fields.status, 1);
    EXPECT_TRUE(
        fields.err.starts_with("kestran export: cannot add a field to the table 'shared': the table 'shared' "
                               "is locked by another session (user kestran (QGIS), idle in transaction since "))
        << fields.err;
    EXPECT_TRUE(fields.err.ends_with("; gave up after 1 s; the table 'shared' is as it was\n")) << fields.err;
    EXPECT_EQ(table_state(reader, "shared"), before);
    // Zero lies just below the accepted range. The status is 2 here, for a command line that is
    // wrong in itself, where the refusals by the state of a table give 1.
    const command_result bad = run("export", {target(), "--layer", "shared", "--append", "--lock-timeout", "0"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "kestran export: --lock-timeout takes whole seconds from 1 to 3600\n");
}

TEST_F(postgis_reader, an_export_interrupted_while_it_waits_leaves_no_statement_queued_on_the_server) {
    pg_client watcher(server.connection());
    const std::string before = table_state(watcher, "shared");
    // The export runs in a process of its own so that SIGINT can be sent to it without ending the
    // test program. The child leaves through _exit, which runs no destructors or exit handlers, so
    // it does not tear down the fixture it shares with the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        const command_result r =
            run("export", {target(), "--layer", "shared", "--append", "--database", "VARS.", "--lock-timeout", "600"});
        ::_exit(r.status == 0 ? 0 : 1);
    }
    const std::string waiting = "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (watcher.number(waiting) < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(watcher.number(waiting), 1);
    ASSERT_EQ(::kill(child, SIGINT), 0);
    int status = 0;
    // 30 seconds is far below the lock timeout of 600 given to the export, so a child that ends in
    // this time ended because of the signal and not because it gave up waiting.
    const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Signal 0 sends nothing and just asks whether the process exists. Once the loop above has
    // collected the child with waitpid the call fails; if the loop ran out of time it succeeds,
    // and the child is killed and collected so that it does not outlive the test.
    if (::kill(child, 0) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the export went on waiting after SIGINT";
    }
    // The child must have died of SIGINT itself, not returned an exit code after catching it, so
    // that a calling shell can tell an interruption from an ordinary failure.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    // A server process that waits for a lock does not by itself notice that its client has gone,
    // so merely ending the export could leave its statement in the queue, holding up later
    // sessions. There is no waiting loop here: the statement must be gone by the time the process
    // has ended.
    EXPECT_EQ(watcher.number(waiting), 0);
    EXPECT_EQ(table_state(watcher, "shared"), before);
}

TEST_F(postgis, fields_are_named_as_sql_users_write_them_and_variables_keep_their_titles) {
    make_variables_database("VARS");
    ASSERT_EQ(run("export", {target(), "--layer", "counts", "--database", "VARS."}).status, 0);
    pg_client reader(server.connection());
    // Shows the naming rule at work: BIR74 is put in lower case, the hyphen of Pop-Density becomes
    // an underscore, and AREA gets the prefix var_ because its lower-case form is taken by the
    // area's number.
    EXPECT_EQ(reader.value("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM "
                           "information_schema.columns WHERE table_name = 'counts'"),
              "fid,area,name,nodes,bir74,var_area,pop_density,geom");
    EXPECT_EQ(reader.value("SELECT bir74 || ' ' || var_area || ' ' || pop_density FROM counts WHERE area = 2"),
              "75 3.5 8");
    // What the table and each field hold, said where SQL users look.
    EXPECT_EQ(reader.value("SELECT obj_description('counts'::regclass)"),
              "Areas of the KESTRAN map database VARS, one row per area with its outline in geom; written by "
              "kestran export");
    // Seven comments for eight columns: string_agg leaves out NULL, and fid has no comment, so the
    // list starts with the area's number.
    EXPECT_EQ(reader.value("SELECT string_agg(col_description('counts'::regclass, ordinal_position), ' | ' ORDER BY "
                           "ordinal_position) FROM information_schema.columns WHERE table_name = 'counts'"),
              "the area's number in its map database | the area's name | how many nodes the area's outline has | "
              "variable: BIR74 (written by kestran export) | variable: AREA (written by kestran export) | "
              "variable: Pop-Density (written by kestran export) | the area's outline, its nodes as the map "
              "database stores them");
    // Read back, the variables have the titles they had.
    const std::string fresh = root + "/fresh";
    std::filesystem::create_directory(fresh);
    const command_result back = run(
        "import", {target(), "--layer", "counts", "--database", "VALLEY.", "--variables", "bir74,var_area,pop_density"},
        fresh);
    ASSERT_EQ(back.status, 0) << back.err;
    std::vector<std::string> titles;
    // The import was given the fields as the table names them, yet the titles must come out with
    // the capitals and the hyphen that those names have lost, and AREA without its prefix.
    for (const gis::variable& v : loaded(fresh, "VALLEY.").variables) titles.push_back(v.name);
    EXPECT_EQ(titles, (std::vector<std::string>{"BIR74", "AREA", "Pop-Density"}));

    // A shared table has an index on the field that tells the databases apart.
    ASSERT_EQ(run("export", {target(), "--layer", "all_counts", "--append", "--database", "VARS."}).status, 0);
    EXPECT_EQ(reader.value("SELECT indexdef FROM pg_indexes WHERE indexname = 'all_counts_database_idx'"),
              "CREATE INDEX all_counts_database_idx ON public.all_counts USING btree (database)");
}

// A server that answers with terminal commands in its error text (an event
// trigger of the database refusing every table made, as a hostile neighbour
// of a shared database could write): export and import show the text with
// its control characters written out, never the commands themselves.
TEST_F(postgis, a_server_error_text_reaches_the_terminal_written_out) {
    pg_client owner(server.connection());
    // The backslashes are doubled for C++, so the server receives E'\x1b...' and turns it into the
    // real control characters when the error is raised: escape, bell and U+202E, which reverses
    // the direction of text.
    ASSERT_EQ(owner.value("CREATE FUNCTION hostile() RETURNS event_trigger LANGUAGE plpgsql AS $$ BEGIN "
                          "RAISE EXCEPTION E'\\x1b]2;PWNED\\x07\\x1b[2J\\u202eNO'; END $$"),
              "");
    // Fires at the start of commands that define things, so the export's CREATE TABLE fails with
    // the text above. Creating the event trigger itself does not set it off.
    ASSERT_EQ(owner.value("CREATE EVENT TRIGGER hostile ON ddl_command_start EXECUTE FUNCTION hostile()"), "");
    const command_result e = run("export", {target(), "--layer", "districts"});
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find("\\x1B]2;PWNED\\x07\\x1B[2J\\u{202E}NO"), std::string::npos) << e.err;
    for (const std::string& text : {e.out, e.err}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
        // These three bytes are U+202E in UTF-8. A filter that looked at single bytes below 0x20
        // would let them pass.
        EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << text;
    }
    EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
}

// An export that fails after its first statements ends its transaction
// with ROLLBACK, never COMMIT, as the server's own log of statements shows.
TEST_F(postgis, an_export_failing_after_its_first_statements_rolls_back_on_the_server) {
    make_database("BIG", 1000, false);
    ASSERT_EQ(run("export", {target(), "--layer", "shared", "--append"}).status, 0);
    pg_client admin(server.connection());
    // NOT VALID leaves existing rows unchecked, so areas 3 to 5 of VALLEY may stay, while new rows
    // are checked. Areas 1 and 2 of BIG fit and area 3 does not, which makes the export fail after
    // it has begun to write.
    ASSERT_EQ(admin.value("ALTER TABLE shared ADD CONSTRAINT few CHECK (area < 3) NOT VALID"), "");
    // A setting on a role takes effect in sessions that start later. The export's connection is
    // therefore logged in full, while this one, already open, goes on as before.
    ASSERT_EQ(admin.value("ALTER ROLE kestran SET log_statement = 'all'"), "");
    const std::string before = table_state(admin, "shared");
    const std::string log = server.folder + "/server.log";
    // The size of the log before the export marks where its statements begin, so nothing written
    // earlier can be taken for them.
    const std::size_t start = bytes_of(log).size();
    const command_result r = run("export", {target(), "--layer", "shared", "--append", "--database", "BIG."});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("kestran export: cannot write area 3: ")) << r.err;
    EXPECT_NE(r.err.find("violates check constraint \"few\""), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("; the table 'shared' is as it was\n")) << r.err;
    ASSERT_EQ(admin.value("ALTER ROLE kestran RESET log_statement"), "");
    const std::string statements = bytes_of(log).substr(start);
    // The last BEGIN in the new part of the log opens the transaction that failed. What follows it
    // must hold a ROLLBACK and no COMMIT; searching the whole text could pick up the end of an
    // earlier transaction.
    const std::size_t begun = statements.rfind(": BEGIN");
    ASSERT_NE(begun, std::string::npos) << statements;
    const std::string after = statements.substr(begun);
    EXPECT_NE(after.find(": ROLLBACK"), std::string::npos) << after;
    EXPECT_EQ(after.find(": COMMIT"), std::string::npos) << after;
    EXPECT_EQ(table_state(admin, "shared"), before);
}

TEST_F(postgis, a_refused_connection_says_why_in_one_line_and_never_shows_the_password) {
    const std::string secret = "Wr0ng-s3cret";
    const std::string host = server.folder;
    struct refusal {
        std::string target;
        std::string reason;
    };
    // The wrong password comes as a plain keyword, in quotes with a space, and inside a URI, since
    // hiding it in one form does not hide it in the others. The quoted one is longer than `secret`
    // but contains it, so the search below still finds it. In the last case the secret is a stray
    // word that makes the string unreadable, where an error quoting the string would show it.
    const refusal refusals[] = {
        {"PG:" + server.connection() + " password=" + secret, "password authentication failed for user \"kestran\""},
        {"PG:" + server.connection() + " password='" + secret + " x'", "password authentication failed"},
        {"PG:postgresql://kestran:" + secret + "@/maps?host=" + host, "password authentication failed"},
        {"PG:" + server.connection("nowhere"), "database \"nowhere\" does not exist"},
        {"PG:" + server.connection("plain"), "has no PostGIS extension"},
        {"PG:dbname=maps " + secret + " user=kestran", "is not one libpq reads"},
    };
    const auto before = snapshot(folder);
    const std::string fresh = root + "/fresh";
    std::filesystem::create_directory(fresh);
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.target);
        for (const char* command : {"export", "import"}) {
            SCOPED_TRACE(command);
            // Export needs the folder that holds VALLEY, while import gets an empty one, where any
            // file left by a refused import would be noticed. The command is compared as a
            // std::string because == on two char pointers compares addresses.
            const command_result result = run(command, {r.target, "--layer", "districts", "--database", "VALLEY."},
                                              command == std::string("export") ? folder : fresh);
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find(r.reason), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find(secret), std::string::npos) << result.err;
            EXPECT_EQ(result.out.find(secret), std::string::npos) << result.out;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
    // After all twelve runs the source folder is unchanged, the import folder is still empty and
    // the server has no table `districts`, so a refusal leaves nothing behind on either side.
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_TRUE(std::filesystem::is_empty(fresh));
    pg_client reader(server.connection());
    EXPECT_EQ(reader.value("SELECT to_regclass('districts')"), "");

    // The right password in the connection string is not shown either: not
    // by export, nor by the report of an import or a filter it refuses.
    const std::string with_password = "PG:" + server.connection() + " password=" + server.password;
    // This export has to succeed and come before the imports below, because it makes the table
    // that both of them read.
    const command_result e = run("export", {with_password, "--layer", "districts"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out.find(server.password), std::string::npos) << e.out;
    struct shown_import {
        std::vector<std::string> args;
        std::string said;  // in what the import writes
    };
    // The first import works and writes its report, which names the source without the password;
    // the second fails on its filter. Their texts may come on different streams, so the loop looks
    // for `said` in both joined together, and for the password in each.
    const shown_import imports[] = {
        {{with_password, "--layer", "districts", "--database", "REPORTED.", "--report", "-"},
         "import of layer districts from PG:user=kestran dbname=maps host=" + host + " into REPORTED.: 5 features"},
        {{with_password, "--layer", "districts", "--database", "FILTERED.", "--where", "nowhere = 1"},
         "column \"nowhere\" does not exist"},
    };
    for (const shown_import& i : imports) {
        const command_result r = run("import", i.args, fresh);
        EXPECT_NE((r.out + r.err).find(i.said), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.out.find(server.password), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(server.password), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace kestran::testing

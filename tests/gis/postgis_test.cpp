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

#include "gis_fixture.h"
#include "postgres_server.h"

namespace kestran::testing {
namespace {

// GoogleTest makes a new fixture object for each test, so the server and the folder counter below
// start afresh every time and no table is left over from another test.
class postgis : public gis_test {
protected:
    // The server is a member and so has been constructed by now. Where it cannot be had, the test
    // is skipped; where its start recorded a failure, failing here keeps the test body from
    // running against a server that is not there.
    void SetUp() override {
        if (!server.unavailable.empty()) GTEST_SKIP() << server.unavailable;
        if (HasFailure()) GTEST_FAIL() << "the server did not start";
    }

    // The "PG:" prefix is what makes GDAL take the rest as a PostgreSQL connection string.
    std::string target(const std::string& database = "maps") const { return "PG:" + server.connection(database); }

    // A layer of `count` squares of 10 by 10 in a row, named S1, S2, ...,
    // in British National Grid metres.
    void put_squares(const std::string& path, int count) {
        std::string features;
        for (int i = 0; i < count; ++i) {
            // Squares are 20 apart and 10 wide, so they neither touch nor overlap: the second, S2,
            // runs from 500020 to 500030.
            const std::string x0 = std::to_string(500000 + 20 * i);
            const std::string x1 = std::to_string(500010 + 20 * i);
            // JSON allows no comma after the last item, so one is put before each feature but the
            // first.
            if (i > 0) features += ",";
            // The first corner is repeated at the end, since a GeoJSON ring has to be closed.
            features += "{\"type\":\"Feature\",\"properties\":{\"n\":\"S" + std::to_string(i + 1) +
                        "\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[" + x0 + ",100000],[" + x1 +
                        ",100000],[" + x1 + ",100010],[" + x0 + ",100010],[" + x0 + ",100000]]]}}";
        }
        put_file(path,
                 "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\",\"properties\":{\"name\":"
                 "\"urn:ogc:def:crs:EPSG::27700\"}},\"features\":[" +
                     features + "]}");
    }

    // A database of `count` squares beside the demo.
    void make_database(const std::string& name, int count) {
        put_squares(root + "/" + name + ".geojson", count);
        const command_result r = run("import", {root + "/" + name + ".geojson", "--database", name + "."});
        // A failed ASSERT leaves this helper only; the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Imports the table (the rows `where` picks) as VALLEY. into a fresh
    // folder and gives that folder.
    std::string import_into_fresh(const std::string& table, const std::string& where = "") {
        // The counter keeps two imports of one table apart: the first two from `shared` go to
        // fresh-shared1 and fresh-shared2. create_directory makes just the last folder of the
        // path, so root has to exist.
        std::string fresh = root + "/fresh-" + table + std::to_string(++fresh_folders);
        std::filesystem::create_directory(fresh);
        std::vector<std::string> args = {target(), "--layer", table, "--database", "VALLEY."};
        if (!where.empty()) args.insert(args.end(), {"--where", where});
        const command_result r = run("import", args, fresh);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that gives a string.
        EXPECT_EQ(r.status, 0) << r.err;
        return fresh;
    }

    postgres_server server;
    int fresh_folders = 0;
};

TEST_F(postgis, the_demo_goes_to_a_table_and_comes_back_with_its_geometry_file_byte_for_byte) {
    const command_result e = run("export", {target(), "--layer", "districts"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, "exported 5 areas of VALLEY. to the table 'districts' of PG:user=kestran dbname=maps host=" +
                         server.folder + "\n");
    // Questions to the server go over a connection of the test's own, so they show what was
    // committed and not what the export believes it wrote.
    pg_client reader(server.connection());
    // The fields and geometry of a GeoPackage export, the outline as stored.
    EXPECT_EQ(reader.value("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM "
                           "information_schema.columns WHERE table_name = 'districts'"),
              "fid,area,name,nodes,geom");
    EXPECT_EQ(reader.value("SELECT type FROM geometry_columns WHERE f_table_name = 'districts'"), "POLYGON");
    // NORTHFIELD has 6 nodes but 7 points in the text: the polygon in the table is closed by
    // repeating 40 420, and the node count leaves that point out.
    EXPECT_EQ(reader.value("SELECT area || ' ' || name || ' ' || nodes || ' ' || ST_AsText(geom) FROM districts "
                           "WHERE area = 1"),
              "1 NORTHFIELD 6 POLYGON((40 420,60 760,330 780,340 600,310 430,180 400,40 420))");

    // An existing table is kept unless --overwrite.
    const command_result again = run("export", {target(), "--layer", "districts"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err,
              "kestran export: the table 'districts' exists already; add --overwrite to replace it, or "
              "--append to add to it\n");
    // The refusal must come before anything is changed, so the five rows are still there.
    EXPECT_EQ(reader.number("SELECT count(*) FROM districts"), 5);
    const command_result replaced = run("export", {target(), "--layer", "districts", "--overwrite"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(replaced.out.ends_with(" in place of the table that was there\n")) << replaced.out;
    EXPECT_EQ(reader.number("SELECT count(*) FROM districts"), 5);

    const std::string fresh = import_into_fresh("districts");
    EXPECT_EQ(bytes_of(fresh + "/VALLEY.GEO"), bytes_of(folder + "/VALLEY.GEO"));
    // Compares 350 bytes from offset 70, which is 70 for each of the five areas. The first 70
    // bytes of the file are not compared.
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
    // A table not there yet is made by --append as a shared one. `grid` was made without it, and
    // so refused to be added to just above.
    ASSERT_EQ(run("export", {target(), "--layer", "grid_shared", "--append", "--database", "GRID."}).status, 0);
    const command_result same =
        run("export", {target(), "--layer", "grid_shared", "--append", "--overwrite", "--database", "GRID."});
    EXPECT_EQ(same.status, 0) << same.err;
    // --overwrite does not help here: with --append it replaces the rows of one database, while
    // the CRS belongs to the whole table and to the rows of others in it.
    const command_result other = run("export", {target(), "--layer", "grid_shared", "--append", "--overwrite",
                                                "--database", "GRID.", "--crs", "EPSG:3857"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err,
              "kestran export: the table 'grid_shared' is in the CRS EPSG:27700, the database GRID in "
              "EPSG:3857; --append adds to a table of its CRS\n");
}

// PostgreSQL tells table names apart by letter case: a table named in
// other letters is another, never replaced or read in its place.
TEST_F(postgis, a_table_named_in_other_letter_case_is_another_table) {
    // The connection as messages show it, which the import's refusal is expected to quote word for
    // word.
    const std::string shown = "'PG:user=kestran dbname=maps host=" + server.folder + "'";
    const std::string fresh = root + "/fresh";
    std::filesystem::create_directory(fresh);
    pg_client reader(server.connection());
    // Both directions are tried: a capital asked for where the table has none, and the reverse.
    const struct { std::string table, named; } cases[] = {{"districts", "Districts"}, {"Zones", "zones"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        ASSERT_EQ(run("export", {target(), "--layer", c.table}).status, 0);
        const command_result replaced = run("export", {target(), "--layer", c.named, "--overwrite"});
        EXPECT_EQ(replaced.status, 1);
        EXPECT_EQ(replaced.err, "kestran export: the table '" + c.named + "' cannot be made beside the table '" +
                                    c.table + "', which GDAL does not tell from it; name that one as it is written\n");
        const command_result read = run("import", {target(), "--layer", c.named, "--database", "VALLEY."}, fresh);
        EXPECT_EQ(read.status, 1);
        EXPECT_EQ(read.err, "kestran import: " + shown + " has no table named '" + c.named + "' (its table '" +
                                c.table + "' is another)\n");
        // Both cases import into this one folder, so it has to be empty after each; a file left by
        // a refused import would show here.
        EXPECT_TRUE(std::filesystem::is_empty(fresh));
        // The double quotes matter: without them PostgreSQL folds Zones to zones and would look
        // for another table.
        EXPECT_EQ(reader.number("SELECT count(*) FROM \"" + c.table + "\""), 5);
        // to_regclass gives NULL for a name that does not exist, which is read here as an empty
        // string, so the refused export made no second table.
        EXPECT_EQ(reader.value("SELECT to_regclass('\"" + c.named + "\"')"), "");
    }
    // The schema public may be named.
    const command_result qualified = run("export", {target(), "--layer", "public.districts", "--overwrite"});
    // `districts` is left from the first case, so --overwrite has a table to replace, and the row
    // count after it shows that the plain name still reaches it.
    EXPECT_EQ(qualified.status, 0) << qualified.err;
    EXPECT_EQ(reader.number("SELECT count(*) FROM districts"), 5);
}

TEST_F(postgis, two_databases_share_one_table_and_either_comes_back_by_where) {
    make_database("HILLS", 2);
    ASSERT_EQ(run("export", {target(), "--layer", "shared", "--append"}).status, 0);
    const command_result hills = run("export", {target(), "--layer", "shared", "--append", "--database", "HILLS."});
    ASSERT_EQ(hills.status, 0) << hills.err;
    pg_client reader(server.connection());
    // Area numbers begin at 1 in each database, so areas 1 and 2 occur twice; only the `database`
    // field tells them apart. Ordering by fid shows that HILLS was added after VALLEY.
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
    // Two rows for HILLS mean that the old ones went before the new ones came; VALLEY's five were
    // not touched.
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
    // HILLS comes back under the name VALLEY, so its geometry is in VALLEY.GEO and is held against
    // HILLS.GEO. Its rows were replaced above, and their order must have survived that too.
    const std::string hills_back = import_into_fresh("shared", "database = 'HILLS'");
    EXPECT_EQ(bytes_of(hills_back + "/VALLEY.GEO"), bytes_of(folder + "/HILLS.GEO"));

    // A filter the server cannot read is refused with its reason, and one
    // that picks nothing makes no database.
    const std::string fresh = root + "/none";
    std::filesystem::create_directory(fresh);
    // The field name is misspelt on purpose, so that the server itself has to reject the filter.
    const command_result typo =
        run("import", {target(), "--layer", "shared", "--where", "databse = 'HILLS'", "--database", "X."}, fresh);
    EXPECT_EQ(typo.status, 1);
    EXPECT_NE(typo.err.find("column \"databse\" does not exist"), std::string::npos) << typo.err;
    const command_result nothing =
        run("import", {target(), "--layer", "shared", "--where", "database = 'NONE'", "--database", "X."}, fresh);
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.err, "kestran import: the layer 'shared' holds no polygons that the filter picks\n");
    // One folder serves both refusals, so this covers the two of them.
    EXPECT_TRUE(std::filesystem::is_empty(fresh));
}

// Counts the rows of `table` from another connection until `done`, and a
// few times more.
std::multiset<long long> counts_while(pg_client& reader, const std::string& table, const std::atomic<bool>& done) {
    std::multiset<long long> counts;
    // The count comes before the look at `done`, so the first count that is tallied may have
    // started before the export ended. The 19 after it surely start later and see the final state.
    // Even when the export is over at once, 20 counts are taken.
    for (int after = 0; after < 20;) {
        counts.insert(reader.number("SELECT count(*) FROM " + table));
        if (done) ++after;
    }
    return counts;
}

TEST_F(postgis, a_reader_sees_the_old_rows_or_the_new_never_a_part) {
    // A thousand areas make the replacement long enough for the reader to get many counts in while
    // it runs.
    make_database("BIG", 1000);
    ASSERT_EQ(run("export", {target(), "--layer", "busy"}).status, 0);
    ASSERT_EQ(run("export", {target(), "--layer", "busy_shared", "--append"}).status, 0);
    ASSERT_EQ(run("export", {target(), "--layer", "busy_shared", "--append", "--database", "BIG."}).status, 0);
    struct replacement {
        // The table's name is read back as args[1], so "--layer" and its value have to stay in
        // front.
        std::vector<std::string> args;
        std::set<long long> seen;
    };
    // `busy` goes from the demo's 5 rows to BIG's 1000, and either count is right. `busy_shared`
    // holds 5 + 1000 = 1005 and has BIG's rows replaced by as many, so it must show 1005
    // throughout; 5 would be a glimpse between the delete and the insert.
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
        // `result` is written before `done` is set and read only after the join, so the two
        // threads never use it at once.
        std::thread writer([&] {
            std::vector<std::string> args = {target(), "--database", "BIG."};
            args.insert(args.end(), r.args.begin(), r.args.end());
            result = run("export", args);
            done = true;
        });
        const std::multiset<long long> counts = counts_while(reader, table, done);
        // The join has to come before the ASSERT: returning from the test with the thread still
        // joinable would end the whole program.
        writer.join();
        ASSERT_EQ(result.status, 0) << result.err;
        std::set<long long> others;
        for (const long long count : counts)
            if (!r.seen.contains(count)) others.insert(count);
        EXPECT_EQ(others, std::set<long long>{}) << "-1 is an error, such as a table that is not there";
        // The greatest allowed count is also the final one, 1000 for `busy` and 1005 for
        // `busy_shared`, so a replacement that never happened is caught too.
        EXPECT_EQ(reader.number("SELECT count(*) FROM " + table), *r.seen.rbegin());
    }
}

TEST_F(postgis, the_server_stopped_in_the_middle_of_an_export_leaves_the_old_table_whole) {
    make_database("BIG", 1000);
    ASSERT_EQ(run("export", {target(), "--layer", "districts"}).status, 0);
    // Another user reads the table in a transaction of their own, so the
    // export's replacement waits for them until the server stops.
    pg_client other(server.connection());
    // Without BEGIN the read lock would go as soon as the count is done. In a transaction it is
    // held until the end, and replacing the table needs a lock that conflicts with it.
    ASSERT_EQ(other.value("BEGIN"), "");
    ASSERT_EQ(other.number("SELECT count(*) FROM districts"), 5);
    command_result result;
    std::thread writer([&] {
        result = run("export", {target(), "--layer", "districts", "--overwrite", "--database", "BIG."});
    });
    pg_client watcher(server.connection());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A session waiting for a lock shows that the export has reached the replacement and is
    // blocked by `other`. The deadline keeps a wait that never comes from hanging the test; after
    // 60 seconds it goes on and stops the server anyway.
    while (watcher.number("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'") < 1 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // EXPECT lets the test go on to the join even when the stop fails; an ASSERT would return with
    // the writer still running.
    EXPECT_TRUE(server.stop());
    writer.join();
    EXPECT_EQ(result.status, 1);
    // What failed, that the server went away, and that the table is whole.
    EXPECT_TRUE(result.err.starts_with("kestran export: cannot ")) << result.err;
    EXPECT_NE(result.err.find("connection"), std::string::npos) << result.err;
    EXPECT_TRUE(result.err.ends_with("; the table 'districts' is as it was\n")) << result.err;
    // The reason comes from the server's or the library's own text, which can span lines; the
    // message must still end up as one.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;

    ASSERT_TRUE(server.start());
    // A new connection is needed, since the earlier ones ended with the server.
    pg_client reader(server.connection());
    // Five rows are the demo's; 1000 would mean that BIG had gone in after all.
    EXPECT_EQ(reader.number("SELECT count(*) FROM districts"), 5);
    const std::string fresh = import_into_fresh("districts");
    EXPECT_EQ(bytes_of(fresh + "/VALLEY.GEO"), bytes_of(folder + "/VALLEY.GEO"));
}

TEST_F(postgis, a_refused_connection_says_why_in_one_line_and_never_shows_the_password) {
    const std::string secret = "Wr0ng-s3cret";
    const std::string host = server.folder;
    struct refusal {
        std::string target;
        std::string reason;
    };
    // The wrong password is placed where it could leak in different ways: as a plain value, in
    // quotes with a space, inside a URI, and as a bare word that makes the string unreadable. The
    // two databases that cannot be used carry no password and test the reason alone.
    const refusal refusals[] = {
        {"PG:" + server.connection() + " password=" + secret, "password authentication failed for user \"kestran\""},
        {"PG:" + server.connection() + " password='" + secret + " x'", "password authentication failed"},
        {"PG:postgresql://kestran:" + secret + "@/maps?host=" + host, "password authentication failed"},
        {"PG:" + server.connection("nowhere"), "database \"nowhere\" does not exist"},
        {"PG:" + server.connection("plain"), "has no PostGIS extension"},
        {"PG:dbname=maps " + secret + " user=kestran", "is not one libpq reads"},
    };
    // Taken before the first refusal, so that the comparison after the loop covers every command
    // run in the demo's folder.
    const auto before = snapshot(folder);
    const std::string fresh = root + "/fresh";
    std::filesystem::create_directory(fresh);
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.target);
        for (const char* command : {"export", "import"}) {
            SCOPED_TRACE(command);
            // Export needs the demo's folder to have something to send, while import gets an empty
            // one. std::string makes the comparison one of text; two char pointers would compare
            // addresses.
            const command_result result = run(command, {r.target, "--layer", "districts", "--database", "VALLEY."},
                                              command == std::string("export") ? folder : fresh);
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find(r.reason), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find(secret), std::string::npos) << result.err;
            EXPECT_EQ(result.out.find(secret), std::string::npos) << result.out;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_TRUE(std::filesystem::is_empty(fresh));
    pg_client reader(server.connection());
    // No refused export may have made the table. It also means that the export below starts
    // without one and needs no --overwrite.
    EXPECT_EQ(reader.value("SELECT to_regclass('districts')"), "");

    // The right password in the connection string is not shown either: not
    // by export, nor by the report of an import or a filter it refuses.
    const std::string with_password = "PG:" + server.connection() + " password=" + server.password;
    const command_result e = run("export", {with_password, "--layer", "districts"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out.find(server.password), std::string::npos) << e.out;
    struct shown_import {
        std::vector<std::string> args;
        std::string said;  // in what the import writes
    };
    // The two imports reach different messages: a report written to standard output, which names
    // its source, and a filter error that carries the server's words. Both read the table exported
    // just above.
    const shown_import imports[] = {
        {{with_password, "--layer", "districts", "--database", "REPORTED.", "--report", "-"},
         "import of layer districts from PG:user=kestran dbname=maps host=" + host + " into REPORTED.: 5 features"},
        {{with_password, "--layer", "districts", "--database", "FILTERED.", "--where", "nowhere = 1"},
         "column \"nowhere\" does not exist"},
    };
    for (const shown_import& i : imports) {
        const command_result r = run("import", i.args, fresh);
        // The report goes to one stream and the refusal to the other, so the text is looked for in
        // both joined together.
        EXPECT_NE((r.out + r.err).find(i.said), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.out.find(server.password), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(server.password), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace kestran::testing

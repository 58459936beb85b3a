// Import of outlines that need work: parts, holes, too many nodes, features
// without a polygon, names that need cutting.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <regex>
#include <set>

#include "gis/database.h"
#include "gis_fixture.h"
#include "support/durable_journal.h"
#include "support/faulty_disk.h"
#include "support/record_bytes.h"

namespace kestran::testing {
namespace {

class import_outlines : public gis_test {
protected:
    // A circle of `nodes` nodes as a GeoJSON ring.
    static std::string circle(double cx, double cy, double r, int nodes) {
        std::string ring = "[";
        for (int i = 0; i <= nodes; ++i) {
            const double a = 2 * M_PI * (i % nodes) / nodes;
            ring += (i ? "," : "") + std::string("[") + std::to_string(cx + r * std::cos(a)) + "," +
                    std::to_string(cy + r * std::sin(a)) + "]";
        }
        return ring + "]";
    }

    void SetUp() override {
        put_file(root + "/shapes.geojson",
                 "{\"type\":\"FeatureCollection\",\"features\":["
                 // two parts, the larger with a hole
                 "{\"type\":\"Feature\",\"properties\":{\"id\":1,\"label\":\"ISLANDS\"},\"geometry\":{\"type\":"
                 "\"MultiPolygon\",\"coordinates\":[[[[0,0],[1,0],[1,1],[0,1],[0,0]]],"
                 "[[[10,10],[20,10],[20,20],[10,20],[10,10]],[[12,12],[14,12],[14,14],[12,14],[12,12]]]]}},"
                 // a round outline of 200 nodes and a name longer than a record holds
                 "{\"type\":\"Feature\",\"properties\":{\"id\":2,\"label\":\"A ROUND AREA WITH A VERY LONG NAME\"},"
                 "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[" +
                     circle(50, 50, 10, 200) +
                     "]}},"
                     // no geometry at all
                     "{\"type\":\"Feature\",\"properties\":{\"id\":3,\"label\":\"NOWHERE\"},\"geometry\":null}"
                     "]}");
    }
};

// The hole of the larger square comes in as a keyhole: out from the square's
// corner nearest the hole along a bridge of zero width, round the hole the
// other way and back.
TEST_F(import_outlines, a_hole_is_kept_as_a_keyhole_from_the_nearest_node) {
    const command_result r = run("import", {root + "/shapes.geojson", "--database", "SHAPES."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(": 1 simplified, 1 parts dropped, 0 holes dropped, 1 features skipped;"), std::string::npos)
        << r.out;
    const gis::database_contents db = loaded(folder, "SHAPES.");
    ASSERT_TRUE(db.polygons[0]);
    const std::vector<std::pair<int, int>> keyhole = {{10, 10}, {12, 12}, {12, 14}, {14, 14}, {14, 12},
                                                      {12, 12}, {10, 10}, {20, 10}, {20, 20}, {10, 20}};
    ASSERT_EQ(db.polygons[0]->node_count, decimal(static_cast<int>(keyhole.size())));
    for (std::size_t n = 0; n < keyhole.size(); ++n) {
        EXPECT_EQ(db.polygons[0]->stored_x[n + 1], decimal(keyhole[n].first)) << n;
        EXPECT_EQ(db.polygons[0]->stored_y[n + 1], decimal(keyhole[n].second)) << n;
    }
    EXPECT_EQ(run("check", {"--database", "SHAPES."}).out, "SHAPES.: sound (2 areas, 2 polygons)\n");
}

TEST_F(import_outlines, the_largest_part_the_exterior_ring_and_the_node_limit) {
    const command_result r = run("import", {root + "/shapes.geojson", "--database", "SHAPES.", "--holes", "fill"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "imported 2 areas into SHAPES. from layer shapes: 1 simplified, 1 parts dropped, 1 holes dropped, "
              "1 features skipped; 1 name cut to fit the status record; CRS EPSG:4326 kept in SHAPES.PRJ\n");
    const gis::database_contents db = loaded(folder, "SHAPES.");
    ASSERT_EQ(db.areas.size(), 2U);
    // The first text field names the areas, cut to the 25 characters of a record.
    EXPECT_EQ(db.areas[0].area_name, "ISLANDS");
    EXPECT_EQ(db.areas[1].area_name, "A ROUND AREA WITH A VERY");  // no blank left at the cut
    EXPECT_EQ(db.title.area_name, "shapes");
    // The larger square, its hole gone, without the closing node.
    ASSERT_TRUE(db.polygons[0]);
    EXPECT_EQ(db.polygons[0]->node_count, decimal(4));
    EXPECT_EQ(db.polygons[0]->stored_x[1], decimal(10));
    EXPECT_EQ(db.polygons[0]->stored_y[3], decimal(20));
    EXPECT_EQ(db.areas[0].area_min_x, decimal(10));
    EXPECT_EQ(db.areas[0].area_max_y, decimal(20));
    ASSERT_TRUE(db.polygons[1]);
    EXPECT_LE(db.polygons[1]->node_count, decimal(72));
    EXPECT_GE(db.polygons[1]->node_count, decimal(60));  // the smallest tolerance that fits keeps most nodes
    EXPECT_EQ(run("check", {"--database", "SHAPES."}).status, 0);
}

TEST_F(import_outlines, split_parts_a_lower_node_limit_and_a_chosen_name_field) {
    const command_result r = run("import", {root + "/shapes.geojson", "--database", "SHAPES.", "--parts", "split",
                                            "--max-nodes", "10", "--name-field", "id"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "imported 3 areas into SHAPES. from layer shapes: 1 simplified, 0 parts dropped, 1 holes dropped, "
              "1 features skipped; CRS EPSG:4326 kept in SHAPES.PRJ\n");
    const gis::database_contents db = loaded(folder, "SHAPES.");
    ASSERT_EQ(db.areas.size(), 3U);
    EXPECT_EQ(db.areas[0].area_name, "1");
    EXPECT_EQ(db.areas[1].area_name, "1");
    EXPECT_EQ(db.areas[2].area_name, "2");
    EXPECT_EQ(db.polygons[0]->node_count, decimal(4));
    EXPECT_EQ(db.polygons[0]->stored_x[2], decimal(1));
    EXPECT_LE(db.polygons[2]->node_count, decimal(10));
    EXPECT_GE(db.polygons[2]->node_count, decimal(3));
}

TEST_F(import_outlines, reprojection_comes_first) {
    put_file(root + "/lonlat.geojson",
             "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\",\"properties\":{\"name\":"
             "\"urn:ogc:def:crs:OGC:1.3:CRS84\"}},\"features\":[{\"type\":\"Feature\",\"properties\":{\"n\":\"EQ\"},"
             "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1,0],[1,1],[0,0]]]}}]}");
    const command_result r = run("import", {root + "/lonlat.geojson", "--database", "MERC.", "--crs", "EPSG:3857"});
    ASSERT_EQ(r.status, 0) << r.err;
    const gis::database_contents db = loaded(folder, "MERC.");
    ASSERT_TRUE(db.polygons[0]);
    // One degree of longitude on the equator: 111319.49 metres.
    EXPECT_EQ(db.polygons[0]->stored_x[2].to_integer(), 111319);
    EXPECT_EQ(db.polygons[0]->stored_y[1], decimal(0));
}

// The edges of what an import takes: --max-nodes 72, a ring of exactly 72
// distinct nodes (kept as it is, every node unchanged and in order), a layer
// of exactly 1000 polygons, and coordinates that fit a node record only as
// whole numbers.
TEST_F(import_outlines, the_edges_of_its_limits_are_taken) {
    std::string ring = "[";
    std::vector<std::pair<long, long>> nodes;
    for (int i = 0; i <= 72; ++i) {
        const double a = 2 * M_PI * (i % 72) / 72;
        nodes.emplace_back(std::lround(1000 + 100 * std::cos(a)), std::lround(1000 + 100 * std::sin(a)));
        ring += (i ? ",[" : "[") + std::to_string(nodes.back().first) + "," + std::to_string(nodes.back().second) + "]";
    }
    put_file(root + "/ring.geojson",
             "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
             "\"properties\":{\"name\":\"RING\"},\"geometry\":{\"type\":\"Polygon\","
             "\"coordinates\":[" +
                 ring + "]]}}]}");
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--max-nodes", "72"}}) {
        SCOPED_TRACE(extra.empty() ? "the default limit" : "--max-nodes 72");
        std::vector<std::string> args = {root + "/ring.geojson", "--database", "RING.", "--replace"};
        args.insert(args.end(), extra.begin(), extra.end());
        const command_result r = run("import", args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("imported 1 area into RING. from layer ring: 0 simplified")) << r.out;
        const gis::database_contents db = loaded(folder, "RING.");
        ASSERT_EQ(db.polygons.size(), 1U);
        ASSERT_TRUE(db.polygons[0]);
        ASSERT_EQ(db.polygons[0]->node_count, decimal(72));
        for (std::size_t i = 0; i < 72; ++i) {
            EXPECT_EQ(db.polygons[0]->stored_x[i + 1], decimal(static_cast<int>(nodes[i].first))) << i;
            EXPECT_EQ(db.polygons[0]->stored_y[i + 1], decimal(static_cast<int>(nodes[i].second))) << i;
        }
    }

    std::string features;
    for (int i = 0; i < 1000; ++i) {
        const std::string x0 = std::to_string(i % 40 * 10);
        const std::string x1 = std::to_string(i % 40 * 10 + 5);
        const std::string y0 = std::to_string(i / 40 * 10);
        const std::string y1 = std::to_string(i / 40 * 10 + 5);
        features += (i ? "," : "") + std::string("{\"type\":\"Feature\",\"properties\":{},\"geometry\":") +
                    "{\"type\":\"Polygon\",\"coordinates\":[[[" + x0 + "," + y0 + "],[" + x1 + "," + y0 + "],[" + x1 +
                    "," + y1 + "],[" + x0 + "," + y1 + "],[" + x0 + "," + y0 + "]]]}}";
    }
    put_file(root + "/thousand.geojson", "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}");
    const command_result thousand = run("import", {root + "/thousand.geojson", "--database", "MANY."});
    ASSERT_EQ(thousand.status, 0) << thousand.err;
    EXPECT_TRUE(thousand.out.starts_with("imported 1000 areas into MANY.")) << thousand.out;
    EXPECT_EQ(run("check", {"--database", "MANY."}).status, 0);

    // "123456789.3,12345678.8" would take 22 characters, "123456789,12345679" takes 18.
    put_file(root + "/wide.geojson",
             "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},\"geometry\":"
             "{\"type\":\"Polygon\",\"coordinates\":[[[123456789.25,12345678.75],[123457789.25,12345678.75],"
             "[123457789.25,12346678.75],[123456789.25,12345678.75]]]}}]}");
    const command_result wide = run("import", {root + "/wide.geojson", "--database", "WIDE."});
    ASSERT_EQ(wide.status, 0) << wide.err;
    EXPECT_NE(wide.out.find("; coordinates rounded to 0 decimals"), std::string::npos) << wide.out;
    const gis::database_contents db = loaded(folder, "WIDE.");
    ASSERT_TRUE(db.polygons[0]);
    EXPECT_EQ(db.polygons[0]->stored_x[1], decimal(123456789));
    EXPECT_EQ(db.polygons[0]->stored_y[1], decimal(12345679));
}

// Every disk call of an import failed in turn, beside a settings file and in
// a folder where the import makes one: each failure is told and leaves the
// folder as it was; an import that gets through is whole.
TEST_F(import_outlines, a_failure_part_way_leaves_no_half_database) {
    const std::string bare = root + "/bare";
    std::filesystem::create_directory(bare);
    for (const std::string& where : {folder, bare}) {
        SCOPED_TRACE(where);
        const auto before = snapshot(where);
        int failures = 0;
        for (int n = 1; n < 5000; ++n) {
            posix_disk real;
            faulty_disk storage(real);
            storage.fail_any_at(n, faulty_disk::fault::disk_full);
            const command_result r =
                run_on(storage, "import", {root + "/shapes.geojson", "--database", "NEW.", "--variables", "id"}, where);
            if (!storage.tripped()) {
                EXPECT_EQ(r.status, 0) << r.err;
                break;
            }
            SCOPED_TRACE("disk call " + std::to_string(n) + ": " + r.err);
            if (r.status == 0) {
                EXPECT_EQ(run("check", {"--database", "NEW."}, where).status, 0);
            } else {
                ++failures;
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(r.err.starts_with("kestran import: ")) << r.err;
                EXPECT_EQ(snapshot(where), before);
            }
            for (const char* file : {"NEW.DBD", "NEW.REC", "NEW.GEO", "NEW.PRJ", "NEW.INF", "QUORIL", "ASSIGN.SYS"}) {
                const bool made_with_settings = std::string(file) == "QUORIL" || std::string(file) == "ASSIGN.SYS";
                if (where == bare || !made_with_settings) std::filesystem::remove(where + "/" + file);
            }
            ASSERT_EQ(snapshot(where), before);
        }
        EXPECT_GT(failures, 10);
    }
}

// Each new file reaches its name durably, in one write and one flush: its
// data flushed before the rename, its folder after, so that a crash leaves
// the old file or the whole new one.
// A rename refused for any one of the new files over an existing database,
// or the flush of the folder after the last, puts back what had moved: the
// old database stays whole.
TEST_F(import_outlines, the_new_files_move_in_durably_or_not_at_all) {
    const std::string bare = root + "/bare";
    std::filesystem::create_directory(bare);
    posix_disk real;
    faulty_disk journalled(real);
    std::vector<std::string> journal;
    journalled.journal = &journal;
    ASSERT_EQ(run_on(journalled, "import", {root + "/shapes.geojson", "--database", "NEW."}, bare).status, 0);
    for (const char* file : {"NEW.REC", "NEW.GEO", "NEW.DBD", "ASSIGN.SYS", "QUORIL"})
        EXPECT_TRUE(moved_durably(journal, bare + "/" + file)) << file;
    // The files are made whole before any reaches the disk: each is then
    // made and written in one transfer in the private folder, then each
    // flushed once, the flushes after all the writes so that they wait together,
    // and the renames that give them their names are followed by one flush
    // of the folder, before the import says it is done. Nothing is read
    // back, listed or opened again on the way. (The private folder is named
    // NEW here, and a run of writes to one file counts as one.)
    std::vector<std::string> seen;
    const std::regex private_folder(R"(/\.kestran-import-[A-Za-z0-9]{6})");
    for (const std::string& entry : journal) {
        std::string named = std::regex_replace(entry, private_folder, "/NEW");
        if (seen.empty() || seen.back() != named || !named.starts_with("write ")) seen.push_back(std::move(named));
    }
    const std::vector<std::string> files = {"NEW.REC", "NEW.GEO", "NEW.PRJ", "NEW.DBD", "ASSIGN.SYS", "QUORIL"};
    std::vector<std::string> expected;
    for (const std::string& file : files)
        for (const char* kind : {"create ", "write "}) expected.push_back(kind + bare + "/NEW/" + file);
    for (const std::string& file : files) expected.push_back("sync " + bare + "/NEW/" + file);
    for (const std::string& file : files)
        expected.push_back("rename_new " + bare + "/NEW/" + file + " " + bare + "/" + file);
    expected.push_back("sync_folder " + bare);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(journalled.transfers(faulty_disk::call::write_block), static_cast<int>(files.size()));
    EXPECT_EQ(journalled.calls(faulty_disk::call::close), static_cast<int>(files.size()));
    EXPECT_EQ(journalled.calls(faulty_disk::call::read_block), 0);
    EXPECT_EQ(journalled.calls(faulty_disk::call::size_of), 0);
    // The one listing looks for a settings file in any letter case, before the layer is read.
    EXPECT_EQ(journalled.calls(faulty_disk::call::list), 1);
    // The definition, which makes the folder hold a database, takes its name
    // after the status and geometry files, and the settings file after it: a
    // crash between two moves never leaves a definition without its files.
    const auto renamed_at = [&](const std::string& file) {
        const std::string to = " " + bare + "/" + file;
        for (std::size_t i = 0; i < journal.size(); ++i)
            if (journal[i].starts_with("rename") && journal[i].ends_with(to)) return i;
        return journal.size();
    };
    EXPECT_LT(renamed_at("NEW.REC"), renamed_at("NEW.DBD"));
    EXPECT_LT(renamed_at("NEW.GEO"), renamed_at("NEW.DBD"));
    EXPECT_LT(renamed_at("NEW.DBD"), renamed_at("QUORIL"));

    const auto before = snapshot(folder);
    struct refusal {
        faulty_disk::call kind;
        int nth;
    };
    const std::vector<refusal> refusals = {
        {faulty_disk::call::rename, 1}, {faulty_disk::call::rename, 2},      {faulty_disk::call::rename, 3},
        {faulty_disk::call::rename, 4}, {faulty_disk::call::sync_folder, 1},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(faulty_disk::name_of(r.kind) + " call " + std::to_string(r.nth));
        faulty_disk storage(real);
        storage.fail_at(r.kind, r.nth, faulty_disk::fault::io_error);
        const command_result result = run_on(storage, "import", {root + "/shapes.geojson", "--replace"});
        EXPECT_TRUE(storage.tripped());
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err.ends_with("; the old database is left as it was\n")) << result.err;
        EXPECT_EQ(snapshot(folder), before);
    }
    // Each old file is kept aside under a second name before the new one
    // takes its name: that refused for each in turn puts back what had
    // moved as well.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE("link call " + std::to_string(nth));
        faulty_disk storage(real);
        storage.fail_at(faulty_disk::call::link, nth, faulty_disk::fault::io_error);
        const command_result result = run_on(storage, "import", {root + "/shapes.geojson", "--replace"});
        if (!storage.tripped()) {
            EXPECT_EQ(nth, 4);  // the status, geometry and definition files were there
            break;
        }

        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err.ends_with(" aside while the new files move in\n")) << result.err;
        EXPECT_EQ(snapshot(folder), before);
    }
}

// NAME.PRJ is made, written and closed on the command's disk like the other
// new files: each of those calls refused in turn, over an existing database,
// is told (the CRS file's own refusal naming it) and leaves the old database
// whole.
TEST_F(import_outlines, a_refused_crs_file_leaves_the_old_database_whole) {
    const auto before = snapshot(folder);
    posix_disk real;
    const std::string crs_refused = "kestran import: cannot write the new database's VALLEY.PRJ: ";
    struct refusal {
        faulty_disk::call kind;
        faulty_disk::fault how;
    };
    for (const refusal& r : {refusal{faulty_disk::call::create, faulty_disk::fault::no_room},
                             refusal{faulty_disk::call::write_block, faulty_disk::fault::disk_full},
                             refusal{faulty_disk::call::close, faulty_disk::fault::io_error}}) {
        std::vector<std::string> told;
        for (int nth = 1; nth < 1000; ++nth) {
            SCOPED_TRACE(faulty_disk::name_of(r.kind) + " call " + std::to_string(nth));
            faulty_disk storage(real);
            storage.fail_at(r.kind, nth, r.how);
            const command_result result = run_on(storage, "import", {root + "/shapes.geojson", "--replace"});
            if (!storage.tripped()) {
                ASSERT_EQ(result.status, 0) << result.err;
                break;
            }
            EXPECT_EQ(result.status, 1);
            if (result.err.starts_with(crs_refused)) told.push_back(result.err.substr(crs_refused.size()));
            EXPECT_EQ(snapshot(folder), before);
        }
        disk_status as_status = disk_status::io_error;
        if (r.how == faulty_disk::fault::no_room) as_status = disk_status::no_room;
        if (r.how == faulty_disk::fault::disk_full) as_status = disk_status::disk_full;
        EXPECT_FALSE(told.empty()) << faulty_disk::name_of(r.kind);
        for (const std::string& why : told) EXPECT_EQ(why, std::string(words_of(as_status)) + "\n");
        // The import that got through left the new database in place; the
        // next refusal is tried over the old one again.
        for (const auto& [name, bytes] : before) put_file(folder + "/" + name, bytes);
        for (const auto& [name, bytes] : snapshot(folder))
            if (before.count(name) == 0) std::filesystem::remove(folder + "/" + name);
        ASSERT_EQ(snapshot(folder), before);
    }
}

// An old file of the database that the new one has none of (a variable
// file, where the import takes no variables) goes once the new files are in
// place; a disk refusing that removal is told, and the file stays.
TEST_F(import_outlines, an_old_file_the_disk_will_not_remove_is_told) {
    const std::string variables = testing::one_block("0\r\n");
    put_file(folder + "/VALLEY.INF", variables);
    posix_disk real;
    faulty_disk storage(real);
    storage.fail_at(faulty_disk::call::remove, 1, faulty_disk::fault::io_error);
    const command_result result = run_on(storage, "import", {root + "/shapes.geojson", "--replace"});
    EXPECT_TRUE(storage.tripped());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.err,
        "kestran import: cannot remove the old VALLEY.INF: refused by the disk (access rights or a device error)\n");
    EXPECT_EQ(snapshot(folder).at("VALLEY.INF"), variables);

    const command_result again = run("import", {root + "/shapes.geojson", "--replace"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(snapshot(folder).count("VALLEY.INF"), 0u);
}

// A disk that raises SIGTERM at the nth write (of a block, or of a record's
// bytes), as a kill arriving while the import writes its files.
class signalling_disk : public posix_disk {
public:
    explicit signalling_disk(int nth) : nth_(nth) {}
    disk_status write_block(int handle, std::uint64_t block, const block_bytes& bytes) override {
        if (++writes_ == nth_) ::raise(SIGTERM);
        return posix_disk::write_block(handle, block, bytes);
    }
    disk_status write_bytes(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (++writes_ == nth_) ::raise(SIGTERM);
        return posix_disk::write_bytes(handle, offset, bytes);
    }
    int writes() const { return writes_; }

private:
    int nth_;
    int writes_ = 0;
};

// A signal to end the command that comes while the new files are written,
// beside a settings file and where the import makes one, takes effect once
// the import has put its files in place: the database is whole and no
// temporary folder is left.
TEST_F(import_outlines, a_signal_while_writing_waits_for_the_files_to_be_in_place) {
    const std::string bare = root + "/bare";
    std::filesystem::create_directory(bare);
    for (const std::string& where : {folder, bare}) {
        signalling_disk counting(0);
        ASSERT_EQ(run_on(counting, "import", {root + "/shapes.geojson", "--database", "NEW."}, where).status, 0);
        const int writes = counting.writes();
        ASSERT_GT(writes, 2);
        for (const int nth : {1, writes / 2, writes}) {
            SCOPED_TRACE(where + ", write " + std::to_string(nth));
            if (where == bare) std::filesystem::remove(bare + "/QUORIL");  // made again each time
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                signalling_disk storage(nth);
                const command_result r =
                    run_on(storage, "import", {root + "/shapes.geojson", "--database", "NEW.", "--replace"}, where);
                ::_exit(r.status == 0 ? 0 : 1);  // reached only when no signal came
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended with status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), SIGTERM);
            for (const auto& entry : std::filesystem::directory_iterator(where))
                EXPECT_FALSE(entry.path().filename().string().starts_with(".kestran-")) << entry.path();
            EXPECT_TRUE(std::filesystem::exists(where + "/QUORIL"));
            EXPECT_EQ(run("check", {"--database", "NEW."}, where).status, 0);
        }
    }
}

// A database name with a letter of the code page beyond ASCII: its files bear
// the letter as the screen shows it, and the import puts them in place.
TEST_F(import_outlines, a_name_beyond_ascii) {
    const std::string name =
        "\x8f"
        "BO.";  // Å in the code page
    const command_result r = run("import", {root + "/shapes.geojson", "--database", name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(folder + "/\xC3\x85"
                                                 "BO.GEO"));
    // check shows the name as the screen does, as the files bear it.
    EXPECT_EQ(run("check", {"--database", name}).out,
              "\xC3\x85"
              "BO.: sound (2 areas, 2 polygons)\n");
}

TEST_F(import_outlines, a_long_import_shows_progress_where_errors_go_to_a_terminal) {
    std::string features;
    for (int i = 0; i < 60; ++i)
        features += (i ? "," : "") +
                    std::string("{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Polygon\",") +
                    "\"coordinates\":[[[" + std::to_string(i) + ",0],[" + std::to_string(i) + ".5,0],[" +
                    std::to_string(i) + ",1]]]}}";
    put_file(root + "/many.geojson", "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}");
    const command_result shown = run("import", {root + "/many.geojson", "--database", "MANY."}, "", true);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.err.find("\rreading feature 30 of 60"), std::string::npos);
    EXPECT_NE(shown.err.find("\rwriting area 60 of 60\r\033[K"), std::string::npos);  // the line cleared at the end
    const command_result quiet = run("import", {root + "/many.geojson", "--database", "MANY.", "--replace"});
    ASSERT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    // On a terminal, a layer done within the second shows none.
    progress_delay = std::chrono::seconds(1);
    const command_result quick = run("import", {root + "/many.geojson", "--database", "MANY.", "--replace"}, "", true);
    ASSERT_EQ(quick.status, 0);
    EXPECT_EQ(quick.err, "");
}

// The report has a line for every feature that lost anything (by the FID
// the layer gives it, here its id): the multipolygon its smaller part and
// the hole of its larger, the round area its nodes and the end of its name,
// the feature without geometry all.
TEST_F(import_outlines, the_report_tells_what_each_feature_lost) {
    const std::string report = root + "/losses.txt";
    const command_result r = run("import", {root + "/shapes.geojson", "--database", "SHAPES.", "--name-field", "label",
                                            "--report", report, "--holes", "fill"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes_of(report),
              "import of layer shapes from " + root +
                  "/shapes.geojson into SHAPES.: 3 features read, 3 lost something\n"
                  "feature 1 'ISLANDS': area 1; 1 part dropped (1.03 % of its area); 1 hole dropped (area 4); lost "
                  "1.03 % of its area\n"
                  "feature 2 'A ROUND AREA WITH A VERY LONG NAME': area 2; nodes 200 to 72; name cut to 'A ROUND "
                  "AREA WITH A VERY'; lost 0.135 % of its area\n"
                  "feature 3 'NOWHERE': skipped, it has no geometry\n");
    // Nothing is left beside it from the writing.
    for (const auto& entry : std::filesystem::directory_iterator(root))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".kestran")) << entry.path();
}

// Neighbours whose border nodes miss each other by a hair are snapped: the
// report names the outline whose nodes moved.
TEST_F(import_outlines, the_report_tells_nodes_snapped_to_a_neighbour) {
    put_file(root + "/pair.geojson",
             "{\"type\":\"FeatureCollection\",\"features\":["
             "{\"type\":\"Feature\",\"properties\":{\"n\":\"WEST\"},\"geometry\":{\"type\":\"Polygon\","
             "\"coordinates\":[[[0,0],[1,0],[1,1],[0,1],[0,0]]]}},"
             "{\"type\":\"Feature\",\"properties\":{\"n\":\"EAST\"},\"geometry\":{\"type\":\"Polygon\","
             "\"coordinates\":[[[1.0000001,0],[2,0],[2,1],[1.0000001,1],[1.0000001,0]]]}}]}");
    const command_result r = run("import", {root + "/pair.geojson", "--database", "PAIR.", "--report", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("import of layer pair from " + root +
                                  "/pair.geojson into PAIR.: 2 features read, 1 lost something\n"
                                  "feature 1 'EAST': area 2; 2 nodes snapped to neighbours\n"
                                  "imported 2 areas"))
        << r.out;
}

// A feature that loses more than a tenth of its area is named in the
// summary; "-" puts the report before it on standard output.
TEST_F(import_outlines, the_worst_losses_are_named_in_the_summary) {
    put_file(root + "/lakes.geojson",
             "{\"type\":\"FeatureCollection\",\"features\":["
             "{\"type\":\"Feature\",\"properties\":{\"n\":\"PENINSULAS\"},\"geometry\":{\"type\":\"MultiPolygon\","
             "\"coordinates\":[[[[0,0],[7,0],[7,1],[0,1],[0,0]]],[[[0,5],[3,5],[3,6],[0,6],[0,5]]]]}},"
             "{\"type\":\"Feature\",\"properties\":{\"n\":\"WHOLE\"},\"geometry\":{\"type\":\"Polygon\","
             "\"coordinates\":[[[10,0],[11,0],[11,1],[10,0]]]}}]}");
    const command_result r = run("import", {root + "/lakes.geojson", "--database", "LAKES.", "--report", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "import of layer lakes from " + root +
                         "/lakes.geojson into LAKES.: 2 features read, 1 lost something\n"
                         "feature 0 'PENINSULAS': area 1; 1 part dropped (30 % of its area); lost 30 % of its area\n"
                         "imported 2 areas into LAKES. from layer lakes: 0 simplified, 1 parts dropped, 0 holes "
                         "dropped, 0 features skipped; 1 feature lost more than 10 % of its area: PENINSULAS (30 %); "
                         "CRS EPSG:4326 kept in LAKES.PRJ\n");
}

// A name the layer gives is shown with its control characters written out,
// so that it can neither break a line of the report or the summary nor send
// the terminal a command (here a new line, the escape that clears the
// screen, its one-byte form C1, and the override that turns the rest of a
// line around).
TEST_F(import_outlines, a_name_with_control_characters_shows_them_written_out) {
    put_file(root + "/control.geojson",
             "{\"type\":\"FeatureCollection\",\"features\":["
             "{\"type\":\"Feature\",\"properties\":{\"n\":\"TWO\\nLINES\\u001b[2J\\u009b\\u202e\"},\"geometry\":{"
             "\"type\":\"MultiPolygon\",\"coordinates\":[[[[0,0],[7,0],[7,1],[0,1],[0,0]]],"
             "[[[0,5],[3,5],[3,6],[0,6],[0,5]]]]}}]}");
    const command_result r = run("import", {root + "/control.geojson", "--database", "CONTROL.", "--report", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "import of layer control from " + root +
                  "/control.geojson into CONTROL.: 1 feature read, 1 lost something\n"
                  "feature 0 'TWO\\x0ALINES\\x1B[2J\\x9B\\u{202E}': area 1; 1 part dropped (30 % of its area); name "
                  "folded to 'TWO LINES [2J'; lost 30 % of its area\n"
                  "imported 1 area into CONTROL. from layer control: 0 simplified, 1 parts dropped, 0 holes "
                  "dropped, 0 features skipped; 1 feature lost more than 10 % of its area: "
                  "TWO\\x0ALINES\\x1B[2J\\x9B\\u{202E} (30 %); 1 name folded to the code page's letters; CRS "
                  "EPSG:4326 kept in CONTROL.PRJ\n");
}

// The report and its picture are made, written and closed on the command's
// disk: each of those calls refused in turn is told, for the report's or the
// picture's own by its name, and leaves the folders as they were.
TEST_F(import_outlines, a_refused_report_file_is_told_and_leaves_nothing) {
    const std::string report = root + "/losses.txt";
    const std::string picture = root + "/losses.svg";
    const auto before = snapshot(root);
    const auto clear = [&] {
        for (const std::string& made : {report, picture}) std::filesystem::remove(made);
        for (const char* file : {"NEW.DBD", "NEW.REC", "NEW.GEO", "NEW.PRJ"})
            std::filesystem::remove(folder + "/" + file);
    };
    posix_disk real;
    for (const faulty_disk::call kind :
         {faulty_disk::call::create, faulty_disk::call::write_block, faulty_disk::call::close}) {
        std::set<std::string> told;
        for (int nth = 1; nth < 1000; ++nth) {
            SCOPED_TRACE(faulty_disk::name_of(kind) + " call " + std::to_string(nth));
            faulty_disk storage(real);
            storage.fail_at(kind, nth, faulty_disk::fault::io_error);
            const command_result r =
                run_on(storage, "import",
                       {root + "/shapes.geojson", "--database", "NEW.", "--report", report, "--report-svg", picture});
            const bool tripped = storage.tripped();
            if (!tripped) {
                EXPECT_EQ(r.status, 0) << r.err;
            }
            for (const std::string& file : {report, picture}) {
                if (r.err == "kestran import: cannot write the " + std::string(file == report ? "report" : "picture") +
                                 " '" + file + "': refused by the disk (access rights or a device error)\n")
                    told.insert(file);
            }
            // A refusal while the new files are written or moved in changes
            // nothing (a close whose failure loses nothing may pass unsaid).
            if (r.status != 0 && !r.err.starts_with("kestran import: the database is in place")) {
                EXPECT_TRUE(snapshot(root) == before) << r.err;
            }
            clear();
            ASSERT_TRUE(snapshot(root) == before);
            if (!tripped) break;
        }
        EXPECT_EQ(told, (std::set<std::string>{report, picture})) << faulty_disk::name_of(kind);
    }
}

// A report that cannot be written stops the import before anything is.
TEST_F(import_outlines, a_report_that_cannot_be_written_is_refused_first) {
    const auto before = snapshot(root);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {root + "/missing/losses.txt",
         "cannot write the report '" + root + "/missing/losses.txt': No such file or directory"},
        {folder, "cannot write the report '" + folder + "': it is a folder"},
        // A file of the database made, in any letter case, or of the workspace.
        {folder + "/NEW.GEO", "cannot write the report '" + folder +
                                  "/NEW.GEO': it is the workspace's NEW.GEO, which the import writes or "
                                  "needs"},
        {folder + "/../work/new.dbd", "cannot write the report '" + folder +
                                          "/../work/new.dbd': it is the workspace's NEW.DBD, which the import "
                                          "writes or needs"},
        {folder + "/QUORIL", "cannot write the report '" + folder +
                                 "/QUORIL': it is the workspace's QUORIL, which the import writes or "
                                 "needs"},
    };
    for (const auto& c : cases) {
        const command_result r = run("import", {root + "/shapes.geojson", "--database", "NEW.", "--report", c.path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kestran import: " + c.error + "\n");
        EXPECT_EQ(snapshot(root), before);
    }
}

}  // namespace
}  // namespace kestran::testing

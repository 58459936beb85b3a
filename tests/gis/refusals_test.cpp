// Imports that must not happen: each is refused with a clear error and leaves
// the folder exactly as it was.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gis_fixture.h"

namespace kestran::testing {
namespace {

// A GeoJSON feature collection of the given features.
std::string collection(const std::vector<std::string>& features) {
    std::string text = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (std::size_t i = 0; i < features.size(); ++i) text += (i ? "," : "") + features[i];
    return text + "]}";
}

// The ring runs from the lower left corner counterclockwise and repeats its first point, as
// GeoJSON asks: square(20, 0, 10, "TWO") gives (20,0), (30,0), (30,10), (20,10), (20,0). The name
// goes in unescaped, so it must hold no quote or backslash.
std::string square(double x, double y, double side, const std::string& name) {
    const auto n = [](double v) { return std::to_string(v); };
    return "{\"type\":\"Feature\",\"properties\":{\"name\":\"" + name +
           "\"},\"geometry\":{\"type\":\"Polygon\","
           "\"coordinates\":[[[" +
           n(x) + "," + n(y) + "],[" + n(x + side) + "," + n(y) + "],[" + n(x + side) + "," + n(y + side) + "],[" +
           n(x) + "," + n(y + side) + "],[" + n(x) + "," + n(y) + "]]]}}";
}

class refusals : public gis_test {};

// Prepares one faulty input per case under root, then runs the imports one after another against a
// single snapshot of the folder. That works because a refused import changes nothing, so no case
// can disturb the next.
TEST_F(refusals, each_leaves_the_folder_as_it_was) {
    put_file(root + "/points.geojson",
             collection(
                 {"{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}}"}));
    std::vector<std::string> many;
    // One more than the 1000 areas a database holds. Squares of side 5 at steps of 10 stay apart:
    // A0 spans 0 to 5, A1 spans 10 to 15.
    for (int i = 0; i < 1001; ++i) many.push_back(square(i * 10.0, 0, 5, "A" + std::to_string(i)));
    put_file(root + "/many.geojson", collection(many));
    // X and Y have eleven digits each before the point, 22 together, so even rounded to whole
    // numbers they pass the 19 characters a node has.
    put_file(root + "/wide.geojson", collection({square(12345678901.5, 12345678901.5, 1000, "WIDE")}));
    // A double holds 1e-300 without trouble; it is the conversion to number text that has to
    // refuse it.
    put_file(root + "/tiny.geojson",
             collection({"{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Polygon\","
                         "\"coordinates\":[[[1e-300,0],[1,0],[1,1],[1e-300,0]]]}}"}));
    put_file(root + "/garbage.gpkg", "this is not a GeoPackage");
    put_file(root + "/one.geojson", collection({square(0, 0, 10, "ONE")}));
    // Nothing ever writes to this FIFO, so an import that opened it for reading would block and
    // the test would hang instead of failing.
    ASSERT_EQ(::mkfifo((root + "/pipe.geojson").c_str(), 0600), 0);
    // A real export supplies a complete Shapefile, and then its table alone is swapped for a FIFO.
    // The .shp itself stays an ordinary file, so the import has to look at the files beside it as
    // well.
    ASSERT_EQ(run("export", {root + "/side.shp"}).status, 0);
    std::filesystem::remove(root + "/side.dbf");
    ASSERT_EQ(::mkfifo((root + "/side.dbf").c_str(), 0600), 0);

    struct refusal {
        std::string what;
        std::vector<std::string> args;
        // The whole of the error output, or "" where only its beginning is checked.
        std::string error;
    };
    // The first case names no database and so meets the existing VALLEY.; the others name NEW.,
    // which gets them past that check to the fault they are about.
    const std::vector<refusal> cases = {
        {"an existing database without --replace",
         {root + "/one.geojson"},
         "kestran import: the database VALLEY. exists already (VALLEY.DBD); add --replace to replace it\n"},
        {"a layer of points",
         {root + "/points.geojson", "--database", "NEW."},
         "kestran import: the layer 'points' holds points, not polygons\n"},
        {"more than 1000 features",
         {root + "/many.geojson", "--database", "NEW."},
         "kestran import: the layer 'many' makes more than 1000 areas, the most a database holds\n"},
        {"an extent too wide",
         {root + "/wide.geojson", "--database", "NEW."},
         "kestran import: the layer's coordinates are too wide for the geometry file: a node's X and Y must fit "
         "in 19 characters, even as whole numbers\n"},
        {"a coordinate nearer zero than number text goes",
         {root + "/tiny.geojson", "--database", "NEW."},
         "kestran import: feature 0 has a coordinate no number text can hold\n"},
        {"an unreadable file", {root + "/garbage.gpkg", "--database", "NEW."}, ""},
        {"a missing file",
         {root + "/none.gpkg", "--database", "NEW."},
         "kestran import: cannot read '" + root + "/none.gpkg': there is no such file\n"},
        {"a FIFO, which would keep the read waiting",
         {root + "/pipe.geojson", "--database", "NEW."},
         "kestran import: cannot read '" + root + "/pipe.geojson': it is a FIFO, not a file or folder\n"},
        {"a Shapefile whose table is a FIFO",
         {root + "/side.shp", "--database", "NEW."},
         "kestran import: cannot read '" + root + "/side.shp': '" + root +
             "/side.dbf' beside it is a FIFO, not a file\n"},
        {"a layer that is not there",
         {root + "/one.geojson", "--database", "NEW.", "--layer", "other"},
         "kestran import: '" + root + "/one.geojson' has no layer named 'other'\n"},
        {"a name field that is not there",
         {root + "/one.geojson", "--database", "NEW.", "--name-field", "nom"},
         "kestran import: the layer 'one' has no field named 'nom'\n"},
    };
    const auto before = snapshot(folder);
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.what);
        const command_result result = run("import", r.args);
        // Status 1 is a refused import; a wrong command line gives 2, as the next test checks.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        if (r.error.empty())
            EXPECT_TRUE(result.err.starts_with("kestran import: cannot read '" + root + "/garbage.gpkg': "))
                << result.err;
        else EXPECT_EQ(result.err, r.error);
        EXPECT_EQ(snapshot(folder), before);
    }
}

// A path, a name or a library's text quoted in a message is shown with its
// control characters written out, so that it cannot send the terminal a
// command (here a folder named to clear the screen, an option turning a line
// around) whichever command and message quote it.
TEST_F(refusals, outside_text_in_a_message_reaches_the_terminal_written_out) {
    const std::string folder_named = root + "/\x1b[2J";
    struct message {
        std::string what;
        std::string command;
        std::vector<std::string> args;
        std::string written_out;  // where the message quotes the outside text
    };
    const std::vector<message> cases = {
        {"export into a folder that is not there", "export", {folder_named + "/out.gpkg"}, root + "/\\x1B[2J"},
        {"import of a file that is not there",
         "import",
         {folder_named + "/none.gpkg", "--database", "NEW."},
         "kestran import: cannot read '" + root + "/\\x1B[2J/none.gpkg': there is no such file\n"},
        {"an option turning the line around",
         "check",
         {"--\xe2\x80\xae"
          "esabatad"},
         "\\u{202E}esabatad"},
    };
    for (const message& m : cases) {
        SCOPED_TRACE(m.what);
        const command_result r = run(m.command, m.args);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("\xe2\x80\xae"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(m.written_out), std::string::npos) << r.err;
    }
}

TEST_F(refusals, a_bad_command_line_is_told_with_the_usage) {
    // None of these files exists, and a missing file would give status 1. Status 2 therefore shows
    // that the command line is judged before a file is looked for.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.gpkg", "b.gpkg"},
        {"a.gpkg", "--max-nodes", "2"},
        {"a.gpkg", "--max-nodes", "3"},  // simplification keeps four nodes
        {"a.gpkg", "--max-nodes", "73"},
        {"a.gpkg", "--max-nodes", "9x"},
        {"a.gpkg", "--parts", "all"},
        {"a.gpkg", "--frobnicate"},
        {"a.gpkg", "--layer"},
    };
    const auto before = snapshot(folder);
    for (const auto& args : cases) {
        const command_result r = run("import", args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(r.err.starts_with("kestran import: ")) << r.err;
    }
    EXPECT_EQ(snapshot(folder), before);
}

TEST_F(refusals, replace_puts_the_new_database_in_place_of_the_old) {
    // The squares span X 0 to 10 and 20 to 30, both with Y 0 to 10, so the layer's extent is 0 to
    // 30 by 0 to 10, the rectangle expected in the definition below.
    put_file(root + "/one.geojson", collection({square(0, 0, 10, "ONE"), square(20, 0, 10, "TWO")}));
    put_file(folder + "/valley.inf", "old variables");
    const command_result r = run("import", {root + "/one.geojson", "--replace"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string definition = "2,2,0,30,0,10\r\n";
    // The definition is a 128-byte record filled up with 0x1A bytes: 15 bytes of text here and 113
    // of filling.
    definition.resize(128, '\x1a');
    EXPECT_EQ(bytes_of(folder + "/VALLEY.DBD"), definition);
    EXPECT_FALSE(std::filesystem::exists(folder + "/valley.inf"));  // its blocks no longer fit the areas
    EXPECT_EQ(run("check", {}).out, "VALLEY.: sound (2 areas, 2 polygons)\n");
}

// A layer read from the database's own folder under the database's name
// (valley.shp with its valley.prj beside VALLEY.): the import never takes the
// place of one of the layer's files, with or without --replace, nor writes a
// report over one, and says which file it would have been.
TEST_F(refusals, the_layers_own_files_are_never_replaced) {
    ASSERT_EQ(run("export", {folder + "/valley.shp"}).status, 0);
    put_file(folder + "/valley.prj",
             "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
             "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]");
    const auto before = snapshot(folder);
    const std::string layer = folder + "/valley.shp";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{layer, "--replace"},
         "kestran import: the database VALLEY. would replace valley.prj, a file of the layer it reads; give the "
         "database another name\n"},
        {{layer},
         "kestran import: the database VALLEY. would replace valley.prj, a file of the layer it reads; give the "
         "database another name\n"},
        {{layer, "--database", "NEW.", "--report", folder + "/valley.dbf"},
         "kestran import: cannot write the report '" + folder + "/valley.dbf': it is a file of the layer read\n"},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const command_result r = run("import", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, error);
        EXPECT_EQ(snapshot(folder), before);
    }
    // Under another name the same layer comes in beside it.
    const command_result r = run("import", {layer, "--database", "NEW."});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes_of(folder + "/valley.prj"), before.at("valley.prj"));
}

// Exports whose output does not come out whole fail and leave no file: a
// file-size limit that a GeoJSON or CSV writer meets without a word, or that
// leaves a Shapefile's side files without the file that opens them (in a
// child process, the limit taken as a full disk as the program takes it),
// and a FlatGeobuf that drops the areas without a polygon.
TEST_F(refusals, an_export_that_does_not_read_back_whole_fails_and_leaves_nothing) {
    // The outputs below go into the database's own folder, so a half-written file or a forgotten
    // temporary would show up in the comparison.
    const auto before = snapshot(folder);
    const struct {
        const char* out;
        rlim_t limit;
    } cut_short[] = {{"out.geojson", 1024}, {"out.csv", 256}, {"out.shp", 512}};
    for (const auto& [out, bytes] : cut_short) {
        SCOPED_TRACE(out);
        // A process cannot take back a lowered hard limit without privilege, and the limit would
        // hit the later tests too, so it is set in a child that ends right after the export.
        const pid_t child = ::fork();
        if (child == 0) {
            // Has to come before the limit: a write past it raises SIGXFSZ, which by default kills
            // the process, and the parent would then see no normal exit.
            take_file_size_limit_as_disk_full();
            const rlimit limit{bytes, bytes};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
            const command_result r = run("export", {folder + "/" + out});
            // A failed expectation in the child would not reach the parent's test result, so the
            // verdict travels as the exit status: 0 as expected, 1 otherwise, 3 when the limit
            // could not be set.
            const bool told = r.err.starts_with("kestran export: cannot ");
            ::_exit(r.status == 1 && r.out.empty() && told ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(snapshot(folder), before);
    }

    // With --all the sixth area goes out too, though it has no polygon; FlatGeobuf drops it, and
    // reading back finds 5 of 6.
    const command_result r = run("export", {folder + "/all.fgb", "--all"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "kestran export: cannot finish '" + folder + "/all.fgb': it reads back with 5 of the 6 areas written\n");
    EXPECT_EQ(snapshot(folder), before);
}

}  // namespace
}  // namespace kestran::testing

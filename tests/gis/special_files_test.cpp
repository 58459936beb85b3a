// No command waits on a file that never ends or never answers: a workspace
// or database file linked to /dev/zero or replaced by a FIFO is refused
// before it is read, and a FIFO that GDAL meets among a data set's files
// (a VRT's source, a Shapefile's table behind a VRT, the file inside a
// /vsizip/ or /vsigzip/ path) stops the import within a bound, named. Each
// command runs in a child process under a time bound.
#include <sys/stat.h>

#include "gis_fixture.h"
#include "support/bounded_run.h"

namespace kestran::testing {
namespace {

class special_files : public gis_test {
protected:
    // The command's status and error text in one, run in a child that is
    // ended when it takes longer than 30 seconds; "hung" when it did.
    std::string bounded(const std::string& command, const std::vector<std::string>& args) {
        const std::optional<std::string> said = within_seconds(30, [&] {
            const command_result r = run(command, args);
            return std::to_string(r.status) + " " + r.err;
        });
        return said.value_or("hung");
    }
    void replace_with_link(const std::string& name, const std::string& target) {
        std::filesystem::remove(folder + "/" + name);
        std::filesystem::create_symlink(target, folder + "/" + name);
    }
};

TEST_F(special_files, a_workspace_file_that_never_ends_or_waits_is_refused_before_it_is_read) {
    ASSERT_EQ(run("export", {root + "/layer.gpkg"}).status, 0);
    const std::string settings = bytes_of(folder + "/QUORIL");
    replace_with_link("QUORIL", "/dev/zero");
    const std::string no_settings =
        "1 kestran %s: the settings file QUORIL cannot be read: it is a device, not a file; name one with "
        "--database D:NAME.\n";
    for (const char* command : {"check", "export"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args;
        if (std::string(command) == "export") args = {root + "/out.gpkg"};
        std::array<char, 256> expected{};
        std::snprintf(expected.data(), expected.size(), no_settings.c_str(), command);
        EXPECT_EQ(bounded(command, args), expected.data());
    }
    std::filesystem::remove(folder + "/QUORIL");
    put_file(folder + "/QUORIL", settings);

    replace_with_link("VALLEY.REC", "/dev/zero");
    EXPECT_EQ(bounded("export", {root + "/out.gpkg"}),
              "1 kestran export: cannot read the database: VALLEY.REC: it is a device, not a file (OE)\n");
    EXPECT_EQ(bounded("check", {}), "1 ");
    std::filesystem::remove(folder + "/VALLEY.REC");
    ASSERT_EQ(::mkfifo((folder + "/VALLEY.REC").c_str(), 0600), 0);
    EXPECT_EQ(bounded("export", {root + "/out.gpkg"}),
              "1 kestran export: cannot read the database: VALLEY.REC: it is a FIFO, not a file (OE)\n");
    EXPECT_FALSE(std::filesystem::exists(root + "/out.gpkg"));
    EXPECT_TRUE(std::filesystem::is_fifo(folder + "/VALLEY.REC"));
}

TEST_F(special_files, a_fifo_that_gdal_meets_stops_the_import_named) {
    ASSERT_EQ(run("export", {root + "/v.shp"}).status, 0);
    const std::string pipe = root + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A Shapefile whose table became a FIFO after any look at it could be
    // taken: a VRT names the Shapefile, so the import looks only at the VRT.
    std::filesystem::remove(root + "/v.dbf");
    ASSERT_EQ(::mkfifo((root + "/v.dbf").c_str(), 0600), 0);
    const auto vrt = [&](const std::string& name, const std::string& source) {
        put_file(root + "/" + name, "<OGRVRTDataSource><OGRVRTLayer name=\"v\"><SrcDataSource>" + source +
                                        "</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>");
        return root + "/" + name;
    };
    const std::string stopped =
        "GDAL waited more than 2 seconds on '%s', a FIFO or a device, and was stopped; "
        "nothing was imported";
    const auto waited = [&](const std::string& file) {
        std::array<char, 512> text{};
        std::snprintf(text.data(), text.size(), stopped.c_str(), file.c_str());
        return std::string(text.data());
    };
    struct reading {
        std::string source;
        std::string why;
    };
    const std::vector<reading> cases = {
        {vrt("fifo.vrt", pipe), waited(pipe)},
        {vrt("table.vrt", root + "/v.shp"), waited(root + "/v.dbf")},
        {"/vsigzip/" + pipe, "'" + pipe + "' that it reads is a FIFO, not a file"},
        {"/vsizip/" + pipe + "/v.shp", "'" + pipe + "' that it reads is a FIFO, not a file"},
    };
    const auto before = snapshot(folder);
    for (const reading& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(bounded("import", {c.source, "--replace"}),
                  "1 kestran import: cannot read '" + c.source + "': " + c.why + "\n");
        EXPECT_EQ(snapshot(folder), before);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

}  // namespace
}  // namespace kestran::testing

// A scratch folder for the GIS commands: a copy of the demo workspace in it as
// the current folder of a record layer on the real disk, the commands run
// in-process with their output captured, and OGR to read what they wrote.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db/disk.h"
#include "db/record_file.h"
#include "gis/database.h"
#include "gis/gdal_support.h"
#include "gis/gis.h"
#include "support/debian_package.h"
#include "support/scratch_folder.h"

namespace kestran::testing {

struct command_result {
    int status = 0;
    std::string out;
    std::string err;
};

// The layers of Debian packages the tests read, fetched into the build tree.
inline std::string natural_earth(std::string& why_not) {
    return natural_earth_countries(std::string(KESTRAN_BINARY_DIR) + "/debian", why_not);
}
inline std::string north_carolina(std::string& why_not) {
    return north_carolina_counties(std::string(KESTRAN_BINARY_DIR) + "/debian", why_not);
}
inline std::string olinda(std::string& why_not) {
    return olinda_sectors(std::string(KESTRAN_BINARY_DIR) + "/debian", why_not);
}

inline std::string boston_tracts(std::string& why_not) {
    return spdata_layer(std::string(KESTRAN_BINARY_DIR) + "/debian", "boston_tracts.shp", why_not);
}
inline std::string ny8_tracts(std::string& why_not) {
    return spdata_layer(std::string(KESTRAN_BINARY_DIR) + "/debian", "NY8_utm18.shp", why_not);
}

class gis_test : public ::testing::Test {
protected:
    gis_test() : root(scratch.path.string()), folder(root + "/work") {
        std::filesystem::copy(std::string(KESTRAN_SOURCE_DIR) + "/demo", folder);
    }

    // Runs a GIS command ("export", "import", "check") in `where` (default:
    // the work folder), its error stream taken for a terminal with `progress`.
    command_result run(const std::string& command, std::vector<std::string> args, const std::string& where = "",
                       bool progress = false) {
        posix_disk disk;
        return run_on(disk, command, std::move(args), where, progress);
    }

    // The same on a disk of the test's choosing (a fault double).
    command_result run_on(disk& storage, const std::string& command, std::vector<std::string> args,
                          const std::string& where = "", bool progress = false) {
        drive_map drives;
        drives.current = where.empty() ? folder : where;
        record_files files(storage, drives);
        std::ostringstream out;
        std::ostringstream err;
        gis::context c{files, out, err, progress, progress_delay};
        command_result result;
        if (command == "export") result.status = gis::run_export(args, c);
        else if (command == "import") result.status = gis::run_import(args, c);
        else result.status = gis::run_check(args, c);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // The whole database `database` in the folder `where`, as read back by
    // the record layer; nothing, with `error` set, when it cannot be read.
    static std::optional<gis::database_contents> load(const std::string& where, const std::string& database,
                                                      std::string& error) {
        posix_disk disk;
        drive_map drives;
        drives.current = where;
        record_files files(disk, drives);
        settings names;
        names.database_name = database;
        return gis::load_database(files, names, error);
    }
    // The same for a database the test expects to read: a failure fails the
    // test, and the contents are then empty.
    static gis::database_contents loaded(const std::string& where, const std::string& database) {
        std::string error;
        std::optional<gis::database_contents> db = load(where, database, error);
        EXPECT_TRUE(db) << error;
        return db.value_or(gis::database_contents{});
    }

    static std::string bytes_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void put_file(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // Every file under a folder with its bytes, to show that nothing changed.
    static std::map<std::string, std::string> snapshot(const std::string& where) {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(where))
            files[entry.path().lexically_relative(where).string()] =
                entry.is_regular_file() ? bytes_of(entry.path().string()) : std::string("<folder>");
        return files;
    }

    scratch_folder scratch;
    // How long an import with `progress` works before its progress shows.
    std::chrono::milliseconds progress_delay{0};
    std::string root;
    std::string folder;
    gis::gdal_session gdal;
};

}  // namespace kestran::testing

// A scratch folder for the GIS commands: a copy of the demo workspace in it as
// the current folder of a record layer on the real disk, the commands run
// in-process with their output captured, and OGR to read what they wrote.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
#include "gis/gdal_support.h"
#include "gis/gis.h"
#include "support/scratch_folder.h"

namespace kestran::testing {

struct command_result {
    int status = 0;
    std::string out;
    std::string err;
};

// A file of a Debian package, fetched once into the build tree with apt-get
// download and dpkg-deb -x (not installed); "" with `why_not` set when that
// cannot be done here.
inline std::string debian_file(const std::string& package, const std::string& inside, std::string& why_not) {
    const std::string download_folder = std::string(KESTRAN_BINARY_DIR) + "/debian/" + package;
    const std::string path = download_folder + "/x/" + inside;
    std::filesystem::create_directories(download_folder);
    const int lock = ::open((download_folder + "/.lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    if (!std::filesystem::exists(path)) {
        const std::string command = "cd '" + download_folder + "' && rm -f " + package + "_*.deb && apt-get download " +
                                    package + " >download.log 2>&1 && dpkg-deb -x " + package +
                                    "_*.deb x >>download.log 2>&1";
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path))
            why_not = package +
                      " could not be fetched with apt-get download (no Debian mirror or apt lists here?); see " +
                      download_folder + "/download.log";
    }
    if (lock >= 0) ::close(lock);
    return why_not.empty() ? path : "";
}

// The Natural Earth low-resolution country outlines (public domain) as
// Debian's python3-geopandas ships them.
inline std::string natural_earth(std::string& why_not) {
    return debian_file("python3-geopandas",
                       "usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_lowres/naturalearth_lowres.shp",
                       why_not);
}

// The North Carolina counties of 1974 (public domain, from the US Census)
// as Debian's r-cran-sf ships them.
inline std::string north_carolina(std::string& why_not) {
    return debian_file("r-cran-sf", "usr/lib/R/site-library/sf/shape/nc.shp", why_not);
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

/*
 * Finds a file inside a Debian package, downloading and unpacking the package under the given
 * folder on first use. The named layers are thin calls of debian_file with a fixed package and
 * path. Failure comes back as an empty path with the reason in why_not.
 */
#include "support/debian_package.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace kestran {

std::string debian_file(const std::string& folder, const std::string& package, const std::string& inside,
                        std::string& why_not) {
    const std::string download_folder = folder + "/" + package;
    const std::string path = download_folder + "/x/" + inside;
    std::error_code ignored;
    std::filesystem::create_directories(download_folder, ignored);
    // One test at a time fetches; the others wait for it and find the file.
    const int lock = ::open((download_folder + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    // Held until the descriptor is closed below, so the check, the download and the unpacking
    // happen as one step between processes.
    if (lock >= 0) ::flock(lock, LOCK_EX);
    // The return value depends on why_not being empty, so a message left from an earlier call must
    // go first.
    why_not.clear();
    // Two layers can share a package: once nc.shp has been fetched, olinda1.shp is already
    // unpacked beside it.
    if (!std::filesystem::exists(path, ignored)) {
        // Old .deb files go first so that the wildcard given to dpkg-deb matches just the new one.
        const std::string command = "cd '" + download_folder + "' && rm -f " + package + "_*.deb && apt-get download " +
                                    package + " >download.log 2>&1 && dpkg-deb -x " + package +
                                    "_*.deb x >>download.log 2>&1";
        // The second check catches a package that unpacks well but lacks this file.
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path, ignored))
            why_not = package +
                      " could not be fetched with apt-get download (no Debian mirror or apt lists here?); see " +
                      download_folder + "/download.log";
    }
    if (lock >= 0) ::close(lock);
    return why_not.empty() ? path : "";
}

std::string natural_earth_countries(const std::string& folder, std::string& why_not) {
    return debian_file(folder, "python3-geopandas",
                       "usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_lowres/naturalearth_lowres.shp",
                       why_not);
}

std::string north_carolina_counties(const std::string& folder, std::string& why_not) {
    return debian_file(folder, "r-cran-sf", "usr/lib/R/site-library/sf/shape/nc.shp", why_not);
}

std::string olinda_sectors(const std::string& folder, std::string& why_not) {
    return debian_file(folder, "r-cran-sf", "usr/lib/R/site-library/sf/shape/olinda1.shp", why_not);
}

std::string new_york_boroughs(const std::string& folder, std::string& why_not) {
    const std::string zip = debian_file(folder, "python3-geopandas",
                                        "usr/lib/python3/dist-packages/geopandas/datasets/nybb_16a.zip", why_not);
    // The empty result is passed on as it is; with the prefix added, a failure would look like a
    // path.
    return zip.empty() ? "" : "/vsizip/" + zip + "/nybb.shp";
}

std::string spdata_layer(const std::string& folder, const std::string& file, std::string& why_not) {
    return debian_file(folder, "r-cran-spdata", "usr/lib/R/site-library/spData/shapes/" + file, why_not);
}

}  // namespace kestran

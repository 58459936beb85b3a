// kestran-gis: the GIS commands export, import and check in a program of
// their own, so that only they load GDAL, GEOS and PROJ. `kestran export|
// import|check ...` runs this program in its place with the same arguments;
// each command runs on the real disk, in the current folder, with the drives
// the environment names, and never touches the terminal.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "db/disk.h"
#include "db/record_file.h"
#include "gis/gis.h"

namespace {

using gis_run = int (*)(std::span<const std::string>, kestran::gis::context&);

struct gis_subcommand {
    const char* name;
    gis_run run;
};
constexpr gis_subcommand gis_subcommands[] = {
    {"export", kestran::gis::run_export},
    {"import", kestran::gis::run_import},
    {"check", kestran::gis::run_check},
};

}  // namespace

int main(int argc, char** argv) {
    // The file-size limit is a full disk for the files a command writes.
    kestran::take_file_size_limit_as_disk_full();
    if (argc > 1) {
        for (const gis_subcommand& command : gis_subcommands) {
            if (std::strcmp(argv[1], command.name) != 0) continue;
            const std::vector<std::string> words(argv + 2, argv + argc);
            kestran::posix_disk disk;
            kestran::record_files files(disk, kestran::drives_from_environment());
            kestran::gis::context c{files, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
            const int status = command.run(words, c);
            std::cout.flush();
            return status;
        }
    }
    std::fputs("usage: kestran-gis export|import|check [ARGS...]: the GIS commands of kestran (see kestran --help)\n",
               stderr);
    return 2;
}

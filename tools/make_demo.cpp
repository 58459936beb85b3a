// Writes the demonstration workspace into the folder given as the argument.
#include <cstdio>
#include <filesystem>

#include "app/demo_database.h"
#include "core/error.h"
#include "db/disk.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestran_make_demo FOLDER\n");
        return 2;
    }
    try {
        // Accepts an existing folder and makes missing parents; it must come first because
        // current_path throws when the folder does not exist.
        std::filesystem::create_directories(argv[1]);
        // The folder is not passed on below, so relative file names end up in it only through this
        // change.
        std::filesystem::current_path(argv[1]);
        kestran::posix_disk disk;
        kestran::record_files files(disk);
        kestran::write_demo_workspace(files);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestran_make_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}

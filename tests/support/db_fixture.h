// A scratch disk for the database file tests: a fresh folder as the current
// drive, its subfolder d as drive D, the real disk behind a fault double.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/error.h"
#include "db/disk.h"
#include "db/record_file.h"
#include "support/faulty_disk.h"
#include "support/scratch_folder.h"
#include "support/values.h"

namespace kestran::testing {

class db_test : public ::testing::Test {
protected:
    static drive_map drives_of(const scratch_folder& dir) {
        std::filesystem::create_directory(dir.path / "d");
        drive_map map;
        map.current = dir.path.string();
        map.directory['D' - 'A'] = (dir.path / "d").string();
        return map;
    }

    // Whole file as bytes; empty when there is none.
    std::string bytes_of(const std::string& relative) const { return dir.read(relative); }
    void put_file(const std::string& relative, const std::string& bytes) const { dir.write(relative, bytes); }
    bool exists(const std::string& relative) const { return dir.has(relative); }

    scratch_folder dir;
    posix_disk real;
    faulty_disk disk_{real};
    record_files files{disk_, drives_of(dir)};
};

inline std::string eofs(std::size_t n) { return std::string(n, '\x1A'); }
inline std::string spaces(std::size_t n) { return std::string(n, ' '); }

}  // namespace kestran::testing

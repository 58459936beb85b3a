// A scratch disk for the database file tests: a fresh directory as the
// current directory, its subdirectory d as drive D, the real disk behind a
// fault double.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/error.h"
#include "db/disk.h"
#include "db/record_file.h"

namespace kestran::testing {

struct scratch_directory {
    std::string path;
    scratch_directory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestran-db-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        std::filesystem::create_directory(path + "/d");
    }
    ~scratch_directory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
};

class db_test : public ::testing::Test {
protected:
    static drive_map drives_of(const scratch_directory& dir) {
        drive_map map;
        map.current = dir.path;
        map.directory['D' - 'A'] = dir.path + "/d";
        return map;
    }

    // Whole file as bytes; empty when there is none.
    std::string bytes_of(const std::string& relative) const {
        std::ifstream in(dir.path + "/" + relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void put_file(const std::string& relative, const std::string& bytes) const {
        std::ofstream out(dir.path + "/" + relative, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    bool exists(const std::string& relative) const { return std::filesystem::exists(dir.path + "/" + relative); }

    scratch_directory dir;
    posix_disk real;
    faulty_disk disk_{real};
    record_files files{disk_, drives_of(dir)};
};

// The code a call fails with, "--" when it does not fail.
template <typename F>
std::string code_of(F&& call) {
    try {
        call();
    } catch (const failure& error) {
        return error.code();
    }
    return "--";
}

inline std::string eofs(std::size_t n) { return std::string(n, '\x1A'); }
inline std::string spaces(std::size_t n) { return std::string(n, ' '); }

}  // namespace kestran::testing

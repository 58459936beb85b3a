// A fresh folder for files a test writes, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kestran {

struct temp_folder {
    std::filesystem::path path;
    temp_folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestran-gfx-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string; path stays empty if it fails.
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~temp_folder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    // A copy's destructor would delete the folder while the original still uses it.
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    // A missing file reads as an empty string; has() tells the two apart.
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    bool has(const std::string& name) const { return std::filesystem::exists(path / name); }
};

}  // namespace kestran

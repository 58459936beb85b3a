// A fresh folder for the files a test writes, removed with everything in it
// when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestran {

class scratch_folder {
public:
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    // Whole file as bytes; empty when there is none.
    std::string read(const std::string& name) const;
    // Writes the file anew with exactly these bytes.
    void write(const std::string& name, std::string_view bytes) const;
    // Puts these bytes in place of the file's bytes from `offset` on, the
    // rest of the file as it was.
    void write_at(const std::string& name, std::size_t offset, std::string_view bytes) const;
    bool has(const std::string& name) const;

    std::filesystem::path path;
};

// The whole file as bytes; empty when there is none.
std::string file_bytes(const std::filesystem::path& path);

// Makes a folder the current one for as long as it lives.
class current_folder_change {
public:
    explicit current_folder_change(const std::filesystem::path& folder);
    ~current_folder_change();
    current_folder_change(const current_folder_change&) = delete;
    current_folder_change& operator=(const current_folder_change&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace kestran

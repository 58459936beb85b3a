/*
 * Gives a test a uniquely named folder under the system's temporary directory with file access by
 * name inside it, and can switch the working directory for a scope. The constructors throw when
 * they fail, while the destructors drop filesystem errors into an error_code, since an exception
 * leaving a destructor would end the process.
 */
#include "support/scratch_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kestran {

scratch_folder::scratch_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestran-test-XXXXXX").string();
    // mkdtemp overwrites the X's in this buffer with a unique suffix, so path is taken from it
    // only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make a scratch folder");
    }
    path = pattern;
}

scratch_folder::~scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string scratch_folder::read(const std::string& name) const { return file_bytes(path / name); }

void scratch_folder::write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void scratch_folder::write_at(const std::string& name, std::size_t offset, std::string_view bytes) const {
    std::string file = read(name);
    // Growing first fills any gap with zeros: 2 bytes at offset 5 of a 3-byte file give 7 bytes,
    // of which bytes 3 and 4 are zero.
    if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), '\0');
    file.replace(offset, bytes.size(), bytes);
    write(name, file);
}

bool scratch_folder::has(const std::string& name) const { return std::filesystem::exists(path / name); }

current_folder_change::current_folder_change(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

current_folder_change::~current_folder_change() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace kestran

#include "app/chain.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "core/program_folder.h"
#include "core/terminal_text.h"
#include "db/disk.h"

namespace kestran {
namespace {

// A program this system can start: an executable regular file that is a
// Linux program or a script. A DOS program copied with the suite (its
// first bytes "MZ") would only fail once the terminal had been handed back,
// so it counts as not found and the error screen says so.
bool is_executable_file(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    file.read(magic, sizeof magic);
    if (file.gcount() >= 2 && magic[0] == '#' && magic[1] == '!') return true;
    return file.gcount() == 4 && magic[0] == '\x7F' && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

std::vector<std::string> search_folders() {
    std::vector<std::string> folders;
    if (const std::optional<std::filesystem::path> own = program_folder()) folders.push_back(own->string());
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (true) {
            const auto colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            folders.emplace_back(folder.empty() ? "." : std::string(folder));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return folders;
}

}  // namespace

std::vector<std::string> chain_candidate_names(std::string_view program) {
    std::vector<std::string> names{std::string(program)};
    std::string lower(program);
    if (lower.size() > 4 && (lower.ends_with(".EXE") || lower.ends_with(".exe"))) lower.resize(lower.size() - 4);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower != names.front()) names.push_back(lower);
    return names;
}

std::optional<std::string> exec_chainer::locate(std::string_view program) {
    // The program names are the suite's own fixed names; a name holding a
    // folder separator is never looked up.
    if (program.empty() || program.find('/') != std::string_view::npos) return std::nullopt;
    for (const std::string& folder : search_folders()) {
        for (const std::string& name : chain_candidate_names(program)) {
            std::string path = folder;
            path += '/';
            path += name;
            if (is_executable_file(path)) return path;
        }
    }
    return std::nullopt;
}

void exec_chainer::replace_process(const std::string& path, std::string_view program) {
    const std::string name(program);
    char* const argv[] = {const_cast<char*>(name.c_str()), nullptr};
    // The program started in our place meets the file-size limit as it
    // would have without us.
    give_back_file_size_limit_signal();
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "kestran: cannot start %s (%s)\n", terminal_safe(name).c_str(), terminal_safe(path).c_str());
    std::_Exit(127);
}

}  // namespace kestran

#include "app/workspace.h"

#include <cstdio>
#include <vector>

#include "app/demo_database.h"
#include "core/error.h"
#include "db/dos_name.h"
#include "db/settings.h"
#include "graphics/device_selection.h"

namespace kestran {
namespace {

constexpr std::uint16_t at_workspace = 0x0610;

bool name_character(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("_-$#&@!%~^'(){}").find(c) != std::string_view::npos;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Writes the bundled device list as a new file; false when one already
// stands there or the bytes could not all be written (the file is then
// removed again).
bool write_new_device_list(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wbx");
    if (out == nullptr) return false;
    const std::string_view bytes = demo_device_list();
    bool good = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    good = std::fclose(out) == 0 && good;
    if (!good) std::remove(path.c_str());
    return good;
}

}  // namespace

bool folder_has(record_files& files, std::string_view dos_name) {
    const dos_path wanted = resolve_dos_name(files.drives, dos_name, false, at_workspace);
    std::vector<directory_entry> entries;
    if (files.storage.list(wanted.directory, entries) != disk_status::ok) return false;
    for (const directory_entry& entry : entries) {
        if (dos_name_matches(wanted, entry.name)) return true;
    }
    return false;
}

std::string workspace_database_name(std::string_view name) {
    std::string result;
    if (name.size() >= 2 && name[1] == ':') {
        const char drive = upper(name[0]);
        if (drive < 'A' || drive > 'P') return {};
        result = {drive, ':'};
        name.remove_prefix(2);
    }
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (name.empty() || name.size() > 8) return {};
    for (const char c : name) {
        if (!name_character(c)) return {};
        result.push_back(upper(c));
    }
    return result + ".";
}

workspace_outcome init_workspace(record_files& files, std::string_view name) {
    const std::string database_name = workspace_database_name(name);
    if (database_name.empty()) {
        return {2, "kestran: \"" + std::string(name) +
                       "\" is not a database name: one to eight letters or digits, after a drive letter and "
                       "colon if wanted (TOWNS, C:TOWNS)"};
    }
    if (folder_has(files, settings_file_name)) {
        return {1, "kestran: this folder already has a settings file QUORIL; it is left as it is"};
    }
    const bool had_device_list = folder_has(files, device_list_name);
    const std::string heading = database_name.substr(database_name.find(':') == 1 ? 2 : 0);
    try {
        write_settings_file(files, bundled_settings(database_name, heading.substr(0, heading.size() - 1)));
    } catch (const failure& f) {
        close_after_failure(files, 1);
        // The file was not there before: a half-written one goes again.
        const dos_path made = resolve_dos_name(files.drives, settings_file_name, false, at_workspace);
        files.storage.remove(made.path());
        return {1, "kestran: the settings file QUORIL could not be written (" + f.code() + ")"};
    }
    std::string message = "kestran: QUORIL made here for the database " + database_name;
    if (had_device_list) {
        message += "\nkestran: the device list ASSIGN.SYS already here is kept";
    } else {
        const dos_path list = resolve_dos_name(files.drives, device_list_name, false, at_workspace);
        if (!write_new_device_list(list.path())) {
            return {1, message + "\nkestran: the device list ASSIGN.SYS could not be written"};
        }
        message += ", with the device list ASSIGN.SYS";
    }
    return {0, message + "\nkestran: start kestran here to define the database"};
}

}  // namespace kestran

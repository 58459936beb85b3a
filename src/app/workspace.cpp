#include "app/workspace.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/demo_database.h"
#include "core/error.h"
#include "core/file_kinds.h"
#include "db/dos_name.h"
#include "db/durable_move.h"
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
// stands there or the bytes could not all be written.
bool write_new_device_list(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wbx");
    if (out == nullptr) return false;
    const std::string_view bytes = demo_device_list();
    bool good = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    good = std::fclose(out) == 0 && good;
    return good;
}

// What stands in the folder under a DOS name (any case), links not
// followed: nothing (""), "a file", or the kind of what is not a regular
// file ("a symbolic link", "a FIFO", ...).
std::string entry_kind(const dos_path& wanted) {
    std::error_code problem;
    for (std::filesystem::directory_iterator it(wanted.directory, problem), end; !problem && it != end;
         it.increment(problem)) {
        if (!dos_name_matches(wanted, it->path().filename().string())) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) return "something that cannot be looked at";
        const std::string kind = special_kind(info);
        return kind.empty() ? "a file" : kind;
    }
    return "";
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
    // A name like an option ("-h") is taken for one typed by mistake.
    if (name.starts_with('-')) return {};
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
    const dos_path settings_path = resolve_dos_name(files.drives, settings_file_name, false, at_workspace);
    const dos_path list_path = resolve_dos_name(files.drives, device_list_name, false, at_workspace);
    const std::string settings_there = entry_kind(settings_path);
    if (settings_there == "a file")
        return {1, "kestran: this folder already has a settings file QUORIL; it is left as it is"};
    if (!settings_there.empty())
        return {1,
                "kestran: QUORIL in this folder is " + settings_there + ", not a settings file; it is left as it is"};
    const std::string list_there = entry_kind(list_path);
    if (!list_there.empty() && list_there != "a file")
        return {1, "kestran: ASSIGN.SYS in this folder is " + list_there +
                       ", not a device list; it is left as it is and nothing is made"};

    const bool had_device_list = !list_there.empty();
    const std::string heading = database_name.substr(database_name.find(':') == 1 ? 2 : 0);
    const std::string settings_failed = "kestran: the settings file QUORIL could not be written (";

    // Both files are written whole in a temporary folder beside their place
    // and moved in, the device list first, since a folder with a QUORIL is a
    // workspace: a crash or a failure midway leaves no half-made one.
    const temporary_folder scratch(settings_path.directory, ".kestran-init-");
    if (scratch.path().empty()) return {1, settings_failed + scratch.why_not() + ")"};
    drive_map scratch_drives = files.drives;
    scratch_drives.current = scratch.path();
    record_files scratch_files(files.storage, scratch_drives);
    try {
        write_settings_file(scratch_files, bundled_settings(database_name, heading.substr(0, heading.size() - 1)));
    } catch (const failure& f) {
        close_after_failure(scratch_files, 1);
        return {1, settings_failed + f.code() + ")"};
    }
    std::string message = "kestran: QUORIL made here for the database " + database_name;
    dos_path list_place;
    if (had_device_list) {
        message += "\nkestran: the device list ASSIGN.SYS already here is kept";
    } else {
        list_place = list_path;
        dos_path written = list_place;
        written.directory = scratch.path();
        if (!write_new_device_list(written.path()) ||
            move_into_place(files.storage, written.path(), list_place.path()) != disk_status::ok)
            return {1, "kestran: the device list ASSIGN.SYS could not be written; no QUORIL is made"};
        message += ", with the device list ASSIGN.SYS";
    }
    const std::string written = resolve_dos_name(scratch_drives, settings_file_name, false, at_workspace).path();
    if (const disk_status moved = move_into_place(files.storage, written, settings_path.path());
        moved != disk_status::ok) {
        if (!had_device_list) (void)files.storage.remove(list_place.path());
        return {1, settings_failed + words_of(moved) + ")"};
    }
    return {0, message + "\nkestran: start kestran here to define the database"};
}

}  // namespace kestran

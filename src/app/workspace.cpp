#include "app/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/demo_database.h"
#include "core/error.h"
#include "core/file_kinds.h"
#include "db/device_list_file.h"
#include "db/dos_name.h"
#include "db/durable_move.h"
#include "db/locks.h"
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

// Moves the bundled device list, written whole in the temporary folder,
// into its place, replacing nothing: name_taken when a device list came
// meanwhile, io_error when it could not be written.
disk_status place_device_list(record_files& files, const temporary_folder& scratch, const dos_path& place) {
    dos_path written = place;
    written.directory = scratch.path();
    if (!write_new_device_list(files.storage, written.path())) return disk_status::io_error;
    return move_into_place(files.storage, written.path(), place.path(), replacing::never);
}

// Why the file just made at `path` cannot be opened again, when the umask
// took the owner's permission to read or write it away ("" otherwise).
std::string umask_words(const std::string& path) {
    if (::access(path.c_str(), R_OK) != 0 && errno == EACCES)
        return "the umask takes the owner's read permission from the files made, so it cannot be opened again";
    if (::access(path.c_str(), W_OK) != 0 && errno == EACCES)
        return "the umask takes the owner's write permission from the files made, so it cannot be written";
    return "";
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
    const bool had_settings = settings_there == "a file";
    if (!settings_there.empty() && !had_settings)
        return {1,
                "kestran: QUORIL in this folder is " + settings_there + ", not a settings file; it is left as it is"};
    const std::string list_there = entry_kind(list_path);
    if (!list_there.empty() && list_there != "a file")
        return {1, "kestran: ASSIGN.SYS in this folder is " + list_there +
                       ", not a device list; it is left as it is and nothing is made"};

    const bool had_device_list = !list_there.empty();
    if (had_settings && had_device_list) {
        return {1,
                "kestran: this folder already has a settings file QUORIL and a device list ASSIGN.SYS; "
                "both are left as they are"};
    }
    // A database that an operator has open is not made the workspace's anew.
    std::optional<replacement_hold> replacing;
    settings named;
    named.database_name = database_name;
    if (folder_has(files, database_file_name(named, holder_suffix))) {
        replacing.emplace(files, named, "INIT");
        if (replacing->answer() == lock_answer::refused)
            return {1, "kestran: the database " + database_name + " is in use by " + holder_text(replacing->holder()) +
                           "; nothing is made"};
    }
    const std::string heading = database_name.substr(database_name.find(':') == 1 ? 2 : 0);
    const std::string settings_failed = "kestran: the settings file QUORIL could not be written (";

    // Both files are written whole in a temporary folder beside their place
    // and moved in, the device list first, since a folder with a QUORIL is a
    // workspace: a crash or a failure midway leaves no half-made one.
    const temporary_folder scratch(settings_path.directory, ".kestran-init-");
    const std::string list_failed = "kestran: the device list ASSIGN.SYS could not be written";
    if (scratch.path().empty()) {
        return {1, (had_settings ? list_failed + " (" : settings_failed) + scratch.why_not() + ")"};
    }
    // A settings file already here (one that kestran import made, say) is
    // kept; the workspace gets the device list it lacks.
    if (had_settings) {
        const disk_status placed = place_device_list(files, scratch, list_path);
        if (placed == disk_status::name_taken)
            return {1,
                    "kestran: this folder already has a settings file QUORIL and a device list ASSIGN.SYS (made "
                    "meanwhile); both are left as they are"};
        if (placed != disk_status::ok) return {1, list_failed};
        return {0,
                "kestran: the settings file QUORIL already here is kept, with the database it names\n"
                "kestran: the device list ASSIGN.SYS made here"};
    }
    drive_map scratch_drives = files.drives;
    scratch_drives.current = scratch.path();
    record_files scratch_files(files.storage, scratch_drives);
    try {
        write_settings_file(scratch_files, bundled_settings(database_name, heading.substr(0, heading.size() - 1)));
    } catch (const failure& f) {
        close_after_failure(scratch_files, 1);
        const std::string why =
            umask_words(resolve_dos_name(scratch_drives, settings_file_name, false, at_workspace).path());
        if (!why.empty())
            return {1, "kestran: the settings file QUORIL could not be written: " + why + " (" + f.code() + ")"};
        return {1, settings_failed + f.code() + ")"};
    }
    std::string message = "kestran: QUORIL made here for the database " + database_name;
    bool list_placed = false;
    if (!had_device_list) {
        const disk_status placed = place_device_list(files, scratch, list_path);
        if (placed != disk_status::ok && placed != disk_status::name_taken)
            return {1, list_failed + "; no QUORIL is made"};
        list_placed = placed == disk_status::ok;
    }
    if (list_placed) message += ", with the device list ASSIGN.SYS";
    else message += "\nkestran: the device list ASSIGN.SYS already here is kept";
    // The settings file takes its name only while no QUORIL is there: one
    // made meanwhile is never replaced.
    const std::string written = resolve_dos_name(scratch_drives, settings_file_name, false, at_workspace).path();
    if (const disk_status moved = move_into_place(files.storage, written, settings_path.path(), replacing::never);
        moved != disk_status::ok) {
        if (list_placed) (void)files.storage.remove(list_path.path());
        if (moved == disk_status::name_taken)
            return {1,
                    "kestran: a settings file QUORIL was made in this folder meanwhile; it is left as it is and "
                    "nothing is made"};
        return {1, settings_failed + words_of(moved) + ")"};
    }
    return {0, message + "\nkestran: start kestran here to define the database"};
}

}  // namespace kestran

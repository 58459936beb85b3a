#include "gis/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "core/file_kinds.h"
#include "db/device_list_file.h"
#include "db/durable_move.h"
#include "db/settings.h"
#include "gis/database.h"
#include "gis/database_crs.h"

namespace kestran::gis {

namespace {

// The files GDAL and other GIS programs keep beside a Shapefile's .shp.
constexpr std::array<std::string_view, 9> shapefile_sides = {".shx", ".dbf", ".prj", ".cpg",    ".qix",
                                                             ".sbn", ".sbx", ".qpj", ".shp.xml"};

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 can be.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the folders `a` and `b` name are one (links followed).
bool same_folder(const std::string& a, const std::string& b) {
    struct stat one {};
    struct stat other {};
    return ::stat(a.c_str(), &one) == 0 && ::stat(b.c_str(), &other) == 0 && same_file(one, other);
}

}  // namespace

workspace_files files_of_workspace(const drive_map& drives, const std::string& database_name) {
    workspace_files workspace;
    workspace.names.push_back(resolve_dos_name(drives, std::string(settings_file_name), false, at_gis_names));
    workspace.names.push_back(resolve_dos_name(drives, std::string(device_list_name), false, at_gis_names));
    for (const char* suffix : database_suffixes)
        workspace.names.push_back(resolve_dos_name(drives, database_name + suffix, false, at_gis_names));
    workspace.names.push_back(resolve_dos_name(drives, database_name + crs_suffix, false, at_gis_names));
    for (const dos_path& path : workspace.names)
        for (const std::string& entry : entries_named(path.directory, path)) {
            struct stat info {};
            if (::stat((path.directory + "/" + entry).c_str(), &info) == 0)
                workspace.files.push_back({info.st_dev, info.st_ino});
        }
    return workspace;
}

std::string workspace_file_at(const std::string& path, const workspace_files& workspace) {
    const std::string name = std::filesystem::path(path).filename().string();
    const auto words = [&](const dos_path& file) {
        const std::string what = file.name == settings_file_name ? "the workspace's settings file QUORIL"
                                 : file.name == device_list_name ? "the workspace's device list ASSIGN.SYS"
                                                                 : "a file of the database being exported";
        return name == file.name ? what : what + " (" + file.name + " in another letter case)";
    };
    for (const dos_path& file : workspace.names)
        if (dos_name_matches(file, name) && same_folder(folder_of(path), file.directory)) return words(file);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "";
    for (const file_identity& f : workspace.files)
        if (f.device == info.st_dev && f.inode == info.st_ino) return "a file of the workspace (a link to it)";
    return "";
}

bool is_connection(GDALDriverH driver, const std::string& out) {
    const char* prefix = GDALGetMetadataItem(driver, GDAL_DMD_CONNECTION_PREFIX, nullptr);
    // The empty prefix has to be ruled out, since every text starts with it and each output would
    // then pass for a connection.
    return prefix != nullptr && *prefix != '\0' && lower(out).starts_with(lower(prefix));
}

std::string name_refusal(const std::string& to, bool overwrite, const workspace_files& workspace,
                         const std::string& shown) {
    const std::string quoted = "'" + (shown.empty() ? to : shown) + "'";
    // The settings, the device list and the database keep their names in
    // any letter case: a new file at one of them would be taken for it.
    if (const std::string file = workspace_file_at(to, workspace); !file.empty()) return quoted + " is " + file;
    struct stat info {};
    if (::lstat(to.c_str(), &info) != 0) return "";
    if (!overwrite) return quoted + " exists already; add --overwrite to replace it";
    if (const std::string kind = special_kind(info); !kind.empty())
        return quoted + " is " + kind + "; --overwrite replaces only a regular file";
    return "";
}

namespace {

bool waits(const struct stat& s) {
    return S_ISFIFO(s.st_mode) || S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode) || S_ISSOCK(s.st_mode);
}

// The local file a GDAL path of an archive or a compressed file reads
// ("/vsizip/a.zip/x.shp", "/vsigzip/x.gz", chains of them): the longest
// part of it after the prefixes that names something on the disk; "" for
// any other path.
std::string archive_file(std::string path) {
    constexpr std::array<std::string_view, 5> prefixes = {"/vsizip/", "/vsigzip/", "/vsitar/", "/vsi7z/", "/vsirar/"};
    bool any = false;
    for (bool found = true; found;) {
        found = false;
        for (const std::string_view prefix : prefixes)
            if (path.starts_with(prefix)) {
                path.erase(0, prefix.size());  // what follows is the path GDAL opens, absolute or not
                found = any = true;
            }
    }
    if (!any) return "";
    for (std::string part = path; !part.empty(); part = part.substr(0, part.find_last_of('/'))) {
        struct stat info {};
        if (::stat(part.c_str(), &info) == 0) return part;
        if (part.find('/') == std::string::npos) break;
    }
    return "";
}

}  // namespace

std::string input_refusal(const std::string& source) {
    struct stat info {};
    if (const std::string inner = archive_file(source); !inner.empty()) {
        if (::stat(inner.c_str(), &info) == 0 && waits(info))
            return "'" + inner + "' that it reads is " + special_kind(info) + ", not a file";
        return "";
    }
    if (::stat(source.c_str(), &info) != 0) return "";  // GDAL tells what it cannot open
    if (waits(info)) return "it is " + special_kind(info) + ", not a file or folder";
    const std::filesystem::path where(source);
    const bool folder = S_ISDIR(info.st_mode);
    const std::filesystem::path look_in = folder ? where : (where.parent_path().empty() ? "." : where.parent_path());
    const std::string stem = where.stem().string() + ".";
    std::error_code problem;
    for (std::filesystem::directory_iterator it(look_in, problem), end; !problem && it != end; it.increment(problem)) {
        const std::string name = it->path().filename().string();
        if (!folder && !name.starts_with(stem)) continue;
        struct stat side {};
        if (::stat(it->path().c_str(), &side) == 0 && waits(side))
            return "'" + it->path().string() + "' beside it is " + special_kind(side) + ", not a file";
    }
    return "";
}

// Compares names in lower case, so "ROADS.DBF" is found for "roads.shp", but returns them as
// spelled on disk. The .shp itself is not among them.
std::vector<std::string> shapefile_side_files(const std::string& out) {
    std::vector<std::string> sides;
    const std::filesystem::path where(out);
    const std::string stem = lower(where.stem().string());
    const std::filesystem::path folder = where.parent_path().empty() ? "." : where.parent_path();
    std::error_code problem;
    for (std::filesystem::directory_iterator it(folder, problem), end; !problem && it != end; it.increment(problem)) {
        const std::string name = it->path().filename().string();
        const std::string folded = lower(name);
        // Joined to the parent as given, not to `folder`, so a bare output name gives bare side
        // names without "./".
        for (const std::string_view side : shapefile_sides)
            if (folded == stem + std::string(side)) sides.push_back((where.parent_path() / name).string());
    }
    return sides;
}

std::string output_refusal(const std::string& out, GDALDriverH driver, bool overwrite,
                           const workspace_files& workspace) {
    if (std::filesystem::path(out).filename().empty()) return "'" + out + "' names a folder, not a file to write";
    if (std::string why = name_refusal(out, overwrite, workspace); !why.empty()) return why;
    struct stat info {};
    const bool exists = ::lstat(out.c_str(), &info) == 0;
    const std::string own_format = GDALGetDriverShortName(driver);
    const std::filesystem::path where(out);
    if (own_format == "ESRI Shapefile" && exists && lower(where.extension().string()) == ".shp")
        for (const std::string& side : shapefile_side_files(out)) {
            // A workspace file beside it (VALLEY.PRJ beside valley.shp) is
            // left as it is; only a new file at its name is refused.
            if (!workspace_file_at(side, workspace).empty()) continue;
            if (std::string why = name_refusal(side, overwrite, workspace); !why.empty()) return why;
        }
    if (!exists) return "";
    // A regular file: GDAL tells its format from its name and first bytes,
    // without opening what it may point to (a VRT's sources).
    // It is of the format written when the driver that writes it knows it
    // for its own, whichever driver of GDAL's would claim it first (LIBKML
    // before KML).
    const quiet_gdal quiet;
    const char* const own[] = {own_format.c_str(), nullptr};
    if (GDALIdentifyDriverEx(out.c_str(), GDAL_OF_VECTOR, own, nullptr) != nullptr) return "";
    GDALDriverH found = GDALIdentifyDriverEx(out.c_str(), GDAL_OF_VECTOR, nullptr, nullptr);
    if (found != nullptr && found != driver)
        return "'" + out + "' is a data set of another format (" + GDALGetDriverShortName(found) +
               "); --overwrite replaces only one of the format written (" + own_format + ")";
    return "";
}

}  // namespace kestran::gis

/*
 * Decides, before GDAL opens or replaces anything, whether a path may be read or written. Each
 * check returns the reason for refusing, or an empty string when it has no objection. For output,
 * database_files first gathers the identities of the database's own files, and output_refusal then
 * tests the target, the files beside an existing Shapefile and the format already there. Input is
 * checked apart from this, for files that would block a reader.
 */
#include "gis/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "core/file_kinds.h"
#include "gis/database.h"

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

// Device and inode together identify a file whatever path leads to it, so a hard link under
// another name is still recognised.
bool is_database_file(const struct stat& info, const std::vector<file_identity>& database) {
    return std::any_of(database.begin(), database.end(),
                       [&](const file_identity& f) { return f.device == info.st_dev && f.inode == info.st_ino; });
}

}  // namespace

// Tries the name with each database suffix and records each directory entry found for it. stat
// follows links, so a linked database file is recorded as the file it points to; entries that
// cannot be read are left out.
std::vector<file_identity> database_files(const drive_map& drives, const std::string& database_name) {
    std::vector<file_identity> files;
    for (const char* suffix : database_suffixes) {
        const dos_path path = resolve_dos_name(drives, database_name + suffix, false, at_gis_names);
        for (const std::string& entry : entries_named(path.directory, path)) {
            struct stat info {};
            if (::stat((path.directory + "/" + entry).c_str(), &info) == 0) files.push_back({info.st_dev, info.st_ino});
        }
    }
    return files;
}

bool is_connection(GDALDriverH driver, const std::string& out) {
    const char* prefix = GDALGetMetadataItem(driver, GDAL_DMD_CONNECTION_PREFIX, nullptr);
    // The empty prefix has to be ruled out, since every text starts with it and each output would
    // then pass for a connection.
    return prefix != nullptr && *prefix != '\0' && lower(out).starts_with(lower(prefix));
}

std::string name_refusal(const std::string& to, bool overwrite, const std::vector<file_identity>& database) {
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // is gone.
    if (::lstat(to.c_str(), &info) != 0) return "";
    if (!overwrite) return "'" + to + "' exists already; add --overwrite to replace it";
    if (const std::string kind = special_kind(info); !kind.empty())
        return "'" + to + "' is " + kind + "; --overwrite replaces only a regular file";
    if (is_database_file(info, database)) return "'" + to + "' is a file of the database being exported";
    return "";
}

std::string input_refusal(const std::string& source) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) return "";  // GDAL tells what it cannot open
    // Opening a pipe can block until another process writes to it, and a device may never reach an
    // end.
    const auto waits = [](const struct stat& s) {
        return S_ISFIFO(s.st_mode) || S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode) || S_ISSOCK(s.st_mode);
    };
    if (waits(info)) return "it is " + special_kind(info) + ", not a file or folder";
    const std::filesystem::path where(source);
    const bool folder = S_ISDIR(info.st_mode);
    // A folder is searched itself, a file's parent otherwise. A bare file name has an empty
    // parent, which cannot be listed, hence ".".
    const std::filesystem::path look_in = folder ? where : (where.parent_path().empty() ? "." : where.parent_path());
    // The dot keeps other names out: for "roads.shp", "roads.dbf" is looked at but "roads2.dbf" is
    // not.
    const std::string stem = where.stem().string() + ".";
    std::error_code problem;
    // The error code keeps the iterator from throwing; a folder that cannot be listed just ends
    // the search.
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
                           const std::vector<file_identity>& database) {
    // A path ending in a slash, such as "maps/", has an empty file name.
    if (std::filesystem::path(out).filename().empty()) return "'" + out + "' names a folder, not a file to write";
    if (std::string why = name_refusal(out, overwrite, database); !why.empty()) return why;
    struct stat info {};
    // Asked again because name_refusal gives "" both for a free name and for a file that may be
    // replaced.
    const bool exists = ::lstat(out.c_str(), &info) == 0;
    const std::string own_format = GDALGetDriverShortName(driver);
    // Overwriting a Shapefile touches its side files too, so each must pass the same test as the
    // .shp.
    if (own_format == "ESRI Shapefile" && exists && lower(std::filesystem::path(out).extension().string()) == ".shp")
        for (const std::string& side : shapefile_side_files(out))
            if (std::string why = name_refusal(side, overwrite, database); !why.empty()) return why;
    if (!exists) return "";
    // A regular file: GDAL tells its format from its name and first bytes,
    // without opening what it may point to (a VRT's sources).
    GDALDriverH found = [&] {
        const quiet_gdal quiet;
        return GDALIdentifyDriverEx(out.c_str(), GDAL_OF_VECTOR, nullptr, nullptr);
    }();
    // A file no vector driver recognises gives null and is not refused here; the null test also
    // guards the name lookup in the message.
    if (found != nullptr && found != driver)
        return "'" + out + "' is a data set of another format (" + GDALGetDriverShortName(found) +
               "); --overwrite replaces only one of the format written (" + own_format + ")";
    return "";
}

}  // namespace kestran::gis

// The files and folders the GIS commands read and write. What an import
// reads is a file or folder, never a FIFO, a device or a socket, which a
// read could wait on for good. Where the files of an export go: The data set is written into a private
// folder beside OUT and its files renamed into place at the end; OUT, and
// every name a new file takes, is looked at without following a link. With
// --overwrite a name may hold only what the export would write there: a
// regular file, of the format written when GDAL can tell a format, and no
// file of the workspace (its settings, device list or database) under any
// letter case. Nothing is ever handed to GDAL to
// delete, and nothing is removed through a link.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "db/dos_name.h"
#include "gis/gdal_support.h"

namespace kestran::gis {

struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;
};

// Every file of the workspace: the settings file QUORIL, the device list
// ASSIGN.SYS and each file of the database (DBD, REC, GEO, INF and its CRS
// in NAME.PRJ). A name is one of them when it is in the same folder and the
// same DOS name in any letter case, whether the file is there yet or not, or
// when what it leads to is one of them (a link, a second hard link).
struct workspace_files {
    std::vector<dos_path> names;
    std::vector<file_identity> files;  // as they stand on the disk, links followed
};

workspace_files files_of_workspace(const drive_map& drives, const std::string& database_name);

// The workspace file that `path` names or leads to, in words ("the
// database's VALLEY.PRJ"); "" when it is none of them.
std::string workspace_file_at(const std::string& path, const workspace_files& workspace);

// Whether OUT is a connection GDAL opens by its own rules ("PG:dbname=...")
// rather than a file or folder.
bool is_connection(GDALDriverH driver, const std::string& out);

// Why OUT may not be written, in one line for the command's error ("" when
// it may): it exists and `overwrite` is not given, or it exists as something
// --overwrite does not replace. A Shapefile's side files beside OUT are
// looked at as OUT itself.
std::string output_refusal(const std::string& out, GDALDriverH driver, bool overwrite,
                           const workspace_files& workspace);

// Why a new file may not take the name `to` (as output_refusal), "" when it
// may; `shown` is the name the message quotes (`to` when empty).
std::string name_refusal(const std::string& to, bool overwrite, const workspace_files& workspace,
                         const std::string& shown = "");

// Why the data set `source` may not be read ("" when it may): it, or a file
// beside it of the same name (a Shapefile's .dbf), or a file in it when it
// is a folder, is a FIFO, a device or a socket.
std::string input_refusal(const std::string& source);

// The side files of an existing Shapefile OUT (its .shx, .dbf, .prj, ... in
// either letter case) that stand beside it.
std::vector<std::string> shapefile_side_files(const std::string& out);

}  // namespace kestran::gis

// A workspace is a folder the program can start in: the settings file QUORIL
// naming the active database, and the device list ASSIGN.SYS. `kestran init
// NAME` makes one in the current folder.
#pragma once

#include <string>
#include <string_view>

#include "db/record_file.h"

namespace kestran {

// Whether the current folder holds an entry answering to the DOS name (any
// case), for example QUORIL or ASSIGN.SYS.
bool folder_has(record_files& files, std::string_view dos_name);

// What init_workspace did, in words for the operator's shell.
struct workspace_outcome {
    int status = 0;       // 0 made; 1 refused or failed (nothing changed); 2 a bad name
    std::string message;  // one or two lines, without the final line end
};

// The database name `name` stands for: an optional drive letter A to P with a
// colon, one to eight name characters (letters, digits and _ - $ # & @ ! % ~
// ^ ' ( ) { }, not "-" first, which is an option's), an optional trailing point; letters in upper case, the point
// always added. Empty when `name` is none of these.
std::string workspace_database_name(std::string_view name);

// Makes the current folder a ready workspace by adding what it lacks: QUORIL
// naming the database with the devices of the bundled device list, and that
// list as ASSIGN.SYS. A file already there is never replaced: a folder with
// a QUORIL (as kestran import makes one) gets only the device list, and one
// that has both is left as it is (status 1). A QUORIL or ASSIGN.SYS
// that is not a regular file (a link, dangling or not, a FIFO, a folder) is
// refused before anything is written: init never follows, opens or removes
// what stands under those names.
workspace_outcome init_workspace(record_files& files, std::string_view name);

}  // namespace kestran

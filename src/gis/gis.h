// Room gis (src/gis): the GIS formats, the PostGIS link and the commands
// export, import and check; it uses core, db and topology only.
//
// Exchange with GIS formats through GDAL/OGR: three commands that run
// without the terminal, in the current folder like the interactive program.
// The settings file QUORIL names the database (`--database D:NAME.`
// overrides it) and the drives map as KESTRAN_DRIVE_A ... P say.
//
//   export OUT   one Polygon feature per digitised area (with --all, every
//                area), in area order, fields area, name, nodes and one real
//                field per variable of the variable file; the map rectangle
//                in the layer's metadata where the format keeps any.
//   import SRC   a polygon layer becomes the database: definition, status
//                records with names, geometry, each outline its exterior
//                ring simplified to at most 72 nodes. Written into a
//                temporary folder beside the database and renamed into place,
//                so a failure leaves no half database.
//   check        reads every file of the database and reports, one line
//                each, what does not hold together. Never writes.
//
// Each command prints errors on `err` in plain words and returns the exit
// status: 0 on success, 1 on failure (check: 1 when anything is unsound), 2
// for a command line it does not understand. `--help` prints the usage.
#pragma once

#include <chrono>
#include <iosfwd>
#include <span>
#include <string>

#include "db/record_file.h"

namespace kestran::gis {

struct context {
    record_files& files;  // the disk and drives the database lives on
    std::ostream& out;
    std::ostream& err;
    bool progress = false;  // `err` is a terminal: long imports show progress
    // How long an import works on a layer before its progress shows.
    std::chrono::milliseconds progress_delay{1000};
};

int run_export(std::span<const std::string> args, context& c);
int run_import(std::span<const std::string> args, context& c);
int run_check(std::span<const std::string> args, context& c);

}  // namespace kestran::gis

// The CRS of a database, kept beside its files as NAME.PRJ: one line of WKT,
// as a shapefile's .prj holds it, so the file serves a GIS as it stands; WKT2
// where ESRI's form would rename the CRS into one GDAL no longer calls the
// same.
// Import writes it, export and check read it; the suite's other programs pass
// it over. A database without one is in no CRS anyone knows.
#pragma once

#include <string>

#include "db/disk.h"
#include "db/dos_name.h"
#include "gis/gdal_support.h"

namespace kestran::gis {

inline constexpr const char* crs_suffix = "PRJ";

// Longer than any CRS: a NAME.PRJ beyond it is not read.
inline constexpr std::size_t longest_crs_file = std::size_t{64} * 1024;

struct database_crs {
    srs_ptr crs;          // null when the database has none or it cannot be read
    std::string file;     // NAME.PRJ as named on the disk, when there is one
    std::string problem;  // why NAME.PRJ cannot be read ("" when it reads or is missing)
};

// The CRS the database `database_name` ("C:TOWNS.") keeps, X as easting or
// longitude, its EPSG code found again where the WKT matches one exactly.
database_crs read_database_crs(const drive_map& drives, const std::string& database_name);

// Writes `crs` as NAME.PRJ of `database_name` in the folder `drives` give it
// (an import's scratch folder, renamed into place with the other files), on
// `storage`: made, its bytes written in one call and closed, its flush left
// to the move that puts it in place. Gives "" when written, else why not.
std::string write_database_crs(disk& storage, const drive_map& drives, const std::string& database_name,
                               OGRSpatialReferenceH crs);

// The CRS of a layer, X as easting or longitude; null when it has none or
// only GeoPackage's placeholder for none ("Undefined geographic SRS").
srs_ptr layer_crs(OGRLayerH layer);

// The CRS as its authority names it ("EPSG:27700"), else its name, for
// messages.
std::string crs_words(OGRSpatialReferenceH crs);

}  // namespace kestran::gis

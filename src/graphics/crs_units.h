// What a drawing's scale bar needs of the CRS a database keeps in NAME.PRJ
// (one line of WKT, as a shapefile's .prj holds it, in the first or the
// second form of WKT): the unit of its coordinates and how many metres one
// unit is. The WKT is read here, not by a GIS library, so that the program
// and its drawings load none: a projected CRS gives its length unit's
// factor; a geographic one its angular unit and ellipsoid, from which the
// length of a unit along a parallel follows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestran {

struct record_files;

struct crs_units {
    bool geographic = false;
    std::string unit_name;  // as the WKT names it ("metre", "US survey foot", "degree")
    // Metres per unit (projected) or radians per unit (geographic).
    double unit_factor = 1;
    // The ellipsoid of a geographic CRS (metres, and 0 for a sphere).
    double semi_major = 6378137.0;
    double inverse_flattening = 298.257223563;

    // Metres per unit of x where y is `y` (for a geographic CRS the length
    // of a unit of longitude along the parallel of latitude y); nothing
    // where that has no length (at a pole).
    std::optional<double> metres_per_unit(double y) const;
};

// The units of a WKT text; nothing when it is not WKT of a projected or
// geographic CRS with a unit that can be read.
std::optional<crs_units> parse_crs_units(std::string_view wkt);

// What a database's NAME.PRJ gives: no file, units read, or a file that
// could not be read or understood.
struct database_crs_file {
    bool present = false;
    std::optional<crs_units> units;
};

// Reads NAME.PRJ of `database_name` ("C:VALLEY.") through the disk of
// `files`; never fails (a file that cannot be read has no units).
database_crs_file read_crs_units(record_files& files, const std::string& database_name);

}  // namespace kestran

// The map database as the GIS commands see it: found from the settings or
// the command line, read whole through the record file layer, and failures
// of that layer told in plain words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/area_record.h"
#include "db/definition.h"
#include "db/dos_name.h"
#include "db/polygon_slot.h"
#include "db/record_file.h"
#include "db/settings.h"

namespace kestran::gis {

// Error locations of the GIS layer.
inline constexpr std::uint16_t at_gis_names = 0x0801;
inline constexpr std::uint16_t at_gis_read = 0x0802;

// The database suffixes, in the order the files are written.
inline constexpr std::array<const char*, 4> database_suffixes = {"DBD", "REC", "GEO", "INF"};

struct variable {
    std::string name;
    std::vector<decimal> values;  // area 1 to the planned count
};

struct database_contents {
    definition values;
    area_record title;
    std::vector<area_record> areas;                       // area k at k - 1
    std::vector<std::optional<stored_polygon>> polygons;  // set where the done flag is
    std::vector<variable> variables;
};

// A database name as typed: an optional drive, one to eight name characters
// and the trailing point ("C:TOWNS."); false when it is not one.
bool valid_database_name(const drive_map& drives, const std::string& name);

// The settings of the command: those of QUORIL, with the database `chosen`
// on the command line in place of the one it names. Without QUORIL only a
// chosen name will do. Sets `error` and gives nothing when there is no
// usable database name.
std::optional<settings> database_settings(record_files& files, const std::optional<std::string>& chosen,
                                          bool& settings_found, std::string& error);

// The folder a database's files live in.
std::string database_folder(const drive_map& drives, const std::string& database_name);

// The entries of a folder that answer to a resolved DOS name in any case.
std::vector<std::string> entries_named(const std::string& folder, const dos_path& wanted);

// A database name without its drive and point ("VALLEY").
std::string bare_name(const std::string& database_name);

// Whether a done flag says the polygon is stored (its numeric value is not 0).
bool is_done(const area_record& record);

// Reads polygon `area`'s slot of the geometry file open on `slot_file` by
// the editor's rules: the header (a node count that is not a whole number
// from 0 to 72 fails with "BD"), then every one of its 72 node records, so
// that what the editor cannot load ("EF" on an end-of-file byte inside the
// slot or a slot short of its records) fails here too. `record` is the
// record read last, the one a failure met.
void read_slot(record_files& files, int slot_file, long long area, stored_polygon& polygon, long long& record);

// What `kestran check` finds in the database's files, read as they stand.
struct examination {
    std::string refusal;             // the database cannot be examined at all (no definition, or none readable)
    std::vector<std::string> lines;  // each finding as "FILE: what", in code page 437
    // The first finding about the text of a record export would write: a
    // status record, a node or header record of a done area's slot, a
    // variable's record.
    std::optional<std::string> record_finding;
    long long areas = -1;  // the areas the definition counts, when it counts them soundly
    long long polygons = 0;
};

// Reads every file of the database as check does; the outlines' shapes and
// how they lie with their neighbours are looked at only `with_outlines`.
examination examine_database(record_files& files, const settings& names, bool with_outlines);

// Reads the definition, every status record, the polygons of the done areas
// and the variable file when it exists; what check tells about a record of
// them fails the read as well, so that nothing is written from a record the
// reader would take otherwise than its bytes say. On failure sets `error` to the file
// and the reason (and for a polygon slot the area and record).
std::optional<database_contents> load_database(record_files& files, const settings& names, std::string& error);

// Writes the variable file of `database_name` ("C:TOWNS."): the count, then
// each variable's name and one value per area of `planned_count`. Throws
// the record layer's failure.
void write_variable_file(record_files& files, const std::string& database_name, const decimal& planned_count,
                         const std::vector<variable>& variables);

// A record layer failure in plain words ("the file ends early (EF)").
std::string describe(const failure& f);

}  // namespace kestran::gis

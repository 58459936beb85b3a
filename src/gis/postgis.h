// A table of a PostgreSQL database with PostGIS as what export writes and
// import reads. The data set is "PG:" and a libpq connection string
// ("dbname=maps host=gis.example user=ann", "service=maps", or a
// postgresql:// URI); the password comes from where libpq looks for one
// (PGPASSWORD, the password file PGPASSFILE or ~/.pgpass, a service file).
// A password written into the connection string itself is hidden from every
// message: the connection is shown without it, and GDAL's messages have it
// replaced.
//
// An export writes the table in one transaction, so that another connection
// reads the old rows or the new ones and never a part; a failure, the server
// going away among them, rolls it back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gis/gdal_support.h"

namespace kestran::gis {

// The field that tells whose areas a row holds in a table that several
// databases share (export --append): the database's name without drive
// and point.
inline constexpr const char* database_field = "database";

// Whether a data set names a PostgreSQL database ("PG:...", in any case).
bool names_postgis(std::string_view dataset);

struct postgis_target {
    std::string dataset;     // "PG:" and the connection string, for GDAL
    std::string shown;       // the same for messages, without any password
    std::string connection;  // the libpq connection string alone, for a connection of our own
};

// Reads the connection string after "PG:" with libpq's own parser and hides
// its password from GDAL's messages for the rest of the session. Nothing,
// with `error`, when libpq cannot read it.
std::optional<postgis_target> read_postgis_target(const std::string& dataset, std::string& error);

// Connects to the database, for writing when `update`, and makes sure it has
// the PostGIS extension. Nothing, with `error` one line saying why (the login
// refused, no such database, no PostGIS), when it cannot be used. Every
// statement of the session then waits at most `lock_timeout_seconds` for a
// lock another session holds, and the server ends the session soon after
// the program is gone, whatever ended it.
dataset_ptr open_postgis(const postgis_target& target, bool update, std::string& error, int lock_timeout_seconds = 10);

// The server's own words in a reason GDAL gave, without the statement that
// failed, which GDAL quotes before them, and without where in it.
std::string server_reason(std::string reason);

// The table `name` of the database (in the schema public when the name
// gives none), or nothing when there is none. PostgreSQL tells names apart by
// letter case, so a table whose name differs from `name` only in case is
// another table, and not found.
OGRLayerH find_table(GDALDatasetH dataset, const std::string& name);

// The table `name`, else the table of that name as export makes it (lower
// case, as SQL users write names), or nothing.
OGRLayerH find_table_as_written(GDALDatasetH dataset, const std::string& name);

// The name of a table that GDAL would take for `name` though its letters
// differ in case, which keeps GDAL from making a table `name` beside it; ""
// when there is none.
std::string table_in_other_case(GDALDatasetH dataset, const std::string& name);

// An attribute filter that picks the rows of one database by its name, the
// name quoted as an SQL literal.
std::string rows_of_database(const std::string& name);

}  // namespace kestran::gis

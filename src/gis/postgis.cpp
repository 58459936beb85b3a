/*
 * Turns a "PG:" data set name into an open GDAL session on a PostGIS database and finds tables in
 * it. read_postgis_target makes one form of the name for GDAL, one for messages and one for libpq;
 * open_postgis connects with the first and quotes the second in its errors. Whether a statement
 * worked is judged by what take_gdal_error gives after it, so leftover messages are dropped before
 * the next one. The table lookups stack: GDAL's own search, then a check of the exact name, then a
 * second try with the laundered name.
 */
#include "gis/postgis.h"

#include "gis/postgis_table.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kestran::gis {

namespace {

// Kept in capitals because names_postgis raises only the data set's letters before it compares.
constexpr std::string_view prefix = "PG:";

// Frees the array PQconninfoParse allocates on each way out of read_postgis_target.
struct conninfo_closer {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// A connection string value as libpq reads it back: bare when it can be,
// else in single quotes with quote and backslash escaped.
std::string quoted_value(const std::string& value) {
    // The test for an empty value is needed because none_of is true of an empty string, and libpq
    // wants an empty value written as ''. So ann stays bare, while it's me becomes 'it\'s me'.
    const bool bare = !value.empty() && std::none_of(value.begin(), value.end(), [](unsigned char c) {
        return std::isspace(c) != 0 || c == '\'' || c == '\\';
    });
    if (bare) return value;
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// The reason GDAL gave, without the call that failed in front of it.
std::string connection_reason() {
    std::string reason = take_gdal_error();
    constexpr std::string_view call = "PQconnectdb failed.";
    // Cuts the call and the blanks after it. When nothing but blanks follows, the search gives
    // npos, the whole text goes and the general reason below is used.
    if (reason.starts_with(call)) reason.erase(0, reason.find_first_not_of(' ', call.size()));
    return reason.empty() ? "the server refused the connection" : reason;
}

}  // namespace

bool names_postgis(std::string_view dataset) {
    // The length is tested first so that std::equal does not read past the end of a shorter name.
    return dataset.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), dataset.begin(),
                      [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

std::optional<postgis_target> read_postgis_target(const std::string& dataset, std::string& error) {
    // Cuts three characters without looking at them, so the caller must have asked names_postgis
    // first; substr throws on a shorter text.
    const std::string connection = dataset.substr(prefix.size());
    char* problem = nullptr;
    const std::unique_ptr<PQconninfoOption, conninfo_closer> options(PQconninfoParse(connection.c_str(), &problem));
    if (!options) {
        // libpq's reason quotes the text it stumbled on, which may be a
        // password: it is not shown.
        PQfreemem(problem);
        error =
            "the connection string after PG: is not one libpq reads (keyword=value pairs such as "
            "'dbname=maps host=server', or a postgresql:// URI)";
        return std::nullopt;
    }
    postgis_target target{std::string(prefix) + connection, std::string(prefix), connection};
    std::string shown;
    // The array ends at an entry without a keyword, and an option the string did not set has a
    // null value. The pairs come out in libpq's order, and a URI is shown as keyword=value pairs
    // too.
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val == nullptr) continue;
        if (std::string_view(option->keyword) == "password") {
            hide_in_gdal_messages(option->val);
            continue;
        }
        if (!shown.empty()) shown += ' ';
        shown += std::string(option->keyword) + "=" + quoted_value(option->val);
    }
    target.shown += shown;
    return target;
}

dataset_ptr open_postgis(const postgis_target& target, bool update, std::string& error, int lock_timeout_seconds) {
    if (GDALGetDriverByName("PostgreSQL") == nullptr) {
        error = "this GDAL has no PostgreSQL driver";
        return nullptr;
    }
    // Names the one driver that may try the string, so no other driver of GDAL's answers for it.
    const char* const drivers[] = {"PostgreSQL", nullptr};
    dataset_ptr dataset(GDALOpenEx(
        target.dataset.c_str(), GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY) | GDAL_OF_VERBOSE_ERROR,
        drivers, nullptr, nullptr));
    if (!dataset) {
        error = "cannot connect to " + target.shown + ": " + connection_reason();
        return nullptr;
    }
    // Without PostGIS the driver would keep outlines as bare bytes that no
    // GIS reads as geometry.
    OGRLayerH answer = GDALDatasetExecuteSQL(
        dataset.get(), "SELECT extversion FROM pg_catalog.pg_extension WHERE extname = 'postgis'", nullptr, nullptr);
    const feature_ptr version(answer != nullptr ? OGR_L_GetNextFeature(answer) : nullptr);
    if (answer != nullptr) GDALDatasetReleaseResultSet(dataset.get(), answer);
    // No row has two causes. With no message from GDAL the query ran and found no extension; with
    // one, the query itself failed.
    if (!version) {
        const std::string reason = take_gdal_error();
        error = reason.empty() ? "the database of " + target.shown +
                                     " has no PostGIS extension (its owner adds it with CREATE EXTENSION postgis)"
                               : "cannot read the extensions of " + target.shown + ": " + reason;
        return nullptr;
    }
    (void)take_gdal_error();
    // PostgreSQL takes a bare number here as milliseconds, so the default of 10 seconds is sent as
    // 10000; 0 would turn the limit off.
    const std::string wait = "SET lock_timeout = " + std::to_string(lock_timeout_seconds * 1000);
    OGRLayerH none = GDALDatasetExecuteSQL(dataset.get(), wait.c_str(), nullptr, nullptr);
    if (none != nullptr) GDALDatasetReleaseResultSet(dataset.get(), none);
    // SET returns no rows, so a null layer proves nothing; only a message means failure.
    if (const std::string reason = take_gdal_error(); !reason.empty()) {
        error = "cannot set how long " + target.shown + " waits for a lock: " + server_reason(reason);
        return nullptr;
    }
    {
        // A server before PostgreSQL 14 has no such check; the lock timeout
        // still bounds what a session left behind can hold up.
        const quiet_gdal quiet;
        // In milliseconds: while a statement runs, the server looks about once a second whether
        // the client is still connected.
        none = GDALDatasetExecuteSQL(dataset.get(), "SET client_connection_check_interval = 1000", nullptr, nullptr);
        if (none != nullptr) GDALDatasetReleaseResultSet(dataset.get(), none);
        (void)take_gdal_error();
    }
    return dataset;
}

std::string server_reason(std::string reason) {
    std::size_t start = std::string::npos;
    for (const std::string_view words : {"ERROR: ", "FATAL: ", "server closed the connection",
                                         "no connection to the server", "terminating connection"})
        start = std::min(start, reason.find(words));
    if (start != std::string::npos) reason.erase(0, start);
    if (const std::size_t line = reason.find(" LINE "); line != std::string::npos) {
        const std::size_t hint = reason.find(" HINT: ", line);
        // Without a hint everything from LINE on goes; with one, only the part up to it.
        reason.erase(line, hint == std::string::npos ? std::string::npos : hint - line);
    }
    return reason;
}

namespace {

// The table GDAL finds for `name`, which it looks up regardless of case.
OGRLayerH table_like(GDALDatasetH dataset, const std::string& name) {
    const quiet_gdal quiet;
    return GDALDatasetGetLayerByName(dataset, name.c_str());
}

// GDAL names a table of the schema public without its schema.
constexpr std::string_view public_schema = "public.";

bool names_table(const std::string& name, OGRLayerH layer) {
    const std::string_view found = OGR_L_GetName(layer);
    // "public.areas" matches a layer GDAL calls "areas", but "gis.areas" matches only a layer of
    // that full name.
    return name == found || (name.starts_with(public_schema) && name.substr(public_schema.size()) == found);
}

}  // namespace

OGRLayerH find_table(GDALDatasetH dataset, const std::string& name) {
    OGRLayerH layer = table_like(dataset, name);
    return layer != nullptr && names_table(name, layer) ? layer : nullptr;
}

OGRLayerH find_table_as_written(GDALDatasetH dataset, const std::string& name) {
    OGRLayerH layer = find_table(dataset, name);
    // The exact name wins when both tables exist. For "Valley Soils" the second try is
    // "valley_soils".
    return layer != nullptr ? layer : find_table(dataset, laundered_table_name(name));
}

std::string table_in_other_case(GDALDatasetH dataset, const std::string& name) {
    if (OGRLayerH layer = table_like(dataset, name); layer != nullptr && !names_table(name, layer))
        return OGR_L_GetName(layer);
    // GDAL finds a table by its own case only, but makes none beside another
    // of the same letters.
    const std::string bare = name.starts_with(public_schema) ? name.substr(public_schema.size()) : name;
    // For "public.Areas" this looks for "Areas" in other letters: a layer "areas" is returned,
    // "Areas" itself is passed over, and "gis.areas" does not match because its schema is part of
    // its name.
    for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
        std::string other = OGR_L_GetName(GDALDatasetGetLayer(dataset, i));
        if (other != bare && EQUAL(other.c_str(), bare.c_str())) return other;
    }
    return "";
}

std::string rows_of_database(const std::string& name) {
    // For the database VALLEY this gives "database" = 'VALLEY'.
    return quoted_identifier(database_field) + " = " + quoted_literal(name);
}

}  // namespace kestran::gis

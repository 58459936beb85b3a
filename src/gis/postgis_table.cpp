/*
 * Builds the SQL text that table exports and imports need, runs statements through the GDAL
 * session, and cancels the running one when a signal asks the program to end. Names and values are
 * put into SQL through the quoting functions, which the catalog queries share by way of
 * regclass_of. Those queries serve messages and titles: they run quietly, and a failure looks like
 * an empty answer. run_statement and first_value do report errors, and empty GDAL's messages first
 * so that an older one is not taken for theirs. cancel_on_signal works beside all this, with its
 * own thread and its own libpq connection.
 */
#include "gis/postgis_table.h"

#include <libpq-fe.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "gis/names.h"
#include "gis/postgis.h"

namespace kestran::gis {

std::string quoted_identifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        // A quote inside the name is doubled: a"b becomes "a""b". Quoting also keeps the letter
        // case, which PostgreSQL would otherwise fold.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string quoted_table(const std::string& name) {
    // Only the first point parts schema from table: gis.soil.v2 becomes "gis"."soil.v2".
    // laundered_table_name must split at the same place.
    const std::size_t point = name.find('.');
    if (point == std::string::npos) return quoted_identifier(name);
    return quoted_identifier(std::string_view(name).substr(0, point)) + "." +
           quoted_identifier(std::string_view(name).substr(point + 1));
}

std::string quoted_literal(std::string_view text) {
    // With a backslash in it, the escape form, whose meaning does not hang
    // on the server's standard_conforming_strings.
    const bool escapes = text.find('\\') != std::string_view::npos;
    std::string quoted = escapes ? "E'" : "'";
    for (const char c : text) {
        // Doubling serves both forms: it's becomes 'it''s', and a\b becomes E'a\\b'.
        if (c == '\'' || (escapes && c == '\\')) quoted += c;
        quoted += c;
    }
    return quoted + "'";
}

namespace {

// Changes only A to Z, whatever the locale, so the bytes of a UTF-8 letter stay whole.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool unquoted_character(char c) {
    // isalnum is undefined for negative values, hence the unsigned byte. Bytes from 0x80 up are
    // kept, so UTF-8 letters survive.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0 || c == '_';
}

// A table name's part: what an unquoted name may hold, in lower case.
std::string laundered_part(std::string_view part) {
    std::string name;
    // Each other byte becomes one underscore, so the length stays the same: "Soil-Type 2" gives
    // "soil_type_2".
    for (const char c : part) name += unquoted_character(c) ? ascii_lower(c) : '_';
    return name;
}

}  // namespace

std::string laundered_table_name(std::string_view name) {
    const std::size_t point = name.find('.');
    if (point == std::string_view::npos) return laundered_part(name);
    return laundered_part(name.substr(0, point)) + "." + laundered_part(name.substr(point + 1));
}

std::vector<std::string> table_field_names(const std::vector<std::string>& variables,
                                           const std::vector<std::string>& taken) {
    // The longest name PostgreSQL keeps whole.
    constexpr std::size_t longest = 63;
    std::vector<std::string> wanted;
    for (const std::string& variable : variables) {
        std::string lower;
        for (const char c : variable) lower += ascii_lower(c);
        // Four bytes are held back for "var_", so a base of 59 still fits the 63 once it is
        // prefixed: a base "geom" that is taken becomes "var_geom".
        std::string base = field_names({lower}, {}, longest - 4).front();
        if (std::find(taken.begin(), taken.end(), base) != taken.end()) base = "var_" + base;
        wanted.push_back(base);
    }
    // The first pass saw one name at a time; this one gets the whole list together with the taken
    // names.
    return field_names(wanted, taken, longest);
}

std::string run_statement(GDALDatasetH dataset, const std::string& sql) {
    (void)take_gdal_error();
    OGRLayerH answer = GDALDatasetExecuteSQL(dataset, sql.c_str(), nullptr, nullptr);
    if (answer != nullptr) GDALDatasetReleaseResultSet(dataset, answer);
    // A null answer is normal for a statement without rows, so success is the absence of a
    // message, returned as "".
    const std::string reason = take_gdal_error();
    return reason.empty() ? "" : server_reason(reason);
}

std::optional<std::string> first_value(GDALDatasetH dataset, const std::string& sql, std::string& error) {
    (void)take_gdal_error();
    OGRLayerH answer = GDALDatasetExecuteSQL(dataset, sql.c_str(), nullptr, nullptr);
    std::string value;
    if (answer != nullptr) {
        const feature_ptr row(OGR_L_GetNextFeature(answer));
        // No row and a null value both leave the value empty; the caller cannot tell them from an
        // empty text.
        if (row && OGR_F_GetFieldCount(row.get()) > 0 && OGR_F_IsFieldSetAndNotNull(row.get(), 0))
            value = OGR_F_GetFieldAsString(row.get(), 0);
        GDALDatasetReleaseResultSet(dataset, answer);
    }
    // A message outweighs a value already read: the result is then nothing, with the reason in
    // error.
    if (const std::string reason = take_gdal_error(); !reason.empty()) {
        error = server_reason(reason);
        return std::nullopt;
    }
    return value;
}

bool gave_up_on_lock(const std::string& reason) { return reason.find("lock timeout") != std::string::npos; }

namespace {

// The table as the server's regclass of it, or NULL when there is none.
std::string regclass_of(const std::string& table) { return "to_regclass(" + quoted_literal(quoted_table(table)) + ")"; }

}  // namespace

std::string lock_holders(GDALDatasetH dataset, const std::string& table) {
    // Lists the other sessions that hold a lock on the table, not those still waiting for one.
    // Joining text with a null gives null in SQL, so coalesce keeps a missing column from wiping
    // out the whole entry. A table that does not exist matches no lock, which gives "".
    const std::string sql =
        "SELECT string_agg(DISTINCT 'user ' || coalesce(a.usename, '?') || coalesce(' (' || "
        "nullif(a.application_name, '') || ')', '') || coalesce(', ' || a.state, '') || coalesce(' since ' || "
        "to_char(a.xact_start, 'YYYY-MM-DD HH24:MI:SS TZ'), '') || ', process ' || a.pid, '; ') "
        "FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid "
        "WHERE l.locktype = 'relation' AND l.granted AND l.pid <> pg_backend_pid() AND l.relation = " +
        regclass_of(table);
    std::string error;
    const quiet_gdal quiet;
    const std::optional<std::string> holders = first_value(dataset, sql, error);
    return holders ? *holders : "";
}

std::vector<std::string> dependents_of(GDALDatasetH dataset, const std::string& table) {
    // A view hangs on a table through its rewrite rule, so the query goes from the dependency to
    // the rule and on to the relation that owns it. DISTINCT is needed because a view can depend
    // on several columns; the last condition leaves out rules of the table itself.
    const std::string sql =
        "SELECT DISTINCT c.oid::regclass::text FROM pg_catalog.pg_depend d "
        "JOIN pg_catalog.pg_rewrite r ON r.oid = d.objid JOIN pg_catalog.pg_class c ON c.oid = r.ev_class "
        "WHERE d.classid = 'pg_catalog.pg_rewrite'::regclass AND d.refclassid = 'pg_catalog.pg_class'::regclass "
        "AND d.refobjid = " +
        regclass_of(table) + " AND c.oid <> d.refobjid ORDER BY 1";
    std::vector<std::string> names;
    const quiet_gdal quiet;
    OGRLayerH answer = GDALDatasetExecuteSQL(dataset, sql.c_str(), nullptr, nullptr);
    if (answer == nullptr) return names;
    for (feature_ptr row(OGR_L_GetNextFeature(answer)); row; row.reset(OGR_L_GetNextFeature(answer)))
        names.emplace_back(OGR_F_GetFieldAsString(row.get(), 0));
    GDALDatasetReleaseResultSet(dataset, answer);
    (void)take_gdal_error();
    return names;
}

namespace {

// Export writes these two texts around a title and import knows its own comments by them. Changing
// either would keep titles in tables already written from being found.
constexpr std::string_view variable_words = "variable: ";
constexpr std::string_view written_by = " (written by kestran export)";

}  // namespace

std::string variable_comment(const std::string& title) {
    return std::string(variable_words) + title + std::string(written_by);
}

std::string title_from_comment(std::string_view comment) {
    if (!comment.starts_with(variable_words) || !comment.ends_with(written_by)) return "";
    comment.remove_prefix(variable_words.size());
    comment.remove_suffix(written_by.size());
    return std::string(comment);
}

std::vector<std::pair<std::string, std::string>> variable_titles(GDALDatasetH dataset, const std::string& table) {
    // Numbers from 1 up are the table's own columns, below that are system columns; a dropped
    // column keeps its catalog row and must be left out.
    const std::string sql =
        "SELECT a.attname::text AS field, pg_catalog.col_description(a.attrelid, a.attnum) AS comment "
        "FROM pg_catalog.pg_attribute a WHERE a.attnum > 0 AND NOT a.attisdropped AND a.attrelid = " +
        regclass_of(table);
    std::vector<std::pair<std::string, std::string>> titles;
    const quiet_gdal quiet;
    OGRLayerH answer = GDALDatasetExecuteSQL(dataset, sql.c_str(), nullptr, nullptr);
    if (answer == nullptr) return titles;
    for (feature_ptr row(OGR_L_GetNextFeature(answer)); row; row.reset(OGR_L_GetNextFeature(answer))) {
        // Column 1 is the comment, null where the field has none.
        if (!OGR_F_IsFieldSetAndNotNull(row.get(), 1)) continue;
        const std::string title = title_from_comment(OGR_F_GetFieldAsString(row.get(), 1));
        if (!title.empty()) titles.emplace_back(OGR_F_GetFieldAsString(row.get(), 0), title);
    }
    GDALDatasetReleaseResultSet(dataset, answer);
    (void)take_gdal_error();
    return titles;
}

void titles_from_comments(GDALDatasetH dataset, const std::string& table, std::vector<variable_field>& fields) {
    const std::vector<std::pair<std::string, std::string>> titles = variable_titles(dataset, table);
    // A field without a title in the comments keeps the one it had, as do all of them when the
    // query fails.
    for (variable_field& f : fields)
        for (const auto& [field, title] : titles)
            if (field == f.field) f.title = record_name_from_utf8(title, longest_variable_name);
}

// From here until the destructor the four signals do not end the program. Make and destroy the
// object in the same thread, because the mask it saves and restores is that thread's.
cancel_on_signal::cancel_on_signal(std::string connection, std::string backend)
    : connection_(std::move(connection)), backend_(std::move(backend)) {
    sigemptyset(&ending_);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending_, s);
    // Held in this thread before the watcher starts, so that the watcher,
    // which inherits the mask, takes them with sigtimedwait.
    pthread_sigmask(SIG_BLOCK, &ending_, &previous_);
    // Started last, since the watcher reads the signal set and both strings.
    watcher_ = std::thread([this] { watch(); });
}

cancel_on_signal::~cancel_on_signal() {
    done_ = true;
    // Joining before signal_ is read makes its value final. The wait is one tick at most, unless
    // the watcher is busy with its second connection.
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    // The watcher used the signal up, so it is raised again for its usual effect; this has to
    // follow the old mask, or it could stay blocked.
    if (const int s = signal_.load(); s != 0) ::raise(s);
}

void cancel_on_signal::watch() {
    // 50 million nanoseconds are 50 ms, the longest the watcher takes to notice done_ while it
    // waits.
    const timespec tick{0, 50'000'000};
    while (!done_) {
        const int s = sigtimedwait(&ending_, nullptr, &tick);
        // The tick ran out or the wait was interrupted; done_ is looked at again.
        if (s <= 0) continue;
        // Stored before connecting, so the signal is raised at the end even when the cancel does
        // not get through.
        signal_ = s;
        // A second connection of the same login asks the server to cancel
        // the session's statement; the export's own call then fails and it
        // rolls back.
        PGconn* other = PQconnectdb(connection_.c_str());
        // The number goes into the SQL unquoted, so nothing but digits is let through; all_of is
        // true of an empty string, hence the first test.
        const bool number = !backend_.empty() && std::all_of(backend_.begin(), backend_.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
        if (number && PQstatus(other) == CONNECTION_OK) {
            // Cancels the statement but leaves the session alive, so that it can still roll back.
            const std::string sql = "SELECT pg_cancel_backend(" + backend_ + ")";
            PQclear(PQexec(other, sql.c_str()));
        }
        // libpq wants this even for a connection that failed.
        PQfinish(other);
        // One cancel is enough; a later signal stays pending until the destructor restores the
        // mask.
        return;
    }
}

}  // namespace kestran::gis

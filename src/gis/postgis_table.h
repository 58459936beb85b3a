// What an export does to a PostGIS table beyond GDAL's reading and writing of
// rows: the names it gives a table and its fields, the statements it runs
// itself (a row replacement, comments, an index), how long a statement waits
// for a lock and who holds one it waits for, and the cancelling of its
// statement on the server when the command is asked to end.
//
// Every name that reaches a statement is quoted as an identifier and every
// text as a literal, so that no table, field or database name from outside
// changes what a statement does.
#pragma once

#include <atomic>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gis/gdal_support.h"
#include "gis/layer_variables.h"

namespace kestran::gis {

// A name as an SQL identifier: in double quotes, a double quote inside doubled.
std::string quoted_identifier(std::string_view name);
// A table name as GDAL takes it ("schema.table" or "table"), each part quoted.
std::string quoted_table(const std::string& name);
// A text as an SQL string literal: in single quotes, a single quote doubled.
std::string quoted_literal(std::string_view text);

// A table's name as SQL users write it without quotes, as ogr2ogr makes its
// tables: ASCII letters in lower case, every other character that an
// unquoted name cannot hold (blanks, punctuation) an underscore; a schema's
// point is kept.
std::string laundered_table_name(std::string_view name);

// The fields of a table's variables, named the same way: lower case,
// letters, digits and underscores; a variable whose name is one of the
// program's own fields (`taken`: area, name, ...) is called var_ and its
// name, so that it says what it is; none the same as another.
std::vector<std::string> table_field_names(const std::vector<std::string>& variables,
                                           const std::vector<std::string>& taken);

// How long a statement of an export waits for a lock that another session
// holds before it gives up, unless --lock-timeout says otherwise.
inline constexpr int default_lock_timeout_seconds = 10;

// Runs a statement that answers no rows; "" when it ran, else the server's
// reason.
std::string run_statement(GDALDatasetH dataset, const std::string& sql);
// The first value of the first row of a query; nothing, with `error`, when
// it failed; "" for no row or NULL.
std::optional<std::string> first_value(GDALDatasetH dataset, const std::string& sql, std::string& error);

// Whether a reason the server gave says that a statement gave up waiting for
// a lock.
bool gave_up_on_lock(const std::string& reason);

// The sessions other than this one that hold a lock on `table`, for a
// message: user, application, state and since when, as far as this role may
// read them ("" when none is seen).
std::string lock_holders(GDALDatasetH dataset, const std::string& table);

// The views (and other objects) that depend on `table` and would go with it.
std::vector<std::string> dependents_of(GDALDatasetH dataset, const std::string& table);

// The title of each variable field of `table` that an export wrote, from the
// field's comment, by field name (lower case, as the server keeps it).
std::vector<std::pair<std::string, std::string>> variable_titles(GDALDatasetH dataset, const std::string& table);

// The variables chosen from `table` take the titles their fields' comments
// keep, where an export wrote them.
void titles_from_comments(GDALDatasetH dataset, const std::string& table, std::vector<variable_field>& fields);

// The comment export writes on a variable's field, and the title read back
// from one ("" when the comment is not export's).
std::string variable_comment(const std::string& title);
std::string title_from_comment(std::string_view comment);

// While it lives, the signals that end a command do not end it at once: one
// that comes cancels the session's running statement on the server (through
// a second connection, since GDAL keeps its own), so that no statement is
// left queued there for a lock, and the export then rolls back and ends.
// When it goes, a signal that came acts.
class cancel_on_signal {
public:
    // `connection`: the libpq connection string; `backend`: the session's
    // server process (pg_backend_pid()).
    cancel_on_signal(std::string connection, std::string backend);
    ~cancel_on_signal();
    cancel_on_signal(const cancel_on_signal&) = delete;
    cancel_on_signal& operator=(const cancel_on_signal&) = delete;

    // Whether an ending signal came.
    bool signalled() const { return signal_ != 0; }

private:
    void watch();
    std::string connection_;
    std::string backend_;
    sigset_t ending_{};
    sigset_t previous_{};
    std::atomic<int> signal_ = 0;
    std::atomic<bool> done_ = false;
    std::thread watcher_;
};

}  // namespace kestran::gis

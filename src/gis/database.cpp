/*
 * Settles which map database a command works on, loads it whole into memory and writes its
 * variable file. database_settings gives a checked name; load_database takes the lock gate and
 * lets read_database go through the definition, the area records, the slots of done areas and the
 * variables, with examine_database as the last hurdle. All record files opened here share one file
 * number, so each must be closed, on failure too, before the next is opened. Loading turns record
 * layer failures into an error text naming the file, while write_variable_file lets them through
 * to its caller.
 */
#include "gis/database.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core/cp437.h"
#include "core/file_kinds.h"
#include "db/area_variables.h"
#include "db/definition.h"
#include "db/dos_name.h"
#include "db/locks.h"

namespace kestran::gis {

namespace {

constexpr int file_number = 1;

struct code_words {
    std::string_view code;
    std::string_view words;
};

// Searched from the top by describe; a code without a row here still gives a message, "error " and
// the code itself.
constexpr code_words failure_words[] = {
    {codes::end_of_file, "the file ends before the record"},
    {codes::open_failed, "the file is missing or cannot be opened"},
    {codes::record_too_long, "a record would be longer than its record length"},
    {codes::items_missing, "a record holds fewer items than it should"},
    {codes::out_of_range, "a record number is out of range"},
    {codes::write_refused, "the disk refused a write (disk full?)"},
    {codes::disk_failed, "the disk failed"},
    {codes::no_room, "the folder has no room for a new file"},
    {codes::bad_file_name, "the file name is not a DOS name"},
    {codes::close_refused, "the system refused to close the file"},
    {codes::bad_node_count, "a polygon header holds a bad node count"},
};

// Why the file `name` of the workspace could not be opened, when what stands
// there (a link followed) is no regular file: "it is a FIFO, not a file";
// else "".
std::string not_a_file_words(const drive_map& drives, const std::string& name) {
    const dos_path path = resolve_dos_name(drives, name, false, at_gis_names);
    for (const std::string& entry : entries_named(path.directory, path)) {
        struct stat info {};
        // stat follows links, so a link to a FIFO is told as a FIFO; an entry it cannot look at,
        // such as a dangling link, is passed over.
        if (::stat((path.directory + "/" + entry).c_str(), &info) != 0) continue;
        // A folder gets no words of its own here: the result stays "" and the caller falls back to
        // its general words for a refused open.
        if (const std::string kind = special_kind(info); !kind.empty() && !S_ISDIR(info.st_mode))
            return "it is " + kind + ", not a file";
    }
    return "";
}

// A failure reading the file `name`, in words; an open refused because the
// name holds a device, a FIFO or a socket says so.
std::string read_failure_words(const drive_map& drives, const std::string& name, const failure& f) {
    if (f.code() == codes::open_failed)
        if (const std::string why = not_a_file_words(drives, name); !why.empty()) return why + " (OE)";
    return describe(f);
}

}  // namespace

std::string describe(const failure& f) {
    const std::string code = f.code();
    for (const code_words& entry : failure_words)
        if (entry.code == code) return std::string(entry.words) + " (" + code + ")";
    return "error " + code;
}

// Checks the form by hand first, then lets the DOS name resolver have the last word on the drive
// and the characters.
bool valid_database_name(const drive_map& drives, const std::string& name) {
    if (name.size() < 2 || name.back() != '.') return false;
    const std::size_t colon = name.find(':');
    const std::string part = name.substr(colon == std::string::npos ? 0 : colon + 1);
    // Two to nine characters are one to eight and the point, and the first point must be the last
    // character. "C:TOWNS." leaves "TOWNS.", six long with its point at 5, and passes; "A.B." has
    // its first point at 1 instead of 3 and is refused.
    if (part.size() < 2 || part.size() > 9 || part.find('.') != part.size() - 1) return false;
    if (part.find_first_of("?* \"") != std::string::npos) return false;
    // Resolved only to see whether it throws; the path is dropped. A suffix has to be added
    // because the name as typed ends in its point.
    try {
        (void)resolve_dos_name(drives, name + "DBD", false, at_gis_names);
    } catch (const failure&) {
        return false;
    }
    return true;
}

std::optional<settings> database_settings(record_files& files, const std::optional<std::string>& chosen,
                                          bool& settings_found, std::string& error) {
    settings names;
    settings_found = false;
    try {
        read_settings(files, names);
        settings_found = true;
    } catch (const failure& f) {
        // With a name chosen on the command line an unreadable settings file is no error: the
        // defaults serve, and settings_found stays false to tell the caller.
        if (!chosen) {
            const dos_path path = resolve_dos_name(files.drives, std::string(settings_file_name), false, at_gis_names);
            // Missing means that the open failed and no entry of the folder answers to the name in
            // any letter case; an entry that is there but will not open gets other words.
            const bool missing = f.code() == codes::open_failed && entries_named(path.directory, path).empty();
            const std::string kind = f.code() == codes::open_failed ? not_a_file_words(files.drives, "QUORIL") : "";
            error = missing                          ? "there is no settings file QUORIL here to name the database"
                    : !kind.empty()                  ? "the settings file QUORIL cannot be read: " + kind
                    : f.code() == codes::open_failed ? "the settings file QUORIL cannot be opened"
                                                     : "the settings file QUORIL cannot be read: " + describe(f);
            error += "; name one with --database D:NAME.";
            return std::nullopt;
        }
        // Back to the defaults, so that nothing a read broken off halfway put into names is used.
        names = settings{};
    }
    if (chosen) names.database_name = *chosen;
    // Checked whichever way the name came, so a bad name in the settings file is refused just as a
    // typed one is.
    if (!valid_database_name(files.drives, names.database_name)) {
        error = "'" + names.database_name +
                "' is not a database name (an optional drive letter and colon, one to eight characters and a "
                "point, as in C:TOWNS.)";
        return std::nullopt;
    }
    return names;
}

// Throws the resolver's failure on a name that does not resolve, so the name should have passed
// valid_database_name first.
std::string database_folder(const drive_map& drives, const std::string& database_name) {
    return resolve_dos_name(drives, database_name + "DBD", false, at_gis_names).directory;
}

std::vector<std::string> entries_named(const std::string& folder, const dos_path& wanted) {
    std::vector<std::string> found;
    std::error_code error;
    // The error code forms do not throw: a folder that cannot be opened gives an empty list, and
    // an error on the way ends the list with what was found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (dos_name_matches(wanted, it->path().filename().string())) found.push_back(it->path().filename().string());
    // A folder is listed in no set order; sorting gives callers that take the first entry the same
    // one each time.
    std::sort(found.begin(), found.end());
    return found;
}

std::string bare_name(const std::string& database_name) {
    const std::size_t colon = database_name.find(':');
    std::string name = database_name.substr(colon == std::string::npos ? 0 : colon + 1);
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

bool is_done(const area_record& record) { return !decimal::parse(record.done_flag).is_zero(); }

// The caller opens and closes slot_file; a failure leaves it open and polygon partly filled, so
// polygon is to be used only after a normal return.
void read_slot(record_files& files, int slot_file, long long area, stored_polygon& polygon, long long& record) {
    const long long base = polygon_record_base(decimal::from_integer(area));
    decimal number;
    // Set before the read, here and in the loop, so that when the read throws the caller can name
    // the record that failed.
    record = base;
    hold_records(files, slot_file, base, polygon_slot_records);
    read_items(files, slot_file, base, {&number, &polygon.node_count});
    const decimal& nodes = polygon.node_count;
    if (!nodes.is_whole() || nodes.is_negative() || nodes > decimal(most_nodes))
        fail(codes::bad_node_count, at_gis_read);
    // Runs to most_nodes, not to the node count, so the whole slot must be readable. Node n goes
    // to index n and index 0 stays unused; with 72 nodes the last one is at base + 72, which makes
    // 73 records with the header.
    for (long long n = 1; n <= most_nodes; ++n) {
        const auto at = static_cast<std::size_t>(n);
        record = base + n;
        read_items(files, slot_file, record, {&polygon.stored_x[at], &polygon.stored_y[at]});
    }
}

namespace {
std::optional<database_contents> read_database(record_files& files, const settings& names, std::string& error);
}  // namespace

std::optional<database_contents> load_database(record_files& files, const settings& names, std::string& error) {
    // The files are read as one state: no save writes between their reads.
    // Where no operator had the database open, they are read unlocked, and
    // again under the lock when one opened it meanwhile.
    for (int round = 0; round < 2; ++round) {
        // Lives for one round: the gate is given up at the end of the round, before the next round
        // asks for its own.
        const database_gate gate(files, names, lock_mode::shared, false);
        if (gate.answer() == lock_answer::refused) {
            error = "the database " + names.database_name + " is being written by " + holder_text(gate.holder()) +
                    "; try again";
            return std::nullopt;
        }
        std::optional<database_contents> db = read_database(files, names, error);
        // The result, good or failed, stands if the lock was held, if the storage keeps no locks,
        // or if no holder file has appeared. Otherwise it is dropped and read again. A first
        // round's error text can remain after a good second round, so callers must go by the
        // returned value, not by error.
        if (!gate.unlocked() || !files.storage.keeps_locks() || !holder_file_present(files, names)) return db;
    }
    error = "the database " + names.database_name + " was opened by an operator while it was read; try again";
    return std::nullopt;
}

namespace {

std::optional<database_contents> read_database(record_files& files, const settings& names, std::string& error) {
    database_contents db;
    // Changed before each file is opened, so that the catch at the end names the file that failed.
    std::string file = names.database_name + "DBD";
    try {
        read_definition(files, names, db.values);
        const decimal& count = db.values.area_count;
        // Must come before to_integer and the resizing below, which rely on a whole number within
        // bounds.
        if (!count.is_whole() || count.is_negative() || count > decimal(most_areas)) {
            error = file + ": the area count " + count.file_form() + " is not a whole number from 0 to " +
                    std::to_string(most_areas);
            return std::nullopt;
        }
        const long long areas = count.to_integer();

        file = names.database_name + "REC";
        open_record_file(files, file, area_record_length, file_number);
        try {
            read_items(files, file_number, 1, {&db.title.area_name, &db.title.done_flag});
            db.areas.resize(static_cast<std::size_t>(areas));
            for (long long k = 1; k <= areas; ++k) {
                area_record& r = db.areas[static_cast<std::size_t>(k - 1)];
                // Record 1 is the title, so area k is in record k + 1 and at index k - 1: area 3
                // is read from record 4 into areas[2].
                read_items(files, file_number, k + 1,
                           {&r.area_name, &r.done_flag, &r.area_min_x, &r.area_max_x, &r.area_min_y, &r.area_max_y});
            }
        } catch (...) {
            // Frees the shared file number, then passes the failure on to the outer catch, which
            // puts it into words.
            close_after_failure(files, file_number);
            throw;
        }
        // Closed outside the try, so a failure of the close itself does not lead to a second
        // close.
        close_record_file(files, file_number);

        // One place per area, done or not, so that areas and polygons can be walked with the same
        // index; an area not done keeps an empty one.
        db.polygons.resize(db.areas.size());
        bool any_done = false;
        for (const area_record& r : db.areas) any_done = any_done || is_done(r);
        // The geometry file is opened for reading only when some area is done, so this step asks
        // for none in a database without polygons.
        if (any_done) {
            file = names.database_name + "GEO";
            open_record_file(files, file, polygon_record_length, file_number);
            try {
                for (std::size_t i = 0; i < db.areas.size(); ++i) {
                    if (!is_done(db.areas[i])) continue;
                    stored_polygon polygon;
                    long long record = 0;
                    try {
                        read_slot(files, file_number, static_cast<long long>(i) + 1, polygon, record);
                    } catch (const failure& f) {
                        // This path returns instead of throwing, so the catch around the loop does
                        // not run and the file has to be closed here.
                        close_after_failure(files, file_number);
                        error = file + ": area " + std::to_string(i + 1) + ": record " + std::to_string(record) + ": " +
                                describe(f);
                        return std::nullopt;
                    }
                    db.polygons[i] = polygon;
                }
            } catch (...) {
                close_after_failure(files, file_number);
                throw;
            }
            close_record_file(files, file_number);
        }

        file = names.database_name + "INF";
        // The variable file is optional: without it the database loads with no variables.
        if (variable_file_exists(files, names)) {
            open_record_file(files, file, variable_record_length, file_number);
            try {
                decimal count_of_variables;
                read_items(files, file_number, 1, {&count_of_variables});
                // Bounds the count before it drives the loop, and closes the file by hand because
                // the return passes the catch by.
                if (!count_of_variables.is_whole() || count_of_variables.is_negative() ||
                    count_of_variables > decimal(1000)) {
                    close_after_failure(files, file_number);
                    error = file + ": the variable count " + count_of_variables.file_form() +
                            " is not a whole number from 0 to 1000";
                    return std::nullopt;
                }
                for (long long k = 1; k <= count_of_variables.to_integer(); ++k) {
                    variable v;
                    // Positions are worked out from the planned count, but only as many values are
                    // read as there are areas counted, so each variable has a value for every
                    // index of db.areas.
                    read_items(files, file_number, variable_block_start(db.values.planned_count, k), {&v.name});
                    v.values.resize(static_cast<std::size_t>(areas));
                    for (long long j = 1; j <= areas; ++j)
                        read_items(files, file_number, variable_value_record(db.values.planned_count, k, j),
                                   {&v.values[static_cast<std::size_t>(j - 1)]});
                    db.variables.push_back(std::move(v));
                }
            } catch (...) {
                close_after_failure(files, file_number);
                throw;
            }
            close_record_file(files, file_number);
        }
    } catch (const failure& f) {
        error = file + ": " + read_failure_words(files.drives, file, f);
        return std::nullopt;
    }
    // Runs after every file above is closed and while load_database still holds its gate. The
    // outlines are not looked at, and findings that are neither a refusal nor about a record do
    // not stop the load.
    const examination found = examine_database(files, names, false);
    if (!found.refusal.empty() || found.record_finding) {
        // Findings are in code page 437 and error is UTF-8, hence the conversion; a refusal is
        // told before a record finding.
        error = cp437_text_to_utf8(found.refusal.empty() ? *found.record_finding : found.refusal);
        return std::nullopt;
    }
    return db;
}

}  // namespace

void write_variable_file(record_files& files, const std::string& database_name, const decimal& planned_count,
                         const std::vector<variable>& variables) {
    // Created before the try: if this throws, there is no open file to close.
    create_record_file(files, database_name + "INF", variable_record_length, file_number);
    try {
        write_items(files, file_number, 1, {decimal::from_integer(static_cast<long long>(variables.size()))});
        for (std::size_t k = 0; k < variables.size(); ++k) {
            const auto number = static_cast<long long>(k) + 1;
            write_items(files, file_number, variable_block_start(planned_count, number), {variables[k].name});
            // Goes by the length of the vector while the positions go by planned_count, so the
            // caller must give each variable one value per planned area.
            for (std::size_t j = 0; j < variables[k].values.size(); ++j)
                write_items(files, file_number,
                            variable_value_record(planned_count, number, static_cast<long long>(j) + 1),
                            {variables[k].values[j]});
        }
    } catch (...) {
        // Only closes the file: what was written up to the failure is not removed here, and the
        // caller gets the failure to deal with.
        close_after_failure(files, file_number);
        throw;
    }
    close_record_file(files, file_number);
}

}  // namespace kestran::gis

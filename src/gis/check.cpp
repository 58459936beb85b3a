// kestran check: every file of the database read as it stands, and each
// thing that does not hold together told on a line of its own.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>

#include "core/cp437.h"
#include "core/terminal_text.h"
#include "db/area_variables.h"
#include "db/definition.h"
#include "db/locks.h"
#include "gis/database.h"
#include "gis/database_crs.h"
#include "gis/gis.h"
#include "gis/map_rectangle.h"
#include "gis/number_text.h"
#include "gis/options.h"
#include "gis/raw_records.h"
#include "topology/rings.h"

namespace kestran::gis {

namespace {

constexpr std::string_view check_usage =
    "usage: kestran check [--database D:NAME.]\n"
    "Reads every file of the database and reports, one line each, what does not hold together:\n"
    "status extents that differ from the stored polygon, a done flag without a polygon, a node\n"
    "count above 72, number text that does not parse, records shorter than their length, a\n"
    "definition whose counts disagree with the status file, a CRS file NAME.PRJ that cannot\n"
    "be read, an outline with fewer than 3 distinct nodes or crossing itself, two areas that\n"
    "overlap (with the area of the overlap), nodes outside the map rectangle, a slot written in\n"
    "part, a definition file longer than any definition or with bytes after its end. Exit\n"
    "status 0 when all is sound, 1 otherwise. Nothing is written; export refuses what is\n"
    "told about a record it would write.\n"
    "  --database NAME  the database instead of the one the settings file QUORIL names\n";

// --database is followed by a value, --help stands alone.
const std::array<known_option, 2> check_options = {{{"database", true}, {"help", false}}};

// A line of the check: the database's texts (its name, its files' bytes) are
// code page 437, shown as the screen shows them, and safe for a terminal.
std::string shown(const std::string& line) { return terminal_safe(cp437_text_to_utf8(line)); }

struct report {
    std::vector<std::string> lines;
    long long problems = 0;
    // While set, what is told is about the text of a record export would
    // write: the first such finding is kept.
    bool about_records = false;
    std::optional<std::string> record_finding;
    void line(const std::string& file, const std::string& what) {
        lines.push_back(file + ": " + what);
        if (about_records && !record_finding) record_finding = lines.back();
        ++problems;
    }
};

// Tells what is found while it lives as about a record's text.
class about_records {
public:
    explicit about_records(report& r) : r_(r), before_(r.about_records) { r_.about_records = true; }
    ~about_records() { r_.about_records = before_; }
    about_records(const about_records&) = delete;
    about_records& operator=(const about_records&) = delete;

private:
    report& r_;
    bool before_;
};

// A database file opened for reading as it stands; nothing when there is no
// such file.
std::unique_ptr<raw_file> open_file(const drive_map& drives, const std::string& name) {
    // The path is built from the entry the directory holds, not from the DOS name; when several
    // entries match, the first is taken.
    const dos_path path = resolve_dos_name(drives, name, false, at_gis_names);
    const std::vector<std::string> found = entries_named(path.directory, path);
    if (found.empty()) return nullptr;
    return std::make_unique<raw_file>(path.directory + "/" + found.front());
}

// The longest text a definition may have: six numbers of at most 50
// characters, their commas and a line end, with room to spare.
constexpr std::size_t longest_definition_text = 4096;

// Rounds up to a multiple of the block size: with 128-byte blocks 129 becomes 256, while 128 and 0
// stay as they are.
std::uint64_t whole_blocks(std::uint64_t bytes) { return (bytes + block_size - 1) / block_size * block_size; }

// The length of a file the record layer wrote, which writes whole 128-byte
// blocks; and, when its last record is known (`records` records of
// `length`), nothing longer than the blocks that hold them, and nothing but
// end-of-file bytes after that record. Only the bytes after the last
// record are read, at most a block of them.
void check_length(report& r, const std::string& name, raw_file& file, std::uint64_t records, std::size_t length,
                  bool trailing_bytes_matter) {
    // A broken last block does not end the check, so one file can get this line and one of those
    // below.
    if (file.size() % block_size != 0)
        r.line(name, "is " + std::to_string(file.size()) + " bytes long, not a whole number of " +
                         std::to_string(block_size) + "-byte blocks");
    // The offset just past the last record: 3 records of 60 bytes end at 180, and the two blocks
    // that hold them allow 256 bytes.
    const std::uint64_t last = records * length;
    if (file.size() > whole_blocks(last)) {
        r.line(name, "is " + std::to_string(file.size()) + " bytes long, longer than the " +
                         std::to_string(whole_blocks(last)) + " bytes its definition allows");
        // Returning here keeps the read below small: a file that passes has less than one block
        // after its last record, whatever its size.
        return;
    }
    if (trailing_bytes_matter && file.size() > last) {
        const std::string_view after = file.bytes(last, static_cast<std::size_t>(file.size() - last));
        if (after.find_first_not_of(static_cast<char>(eof_byte)) != std::string_view::npos)
            r.line(name, "holds bytes after its last record (record " + std::to_string(records) + ")");
    }
}

// The record layer writes a slot whole: a file that ends inside the slot of
// an area not marked done, after bytes of it other than end-of-file bytes,
// holds what a write that did not finish left (a done area's slot is told
// as the editor fails to load it).
void check_last_slot(report& r, const std::string& name, raw_file& file, long long areas,
                     const std::vector<bool>& done) {
    constexpr std::uint64_t slot_length = std::uint64_t{polygon_slot_records} * polygon_record_length;
    const std::uint64_t whole_slots = file.size() / slot_length;
    const std::uint64_t part = file.size() % slot_length;
    if (part == 0 || whole_slots >= static_cast<std::uint64_t>(areas)) return;
    if (whole_slots < done.size() && done[static_cast<std::size_t>(whole_slots)]) return;
    const std::string_view bytes = file.bytes(whole_slots * slot_length, static_cast<std::size_t>(part));
    if (bytes.find_first_not_of(static_cast<char>(eof_byte)) == std::string_view::npos) return;
    const std::uint64_t first = whole_slots * polygon_slot_records + 1;
    r.line(name, "holds part of area " + std::to_string(whole_slots + 1) + "'s slot (records " + std::to_string(first) +
                     " to " + std::to_string(first + polygon_slot_records - 1) + "): the file ends at byte " +
                     std::to_string(file.size()) + ", inside record " +
                     std::to_string(file.size() / polygon_record_length + 1));
}

// The most bytes a definition file holds: six numbers of the 50 characters
// the reader takes, each on a line of its own, and the end-of-file byte, in
// whole blocks (a longer text written before a shorter one leaves the file
// its length).
constexpr std::uint64_t longest_definition_file = (6 * (50 + 2) + 1 + block_size - 1) / block_size * block_size;

// Nothing of a definition file lies after its end-of-file byte but more of
// them, and the file is no longer than a definition ever makes it.
void check_definition_end(report& r, const std::string& name, raw_file& file, std::size_t text_length) {
    if (file.size() > longest_definition_file)
        r.line(name, "is " + std::to_string(file.size()) + " bytes long, longer than any definition (" +
                         std::to_string(longest_definition_file) + " bytes at most)");
    const std::uint64_t after = text_length + 1;
    if (file.size() <= after) return;
    const std::string_view rest =
        file.bytes(after, static_cast<std::size_t>(std::min(file.size(), longest_definition_file) - after));
    if (const std::size_t other = rest.find_first_not_of(static_cast<char>(eof_byte)); other != std::string_view::npos)
        r.line(name, "holds bytes after its end-of-file byte (from byte " + std::to_string(after + other + 1) + ")");
}

// Takes the place of a polygon's header when there is no geometry file, so that one test for a
// missing slot covers both cases.
raw_record missing_record() {
    raw_record record;
    record.missing = true;
    return record;
}

// An item in quotes for a report line, without the blanks that pad a record.
std::string quoted(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // A text of blanks alone gives two quotes with nothing between. The test is needed because
    // substr throws when it is handed npos as its start.
    const std::string bare =
        first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
    return "'" + bare + "'";
}

std::string record_words(long long n) { return "record " + std::to_string(n); }

// The numbers of a fixed-length record from item `first` on, each reported
// when its text is not a number; nothing when the record is missing or any
// number is bad.
std::optional<std::vector<decimal>> record_numbers(report& r, const std::string& file, const std::string& where,
                                                   const raw_record& record, std::size_t first, std::size_t count) {
    // end_of_file_at counts bytes from 1, and 0 means there is none. Such a record is given up at
    // once, without judging its items.
    if (record.end_of_file_at > 0) {
        r.line(file, where + " holds an end-of-file byte at byte " + std::to_string(record.end_of_file_at) +
                         ", where the editor stops (EF)");
        return std::nullopt;
    }
    // Only told, not refused: a short record whose items are all there and all numbers still gives
    // its numbers to the caller.
    if (record.short_record) r.line(file, where + " is shorter than its length");
    // Items beyond those asked for are ignored. For a status record `first` is 2 and `count` 4, so
    // at least six items are needed: the name, the done flag and four extents.
    if (record.items.size() < first + count) {
        r.line(file, where + " holds " + std::to_string(record.items.size()) + " items, not " +
                         std::to_string(first + count));
        return std::nullopt;
    }
    std::vector<decimal> numbers;
    // A bad item does not end the loop, so every bad number of the record gets its own line.
    // Afterwards the whole record is refused, which means a caller that gets a list can rely on
    // exactly `count` numbers in it.
    bool sound = true;
    for (std::size_t i = first; i < first + count; ++i) {
        const std::optional<decimal> value = strict_number(record.items[i]);
        if (!value) {
            r.line(file,
                   where + ": item " + std::to_string(i + 1) + " " + quoted(record.items[i]) + " is not a number");
            sound = false;
        } else {
            numbers.push_back(*value);
        }
    }
    if (!sound) return std::nullopt;
    return numbers;
}

// What the editor would answer loading area k's slot: "" when it loads, else
// the record and the failure in words.
std::string editor_refusal(record_files& files, const std::string& geo, long long k) {
    // The slot is loaded through the record layer here, not through raw_file, so that a failure is
    // the one the editor itself would meet. File number 1 of `files` is used for this and has to
    // be free on entry.
    constexpr int file_number = 1;
    std::string refusal;
    try {
        open_record_file(files, geo, polygon_record_length, file_number);
    } catch (const failure& f) {
        return "the editor cannot open its slot: " + describe(f);
    }
    stored_polygon polygon;
    // Handed to read_slot by reference, so that the failure below can name the record at which
    // loading stopped.
    long long record = 0;
    try {
        read_slot(files, file_number, k, polygon, record);
    } catch (const failure& f) {
        refusal = record_words(record) + " stops the editor loading its slot: " + describe(f);
    }
    // Reached after a successful load as well: the number has to be free again before the next
    // area opens the same file under it.
    close_after_failure(files, file_number);
    return refusal;
}

// Expects four numbers in the order smallest X, largest X, smallest Y, largest Y, the order in
// which run_check gathers them from the nodes.
std::string extents_text(const std::vector<decimal>& e) {
    return e[0].file_form() + " to " + e[1].file_form() + " by " + e[2].file_form() + " to " + e[3].file_form();
}

// What the definition gives the rest of the check.
struct definition_reading {
    std::optional<decimal> loaded;
    long long areas = -1;  // when the area count is a sound whole number
    std::optional<std::vector<decimal>> rectangle;
};

// The definition's length, its end, its six numbers and the map rectangle.
definition_reading check_definition(report& r, const std::string& dbd, raw_file& file, const std::string& text) {
    if (file.size() % block_size != 0)
        r.line(dbd, "is " + std::to_string(file.size()) + " bytes long, not a whole number of " +
                        std::to_string(block_size) + "-byte blocks");
    check_definition_end(r, dbd, file, text.size());
    const std::vector<std::string> items = sequential_items(text);
    std::array<std::optional<decimal>, 6> values{};
    if (items.size() < values.size()) r.line(dbd, "holds " + std::to_string(items.size()) + " items, not 6");
    static constexpr std::array<const char*, 6> value_names = {"loaded count", "area count", "smallest X",
                                                               "largest X",    "smallest Y", "largest Y"};
    for (std::size_t i = 0; i < values.size() && i < items.size(); ++i) {
        values[i] = strict_number(items[i]);
        if (!values[i]) r.line(dbd, std::string("the ") + value_names[i] + " " + quoted(items[i]) + " is not a number");
    }
    definition_reading found;
    if (values[2] && values[3] && values[4] && values[5]) {
        if (!holds_added_area({*values[2], *values[3], *values[4], *values[5]}))
            r.line(dbd, "the map rectangle " + values[2]->file_form() + " " + values[3]->file_form() + " " +
                            values[4]->file_form() + " " + values[5]->file_form() +
                            " is too long for the status record of an area added later: the database cannot take "
                            "more areas");
        found.rectangle = std::vector<decimal>{*values[2], *values[3], *values[4], *values[5]};
    }
    found.loaded = values[0];
    const std::optional<decimal>& area_count = values[1];
    const bool sound_count =
        area_count && area_count->is_whole() && !area_count->is_negative() && *area_count <= decimal(most_areas);
    if (area_count && !sound_count)
        r.line(dbd, "the area count " + area_count->file_form() + " is not a whole number from 0 to " +
                        std::to_string(most_areas));
    if (sound_count) found.areas = area_count->to_integer();
    return found;
}

// What the status records give the rest of the check, of area k at k - 1.
struct status_reading {
    std::vector<std::optional<std::vector<decimal>>> extents;  // when readable
    std::vector<bool> done;
};

// The status file's title, its count of area records against the
// definition's, its length, each area's done flag and extents, and the
// loaded count against the areas marked done.
status_reading check_status(report& r, const std::string& rec, const std::string& dbd, raw_file& status,
                            const definition_reading& definition) {
    status_reading found;
    const long long areas = definition.areas;
    const raw_record title = status.record(area_record_length, 1);
    if (title.missing) {
        r.line(rec, "has no title record");
    } else {
        if (title.short_record) r.line(rec, "record 1 (the title) is shorter than its length");
        if (title.items.size() < 2) r.line(rec, "record 1 (the title) holds fewer than 2 items");
    }
    // Counted up to one record past the most a database has.
    long long held = 0;
    while (held <= most_areas && !status.record(area_record_length, held + 2).missing) ++held;
    if (held != areas)
        r.line(rec, "holds " + std::string(held > most_areas ? "more than " : "") +
                        std::to_string(std::min<long long>(held, most_areas)) + " area records but " + dbd +
                        " counts " + std::to_string(areas) + " areas");
    check_length(r, rec, status, static_cast<std::uint64_t>(areas) + 1, area_record_length, held == areas);
    long long done_count = 0;
    for (long long k = 1; k <= areas; ++k) {
        const about_records records(r);
        const raw_record record = status.record(area_record_length, k + 1);
        const std::string where = record_words(k + 1) + " (area " + std::to_string(k) + ")";
        if (record.missing) {
            found.extents.emplace_back();
            found.done.push_back(false);
            continue;
        }
        bool is_done_area = false;
        if (record.items.size() >= 2) {
            const std::optional<decimal> flag = strict_number(record.items[1]);
            if (!flag) r.line(rec, where + ": the done flag " + quoted(record.items[1]) + " is not a number");
            is_done_area = flag && !flag->is_zero();
        }
        found.done.push_back(is_done_area);
        if (is_done_area) ++done_count;
        found.extents.push_back(record_numbers(r, rec, where, record, 2, 4));
    }
    if (definition.loaded && *definition.loaded != decimal::from_integer(done_count))
        r.line(dbd, "the loaded count " + definition.loaded->file_form() + " disagrees with the " +
                        std::to_string(done_count) + " areas " + rec + " marks done");
    return found;
}

// An area's node records as read: its outline when every node is readable,
// the extents of the nodes read, and the nodes outside the map rectangle
// (the first of them told).
struct nodes_reading {
    std::vector<node_value> outline;
    bool readable = true;
    std::optional<std::vector<decimal>> extents;
    long long outside = 0;
    std::string first_outside;
};

nodes_reading read_nodes(report& r, const std::string& geo, raw_file& geometry, const std::string& area, long long base,
                         long long nodes, const std::optional<std::vector<decimal>>& rectangle) {
    nodes_reading found;
    for (long long n = 1; n <= nodes; ++n) {
        const raw_record node = geometry.record(polygon_record_length, base + n);
        const std::string where = record_words(base + n) + " (" + area + " node " + std::to_string(n) + ")";
        if (node.missing) {
            r.line(geo, where + " is missing");
            found.readable = false;
            break;
        }
        const std::optional<std::vector<decimal>> xy = record_numbers(r, geo, where, node, 0, 2);
        if (!xy) {
            found.readable = false;
            continue;
        }
        const decimal& x = (*xy)[0];
        const decimal& y = (*xy)[1];
        found.outline.push_back({to_double(x), to_double(y)});
        if (rectangle && (x < (*rectangle)[0] || x > (*rectangle)[1] || y < (*rectangle)[2] || y > (*rectangle)[3]) &&
            found.outside++ == 0)
            found.first_outside = "node " + std::to_string(n) + " at " + x.file_form() + " " + y.file_form();
        if (!found.extents) {
            found.extents = std::vector<decimal>{x, x, y, y};
        } else {
            auto& e = *found.extents;
            e[0] = std::min(e[0], x);
            e[1] = std::max(e[1], x);
            e[2] = std::min(e[2], y);
            e[3] = std::max(e[3], y);
        }
    }
    return found;
}

// The slot of area k, marked done: its header, its nodes, where they lie,
// its extents against its status record's, and what the editor refuses in
// it. Its outline when every node is readable.
std::optional<std::vector<node_value>> check_polygon(report& r, record_files& files, raw_file* geometry,
                                                     const std::string& rec, const std::string& geo, long long k,
                                                     const std::optional<std::vector<decimal>>& status_extents,
                                                     const std::optional<std::vector<decimal>>& rectangle) {
    std::optional<about_records> records(std::in_place, r);
    const long long base = polygon_record_base(decimal::from_integer(k));
    const long long problems_before = r.problems;
    const raw_record header = geometry ? geometry->record(polygon_record_length, base) : missing_record();
    const std::string area = "area " + std::to_string(k);
    if (header.missing) {
        r.line(geo, area + " is marked done in " + rec + " but has no polygon slot");
        return std::nullopt;
    }
    const std::optional<std::vector<decimal>> head =
        record_numbers(r, geo, record_words(base) + " (" + area + "'s header)", header, 0, 2);
    if (!head) return std::nullopt;
    if ((*head)[0] != decimal::from_integer(k)) {
        r.line(geo, area + " is marked done in " + rec + " but its slot holds polygon " + (*head)[0].file_form());
        return std::nullopt;
    }
    const decimal& nodes = (*head)[1];
    if (!nodes.is_whole() || nodes.is_negative()) {
        r.line(geo, area + ": the node count " + nodes.file_form() + " is not a whole number");
        return std::nullopt;
    }
    if (nodes > decimal(most_nodes)) {
        r.line(geo, area + ": the node count " + nodes.file_form() + " is above 72");
        return std::nullopt;
    }
    nodes_reading read = read_nodes(r, geo, *geometry, area, base, nodes.to_integer(), rectangle);
    records.reset();  // the extents export does not write; the slot as the editor loads it it does
    if (read.outside > 0)
        r.line(geo, area + ": " + read.first_outside + " lies outside the map rectangle " + extents_text(*rectangle) +
                        (read.outside > 1 ? " (and " + std::to_string(read.outside - 1) + " more of its nodes)" : ""));
    if (read.readable && read.extents && status_extents && *status_extents != *read.extents)
        r.line(rec, record_words(k + 1) + " (" + area + "): the extents " + extents_text(*status_extents) +
                        " differ from its polygon's " + extents_text(*read.extents));
    // The slot as the editor loads it, all 72 node records: what it
    // refuses is told when nothing above has told it already.
    records.emplace(r);
    if (r.problems == problems_before)
        if (const std::string refusal = editor_refusal(files, geo, k); !refusal.empty())
            r.line(geo, area + ": " + refusal);
    if (!read.readable) return std::nullopt;
    return std::move(read.outline);
}

// The geometry file's length and last slot, and the polygon of every area
// `done` marks; an unreadable file leaves no area done. The outlines read,
// of area k at k - 1.
std::vector<std::optional<std::vector<node_value>>> check_polygons(report& r, record_files& files,
                                                                   const std::string& rec, const std::string& geo,
                                                                   long long areas, const status_reading& status,
                                                                   const std::optional<std::vector<decimal>>& rectangle,
                                                                   std::vector<bool>& done) {
    const std::unique_ptr<raw_file> geometry_file = open_file(files.drives, geo);
    if (geometry_file && !geometry_file->readable()) {
        r.line(geo, "cannot be read: " + geometry_file->why());
        done.assign(done.size(), false);  // its polygons are not there to compare
    } else if (geometry_file && areas >= 0) {
        check_length(r, geo, *geometry_file, static_cast<std::uint64_t>(areas) * polygon_slot_records,
                     polygon_record_length, true);
        check_last_slot(r, geo, *geometry_file, areas, done);
    }
    std::vector<std::optional<std::vector<node_value>>> outlines(done.size());
    for (std::size_t i = 0; i < done.size(); ++i)
        if (done[i])
            outlines[i] = check_polygon(r, files, geometry_file.get(), rec, geo, static_cast<long long>(i) + 1,
                                        status.extents[i], rectangle);
    return outlines;
}

// The variable file's length, its count of variables, and each variable's
// name and value records for every area.
void check_variables(report& r, const std::string& inf, raw_file& variables_in, long long areas) {
    // However many variables it counts, no more than 1000 blocks of a
    // name and a value per area (nor less than the 128 kilobytes the
    // suite's programs may give a file they add variables to).
    const std::uint64_t most_records = std::max<std::uint64_t>(1 + 1000 * (static_cast<std::uint64_t>(areas) + 1),
                                                               128 * 1024 / variable_record_length + 1);
    check_length(r, inf, variables_in, most_records, variable_record_length, false);
    const raw_record first = variables_in.record(variable_record_length, 1);
    if (first.missing) {
        r.line(inf, "has no variable count record");
        return;
    }
    const auto count = record_numbers(r, inf, "record 1 (the variable count)", first, 0, 1);
    if (!count) return;
    const decimal& variables = (*count)[0];
    if (!variables.is_whole() || variables.is_negative() || variables > decimal(1000)) {
        r.line(inf, "the variable count " + variables.file_form() + " is not a whole number from 0 to 1000");
        return;
    }
    const decimal planned = decimal::from_integer(areas);
    const about_records records(r);
    for (long long v = 1; v <= variables.to_integer(); ++v) {
        const long long start = variable_block_start(planned, v);
        const raw_record name = variables_in.record(variable_record_length, start);
        const std::string which = "variable " + std::to_string(v);
        if (name.missing) {
            r.line(inf, which + " is counted but its records are missing");
            continue;
        }
        if (name.short_record) r.line(inf, record_words(start) + " (" + which + "'s name) is shorter than its length");
        for (long long j = 1; j <= areas; ++j) {
            const raw_record value = variables_in.record(variable_record_length, start + j);
            const std::string where = record_words(start + j) + " (" + which + ", area " + std::to_string(j) + ")";
            if (value.missing) {
                r.line(inf, where + " is missing");
                break;
            }
            (void)record_numbers(r, inf, where, value, 0, 1);
        }
    }
}

}  // namespace

int run_check(std::span<const std::string> args, context& c) {
    std::string error;
    const std::optional<parsed_options> options = parse_options(args, check_options, error);
    if (!options || !options->positional.empty()) {
        c.err << "kestran check: " << terminal_safe(options ? "it takes no file" : error) << '\n' << check_usage;
        return 2;
    }
    if (options->has("help")) {
        c.out << check_usage;
        return 0;
    }
    bool settings_found = false;
    const std::optional<settings> names = database_settings(c.files, options->value("database"), settings_found, error);
    if (!names) {
        c.err << "kestran check: " << shown(error) << '\n';
        return 1;
    }
    const examination found = examine_database(c.files, *names, true);
    if (!found.refusal.empty()) {
        c.err << shown("kestran check: " + found.refusal) << '\n';
        return 1;
    }
    for (const std::string& line : found.lines) c.out << shown(line) << '\n';
    const std::string& database = names->database_name;
    if (found.lines.empty()) {
        c.out << shown(database) << ": sound (" << found.areas << " areas, " << found.polygons << " polygons)\n";
        return 0;
    }
    c.out << shown(database) << ": " << found.lines.size() << (found.lines.size() == 1 ? " problem\n" : " problems\n");
    return 1;
}

examination examine_database(record_files& files, const settings& names, bool with_outlines) {
    examination found;
    const std::string& database = names.database_name;
    report r;
    const std::string dbd = database + "DBD", rec = database + "REC", geo = database + "GEO", inf = database + "INF";

    const std::unique_ptr<raw_file> definition_file = open_file(files.drives, dbd);
    if (!definition_file) {
        found.refusal = "there is no database " + database + " here (" + dbd + " is missing)";
        return found;
    }
    // The files are read as one state: no save writes between their reads.
    const database_gate gate(files, names, lock_mode::shared, false);
    if (gate.answer() == lock_answer::refused) {
        found.refusal =
            "the database " + database + " is being written by " + holder_text(gate.holder()) + "; try again";
        return found;
    }
    const std::optional<std::string> definition_text =
        definition_file->readable() ? definition_file->text_up_to(longest_definition_text) : std::nullopt;
    if (!definition_text) {
        found.refusal = dbd + " cannot be read: " +
                        (definition_file->why().empty() ? "it holds more text than a definition ever does"
                                                        : definition_file->why());
        return found;
    }
    const definition_reading definition = check_definition(r, dbd, *definition_file, *definition_text);
    const long long areas = definition.areas;

    status_reading status;
    const std::unique_ptr<raw_file> status_file = open_file(files.drives, rec);
    if (!status_file || !status_file->readable())
        r.line(rec, !status_file ? "is missing" : "cannot be read: " + status_file->why());
    else if (areas >= 0) status = check_status(r, rec, dbd, *status_file, definition);

    std::vector<bool> done = status.done;
    const auto outlines = check_polygons(r, files, rec, geo, areas, status, definition.rectangle, done);
    if (with_outlines)
        for (const std::string& problem : topology::outline_problems(outlines)) r.line(geo, problem);

    const std::unique_ptr<raw_file> variable_file = open_file(files.drives, inf);
    if (variable_file && !variable_file->readable()) r.line(inf, "cannot be read: " + variable_file->why());
    if (variable_file && variable_file->readable() && areas >= 0) check_variables(r, inf, *variable_file, areas);

    if (const database_crs kept = read_database_crs(files.drives, database); !kept.problem.empty())
        r.line(database + crs_suffix, "cannot be read: " + kept.problem);

    found.lines = std::move(r.lines);
    found.record_finding = std::move(r.record_finding);
    found.areas = areas;
    found.polygons = std::count(done.begin(), done.end(), true);
    return found;
}

}  // namespace kestran::gis

// kestran check: every file of the database read as it stands, and each
// thing that does not hold together told on a line of its own.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "db/area_variables.h"
#include "db/definition.h"
#include "gis/database.h"
#include "gis/database_crs.h"
#include "gis/gis.h"
#include "gis/number_text.h"
#include "gis/options.h"
#include "gis/raw_records.h"
#include "gis/simplify.h"

namespace kestran::gis {

namespace {

constexpr std::string_view check_usage =
    "usage: kestran check [--database D:NAME.]\n"
    "Reads every file of the database and reports, one line each, what does not hold together:\n"
    "status extents that differ from the stored polygon, a done flag without a polygon, a node\n"
    "count above 72, number text that does not parse, records shorter than their length, a\n"
    "definition whose counts disagree with the status file, a CRS file NAME.PRJ that cannot\n"
    "be read, an outline with fewer than 3 distinct nodes or crossing itself, two areas that\n"
    "overlap (with the area of the overlap). Exit status 0 when all is sound, 1 otherwise.\n"
    "Nothing is written.\n"
    "  --database NAME  the database instead of the one the settings file QUORIL names\n";

const std::array<known_option, 2> check_options = {{{"database", true}, {"help", false}}};

struct report {
    std::ostream& out;
    long long problems = 0;
    void line(const std::string& file, const std::string& what) {
        out << file << ": " << what << '\n';
        ++problems;
    }
};

// The bytes of a database file, or nothing when there is no such file or
// it cannot be read; then `unreadable` says why.
std::optional<std::string> file_bytes(const drive_map& drives, const std::string& name, std::string& unreadable) {
    unreadable.clear();
    const dos_path path = resolve_dos_name(drives, name, false, at_gis_names);
    const std::vector<std::string> found = entries_named(path.directory, path);
    if (found.empty()) return std::nullopt;
    const std::string file = path.directory + "/" + found.front();
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        unreadable = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 4096> block{};
    std::size_t count = 0;
    while ((count = std::fread(block.data(), 1, block.size(), in)) > 0) bytes.append(block.data(), count);
    const bool failed_read = std::ferror(in) != 0;
    const int why = errno;
    std::fclose(in);
    if (failed_read) {
        unreadable = std::strerror(why);
        return std::nullopt;
    }
    return bytes;
}

raw_record missing_record() {
    raw_record record;
    record.missing = true;
    return record;
}

// An item in quotes for a report line, without the blanks that pad a record.
std::string quoted(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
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
    if (record.short_record) r.line(file, where + " is shorter than its length");
    if (record.items.size() < first + count) {
        r.line(file, where + " holds " + std::to_string(record.items.size()) + " items, not " +
                         std::to_string(first + count));
        return std::nullopt;
    }
    std::vector<decimal> numbers;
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

std::string extents_text(const std::vector<decimal>& e) {
    return e[0].file_form() + " to " + e[1].file_form() + " by " + e[2].file_form() + " to " + e[3].file_form();
}

}  // namespace

int run_check(std::span<const std::string> args, context& c) {
    std::string error;
    const std::optional<parsed_options> options = parse_options(args, check_options, error);
    if (!options || !options->positional.empty()) {
        c.err << "kestran check: " << (options ? "it takes no file" : error) << '\n' << check_usage;
        return 2;
    }
    if (options->has("help")) {
        c.out << check_usage;
        return 0;
    }
    bool settings_found = false;
    const std::optional<settings> names = database_settings(c.files, options->value("database"), settings_found, error);
    if (!names) {
        c.err << "kestran check: " << error << '\n';
        return 1;
    }
    const std::string& database = names->database_name;
    report r{c.out};
    const std::string dbd = database + "DBD", rec = database + "REC", geo = database + "GEO", inf = database + "INF";

    // The definition.
    std::string unreadable;
    const std::optional<std::string> definition_bytes = file_bytes(c.files.drives, dbd, unreadable);
    if (!definition_bytes) {
        if (!unreadable.empty()) c.err << "kestran check: " << dbd << " cannot be read: " << unreadable << '\n';
        else c.err << "kestran check: there is no database " << database << " here (" << dbd << " is missing)\n";
        return 1;
    }
    const std::vector<std::string> items = sequential_items(*definition_bytes);
    std::array<std::optional<decimal>, 6> values{};
    if (items.size() < values.size()) r.line(dbd, "holds " + std::to_string(items.size()) + " items, not 6");
    static constexpr std::array<const char*, 6> value_names = {"loaded count", "area count", "smallest X",
                                                               "largest X",    "smallest Y", "largest Y"};
    for (std::size_t i = 0; i < values.size() && i < items.size(); ++i) {
        values[i] = strict_number(items[i]);
        if (!values[i]) r.line(dbd, std::string("the ") + value_names[i] + " " + quoted(items[i]) + " is not a number");
    }
    const std::optional<decimal>& loaded = values[0];
    const std::optional<decimal>& area_count = values[1];
    if (area_count && (!area_count->is_whole() || area_count->is_negative() || *area_count > decimal(most_areas)))
        r.line(dbd, "the area count " + area_count->file_form() + " is not a whole number from 0 to " +
                        std::to_string(most_areas));
    const long long areas =
        area_count && area_count->is_whole() && !area_count->is_negative() && *area_count <= decimal(most_areas)
            ? area_count->to_integer()
            : -1;

    // The status records.
    const std::optional<std::string> status_bytes = file_bytes(c.files.drives, rec, unreadable);
    std::vector<std::optional<std::vector<decimal>>> extents;  // of area k at k - 1, when readable
    std::vector<bool> done;
    if (!status_bytes) {
        r.line(rec, unreadable.empty() ? "is missing" : "cannot be read: " + unreadable);
    } else if (areas >= 0) {
        const raw_record title = fixed_record(*status_bytes, area_record_length, 1);
        if (title.missing) {
            r.line(rec, "has no title record");
        } else {
            if (title.short_record) r.line(rec, "record 1 (the title) is shorter than its length");
            if (title.items.size() < 2) r.line(rec, "record 1 (the title) holds fewer than 2 items");
        }
        long long held = 0;
        while (!fixed_record(*status_bytes, area_record_length, held + 2).missing) ++held;
        if (held != areas)
            r.line(rec, "holds " + std::to_string(held) + " area records but " + dbd + " counts " +
                            std::to_string(areas) + " areas");
        long long done_count = 0;
        for (long long k = 1; k <= areas; ++k) {
            const raw_record record = fixed_record(*status_bytes, area_record_length, k + 1);
            const std::string where = record_words(k + 1) + " (area " + std::to_string(k) + ")";
            if (record.missing) {
                extents.emplace_back();
                done.push_back(false);
                continue;
            }
            bool is_done_area = false;
            if (record.items.size() >= 2) {
                const std::optional<decimal> flag = strict_number(record.items[1]);
                if (!flag) r.line(rec, where + ": the done flag " + quoted(record.items[1]) + " is not a number");
                is_done_area = flag && !flag->is_zero();
            }
            done.push_back(is_done_area);
            if (is_done_area) ++done_count;
            extents.push_back(record_numbers(r, rec, where, record, 2, 4));
        }
        if (loaded && *loaded != decimal::from_integer(done_count))
            r.line(dbd, "the loaded count " + loaded->file_form() + " disagrees with the " +
                            std::to_string(done_count) + " areas " + rec + " marks done");
    }

    // The polygons of the areas marked done.
    const std::optional<std::string> geometry_bytes = file_bytes(c.files.drives, geo, unreadable);
    if (!unreadable.empty()) {
        r.line(geo, "cannot be read: " + unreadable);
        done.assign(done.size(), false);  // its polygons are not there to compare
    }
    std::vector<std::optional<std::vector<node_value>>> outlines(done.size());  // of area k at k - 1, when readable
    for (std::size_t i = 0; i < done.size(); ++i) {
        if (!done[i]) continue;
        const long long k = static_cast<long long>(i) + 1;
        const long long base = polygon_record_base(decimal::from_integer(k));
        const raw_record header =
            geometry_bytes ? fixed_record(*geometry_bytes, polygon_record_length, base) : missing_record();
        const std::string area = "area " + std::to_string(k);
        if (header.missing) {
            r.line(geo, area + " is marked done in " + rec + " but has no polygon slot");
            continue;
        }
        const std::optional<std::vector<decimal>> head =
            record_numbers(r, geo, record_words(base) + " (" + area + "'s header)", header, 0, 2);
        if (!head) continue;
        if ((*head)[0] != decimal::from_integer(k)) {
            r.line(geo, area + " is marked done in " + rec + " but its slot holds polygon " + (*head)[0].file_form());
            continue;
        }
        const decimal& nodes = (*head)[1];
        if (!nodes.is_whole() || nodes.is_negative()) {
            r.line(geo, area + ": the node count " + nodes.file_form() + " is not a whole number");
            continue;
        }
        if (nodes > decimal(most_nodes)) {
            r.line(geo, area + ": the node count " + nodes.file_form() + " is above 72");
            continue;
        }
        std::optional<std::vector<decimal>> polygon_extents;
        std::vector<node_value> outline;
        bool readable = true;
        for (long long n = 1; n <= nodes.to_integer(); ++n) {
            const raw_record node = fixed_record(*geometry_bytes, polygon_record_length, base + n);
            const std::string where = record_words(base + n) + " (" + area + " node " + std::to_string(n) + ")";
            if (node.missing) {
                r.line(geo, where + " is missing");
                readable = false;
                break;
            }
            const std::optional<std::vector<decimal>> xy = record_numbers(r, geo, where, node, 0, 2);
            if (!xy) {
                readable = false;
                continue;
            }
            outline.push_back({to_double((*xy)[0]), to_double((*xy)[1])});
            if (!polygon_extents) {
                polygon_extents = std::vector<decimal>{(*xy)[0], (*xy)[0], (*xy)[1], (*xy)[1]};
            } else {
                auto& e = *polygon_extents;
                e[0] = std::min(e[0], (*xy)[0]);
                e[1] = std::max(e[1], (*xy)[0]);
                e[2] = std::min(e[2], (*xy)[1]);
                e[3] = std::max(e[3], (*xy)[1]);
            }
        }
        if (readable) outlines[i] = std::move(outline);
        if (readable && polygon_extents && extents[i] && *extents[i] != *polygon_extents)
            r.line(rec, record_words(k + 1) + " (" + area + "): the extents " + extents_text(*extents[i]) +
                            " differ from its polygon's " + extents_text(*polygon_extents));
    }

    // The outlines themselves, and how they lie with their neighbours.
    for (const std::string& problem : outline_problems(outlines)) r.line(geo, problem);

    // The variable file, when there is one.
    const std::optional<std::string> variable_bytes = file_bytes(c.files.drives, inf, unreadable);
    if (!unreadable.empty()) r.line(inf, "cannot be read: " + unreadable);
    if (variable_bytes && areas >= 0) {
        const raw_record first = fixed_record(*variable_bytes, variable_record_length, 1);
        if (first.missing) {
            r.line(inf, "has no variable count record");
        } else if (const auto count = record_numbers(r, inf, "record 1 (the variable count)", first, 0, 1)) {
            const decimal& variables = (*count)[0];
            if (!variables.is_whole() || variables.is_negative() || variables > decimal(1000)) {
                r.line(inf, "the variable count " + variables.file_form() + " is not a whole number from 0 to 1000");
            } else {
                const decimal planned = decimal::from_integer(areas);
                for (long long v = 1; v <= variables.to_integer(); ++v) {
                    const long long start = variable_block_start(planned, v);
                    const raw_record name = fixed_record(*variable_bytes, variable_record_length, start);
                    const std::string which = "variable " + std::to_string(v);
                    if (name.missing) {
                        r.line(inf, which + " is counted but its records are missing");
                        continue;
                    }
                    if (name.short_record)
                        r.line(inf, record_words(start) + " (" + which + "'s name) is shorter than its length");
                    for (long long j = 1; j <= areas; ++j) {
                        const raw_record value = fixed_record(*variable_bytes, variable_record_length, start + j);
                        const std::string where =
                            record_words(start + j) + " (" + which + ", area " + std::to_string(j) + ")";
                        if (value.missing) {
                            r.line(inf, where + " is missing");
                            break;
                        }
                        (void)record_numbers(r, inf, where, value, 0, 1);
                    }
                }
            }
        }
    }

    // The CRS, when the database keeps one.
    if (const database_crs kept = read_database_crs(c.files.drives, database); !kept.problem.empty())
        r.line(database + crs_suffix, "cannot be read: " + kept.problem);

    if (r.problems == 0) {
        c.out << database << ": sound (" << areas << " areas, " << std::count(done.begin(), done.end(), true)
              << " polygons)\n";
        return 0;
    }
    c.out << database << ": " << r.problems << (r.problems == 1 ? " problem\n" : " problems\n");
    return 1;
}

}  // namespace kestran::gis

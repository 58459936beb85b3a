// kestran import: a polygon layer of a GIS format becomes the map database.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>

#include "core/held_signals.h"
#include "core/terminal_text.h"
#include "db/definition.h"
#include "db/device_list_file.h"
#include "db/dos_name.h"
#include "db/durable_move.h"
#include "db/locks.h"
#include "db/memory_disk.h"
#include "db/settings.h"
#include "gis/database.h"
#include "gis/database_crs.h"
#include "gis/feature_shapes.h"
#include "gis/fifo_watch.h"
#include "gis/gdal_support.h"
#include "gis/gis.h"
#include "gis/import_picture.h"
#include "gis/import_report.h"
#include "gis/layer_variables.h"
#include "gis/map_rectangle.h"
#include "gis/names.h"
#include "gis/number_text.h"
#include "gis/options.h"
#include "gis/paths.h"
#include "gis/postgis.h"
#include "gis/postgis_table.h"
#include "gis/report_target.h"
#include "topology/coverage.h"
#include "topology/keyhole.h"
#include "topology/node_bounds.h"
#include "topology/rings.h"

namespace kestran::gis {

using topology::mend_outline;
using topology::node_bounds;
using topology::outline_change;
using topology::outline_is_valid;
using topology::simplified_layer;

namespace {

constexpr std::string_view import_usage =
    "usage: kestran import SRC [--layer NAME] [--where FILTER] [--name-field FIELD] [--max-nodes N]\n"
    "                          [--parts largest|split] [--holes keep|fill] [--crs CRS]\n"
    "                          [--variables FIELD[,FIELD...]|all-numeric]\n"
    "                          [--report FILE|-] [--report-svg FILE] [--replace] [--database D:NAME.]\n"
    "Makes the database from a polygon layer: definition, status records with names and geometry.\n"
    "Each outline is the exterior ring with its holes as keyholes, simplified to at most 72 nodes.\n"
    "Borders that neighbours share are simplified once, so the areas still meet.\n"
    "The database keeps its CRS (the layer's, or the one of --crs) as NAME.PRJ beside it.\n"
    "A layer of more than 1000000 nodes is refused; a FIFO among its files is waited on 2 s at most.\n"
    "  SRC                any vector data set GDAL reads (GeoPackage, Shapefile, GeoJSON, ...)\n"
    "                     or PG:CONNECTION, a PostgreSQL database with PostGIS (a libpq connection\n"
    "                     string: \"dbname=maps host=server user=ann\", \"service=maps\")\n"
    "  --layer NAME       the layer to read (default: the first); the table of a PG: source\n"
    "  --where FILTER     only the features the attribute filter picks (\"database = 'VALLEY'\"),\n"
    "                     SQL that GDAL hands to the server of a PG: source\n"
    "  --name-field FIELD the field the area names come from (default: the first text field)\n"
    "  --max-nodes N      at most N nodes per outline, 4 to 72 (default 72)\n"
    "  --parts largest    a multipolygon keeps its largest part (the default)\n"
    "  --parts split      a multipolygon becomes one area per part\n"
    "  --holes keep       a hole is kept in the outline as a keyhole, joined to it by a bridge\n"
    "                     of zero width, so an enclave is covered once (the default)\n"
    "  --holes fill       holes are filled and reported\n"
    "  --crs CRS          reproject to this CRS first (EPSG:3857, ...)\n"
    "  --variables FIELDS these numeric fields (or all-numeric: every one) into the variable file,\n"
    "                     one variable per field, an empty value as 0\n"
    "  --report FILE      every feature that lost anything (nodes, parts, holes, letters of its\n"
    "                     name), one line each, into FILE (- for standard output); a device\n"
    "                     or a FIFO is written in place, a link or a socket refused\n"
    "  --report-svg FILE  a picture (SVG) of the outlines as read and as stored over them, the\n"
    "                     features that lost more than 10 % of their area marked and named\n"
    "  --replace          replace a database that has any of its files already\n"
    "  --database NAME    the database instead of the one the settings file QUORIL names\n";

const std::array<known_option, 13> import_options = {{{"layer", true},
                                                      {"where", true},
                                                      {"name-field", true},
                                                      {"max-nodes", true},
                                                      {"parts", true},
                                                      {"holes", true},
                                                      {"crs", true},
                                                      {"variables", true},
                                                      {"report", true},
                                                      {"report-svg", true},
                                                      {"replace", false},
                                                      {"database", true},
                                                      {"help", false}}};

// The texts of a status record's name and four extents take at most this.
constexpr std::size_t area_text_room = area_record_length - 2 - 10;

// A password of a connection string never shows, wherever a message quotes
// it, nor a control character of a name, a path or a server's text.
int failed(context& c, const std::string& message) {
    c.err << "kestran import: " << terminal_safe(without_secrets(message)) << '\n';
    return 1;
}

// The file of the workspace that `report` names, in any letter case as the
// suite finds its files, among those `written` (the database's, the settings
// file and the device list); "" when it names none of them.
std::string workspace_file_named(const std::vector<dos_path>& written, const std::string& report) {
    const std::filesystem::path path(report);
    std::error_code ignored;
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored).parent_path(), ignored);
    for (const dos_path& file : written)
        if (dos_name_matches(file, path.filename().string()) &&
            std::filesystem::weakly_canonical(std::filesystem::absolute(file.directory, ignored), ignored) == folder)
            return file.name;
    return "";
}

// Whether the nodes `a` and `b` are next to each other in the closed `ring`.
bool follow_each_other(const stored_outline& ring, const std::pair<decimal, decimal>& a,
                       const std::pair<decimal, decimal>& b) {
    for (std::size_t n = 0; n < ring.size(); ++n)
        if (ring[n] == a && (ring[(n + 1) % ring.size()] == b || ring[(n + ring.size() - 1) % ring.size()] == b))
            return true;
    return false;
}

std::string gdal_reason(const std::string& fallback) {
    const std::string reason = take_gdal_error();
    return reason.empty() ? fallback : reason;
}

struct candidate {
    std::string name;  // UTF-8, as the layer has it
    std::vector<node_value> ring;
    std::vector<decimal> values;  // of the variable fields
    GIntBig feature = 0;          // the id of the feature it comes from
    std::size_t report = 0;       // its feature's report
};

struct tally {
    long long simplified = 0;
    long long parts_dropped = 0;
    long long holes_dropped = 0;
    long long skipped = 0;
    long long shapes_without_record = 0;  // shapes of a Shapefile past the last row of its table (skipped)
    long long unnamed = 0;                // features without a name
    long long made_valid = 0;             // invalid polygons made valid by GEOS
    long long invalid_skipped = 0;        // invalid polygons with no area once made valid (counted in skipped too)
    long long names_folded = 0;
    long long names_cut = 0;
};

// Bridges into `outline` the holes that an outline of `max_nodes` nodes can
// keep as keyholes (none with 0): the largest first, each at least a
// thousandth of the outline's area, while every hole kept can still cost
// five nodes and the outline half its budget. Gives the areas of the holes
// left filled.
std::vector<double> enclose_holes(std::vector<node_value>& outline, std::vector<std::vector<node_value>> holes,
                                  std::size_t max_nodes) {
    std::vector<double> filled;
    std::sort(holes.begin(), holes.end(), [](const std::vector<node_value>& a, const std::vector<node_value>& b) {
        return ring_area(a) > ring_area(b);
    });
    const double outline_area = ring_area(outline);
    constexpr std::size_t nodes_per_hole = 5;
    std::vector<std::vector<node_value>> kept;
    for (std::vector<node_value>& hole : holes) {
        const bool room = (kept.size() + 1) * nodes_per_hole + 4 <= max_nodes / 2;
        if (hole.size() >= 3 && room && ring_area(hole) >= outline_area / 1000) kept.push_back(std::move(hole));
        else filled.push_back(ring_area(hole));
    }
    if (kept.empty()) return filled;
    std::vector<bool> bridged;
    outline = topology::keyhole_of(outline, kept, bridged);
    for (std::size_t h = 0; h < kept.size(); ++h)
        if (!bridged[h]) filled.push_back(ring_area(kept[h]));
    return filled;
}

// The nodes of a ring without the closing repeat and without nodes equal to
// the one before them.
std::vector<node_value> nodes_of(OGRGeometryH ring) {
    const int count = OGR_G_GetPointCount(ring);
    if (count <= 0) return {};
    // All the ring's nodes in one copy, then the repeats taken out in place.
    std::vector<node_value> nodes(static_cast<std::size_t>(count));
    OGR_G_GetPoints(ring, &nodes[0].x, sizeof(node_value), &nodes[0].y, sizeof(node_value), nullptr, 0);
    std::size_t kept = 1;
    for (std::size_t i = 1; i < nodes.size(); ++i)
        if (nodes[kept - 1].x != nodes[i].x || nodes[kept - 1].y != nodes[i].y) nodes[kept++] = nodes[i];
    nodes.resize(kept);
    while (nodes.size() > 1 && nodes.back().x == nodes.front().x && nodes.back().y == nodes.front().y) nodes.pop_back();
    return nodes;
}

// The most nodes an import reads from a layer, all its features' parts and
// rings together: what it keeps of each while it simplifies them grows with
// them (a polygon of two million nodes took close to a gigabyte).
constexpr std::size_t most_layer_nodes = 1'000'000;

// The nodes of a geometry, of all its parts and rings, a ring's closing
// repeat of its first node not counted: as many as its outlines hold.
std::size_t point_count(OGRGeometryH shape) {
    if (shape == nullptr) return 0;
    const int parts = OGR_G_GetGeometryCount(shape);
    if (parts == 0) {
        const int points = std::max(0, OGR_G_GetPointCount(shape));
        const bool closed = points > 1 && OGR_G_GetX(shape, 0) == OGR_G_GetX(shape, points - 1) &&
                            OGR_G_GetY(shape, 0) == OGR_G_GetY(shape, points - 1);
        return static_cast<std::size_t>(closed ? points - 1 : points);
    }
    std::size_t total = 0;
    for (int i = 0; i < parts; ++i) total += point_count(OGR_G_GetGeometryRef(shape, i));
    return total;
}

bool finite_nodes(const std::vector<node_value>& nodes) {
    return std::all_of(nodes.begin(), nodes.end(),
                       [](const node_value& n) { return fits_number_text(n.x) && fits_number_text(n.y); });
}

bool is_line_or_point(OGRwkbGeometryType type) {
    switch (wkbFlatten(type)) {
    case wkbPoint:
    case wkbMultiPoint:
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve: return true;
    default: return false;
    }
}

std::string geometry_words(OGRwkbGeometryType type) {
    switch (wkbFlatten(type)) {
    case wkbPoint:
    case wkbMultiPoint: return "points";
    default: return "lines";
    }
}

// A folder beside the database that the new files are written into.
struct scratch_folder : temporary_folder {
    explicit scratch_folder(const std::string& parent) : temporary_folder(parent, ".kestran-import-") {}
};

// Progress on the terminal `err` is, once the layer has taken longer than
// the context's delay: one line, rewritten at each hundredth of a step and
// cleared at its end.
class progress_line {
public:
    explicit progress_line(context& c) : c_(c), start_(std::chrono::steady_clock::now()) {}
    void show(const char* what, std::size_t done, std::size_t total) {
        if (!c_.progress || (done != total && done % std::max<std::size_t>(1, total / 100) != 0)) return;
        if (!shown_ && std::chrono::steady_clock::now() - start_ < c_.progress_delay) return;
        shown_ = done != total;
        c_.err << '\r' << what << ' ' << done << " of " << total << (done == total ? "\r\033[K" : "") << std::flush;
    }

private:
    context& c_;
    std::chrono::steady_clock::time_point start_;
    bool shown_ = false;
};

// Why a feature makes no area, for the report.
std::string type_words(OGRwkbGeometryType type) {
    return std::string("its geometry is a ") + OGRGeometryTypeToName(type) + ", not a polygon";
}

// A new file of the database on its way to its final name, and the second
// name the old file of that name is kept under meanwhile (empty when there
// was none).
struct placed_file {
    std::string final_path;
    std::string kept;
};

// Gives the old file at `final_path`, if any, the second name `kept` (a hard
// link, or a copy where the disk has none), so that it can come back; `kept`
// is emptied when there is no old file.
bool keep_aside(disk& storage, const std::string& final_path, std::string& kept) {
    std::error_code problem;
    if (!std::filesystem::exists(std::filesystem::symlink_status(final_path, problem))) {
        kept.clear();
        return true;
    }
    return storage.second_name(final_path, kept) == disk_status::ok;
}

// After a move failed: every file placed so far, the last one included, is
// the old file again, or gone where there was none.
void put_back(disk& storage, const std::vector<placed_file>& placed) {
    for (std::size_t i = placed.size(); i-- > 0;) {
        if (placed[i].kept.empty()) (void)storage.remove(placed[i].final_path);
        else (void)move_into_place(storage, placed[i].kept, placed[i].final_path);
    }
}

struct new_area {
    area_record record;
    stored_polygon polygon;
    name_fit name;           // what fitting the name into the record did to it
    std::size_t source = 0;  // the candidate it comes from
};

// A new file the umask left without its owner's read or write permission,
// in words ("" when it has both). The editor opens a database's files again
// to write their records, and could not: such a database is not placed.
std::string unwritable_words(const std::string& path) {
    if (::access(path.c_str(), R_OK | W_OK) == 0) return "";
    const std::string name = std::filesystem::path(path).filename().string();
    if (::access(path.c_str(), R_OK) != 0)
        return name +
               " is made without the owner's read permission (the umask takes it away), so it cannot be opened again "
               "to be written (" +
               std::string(codes::open_failed) + ")";
    return name + " is made read-only (the umask takes the owner's write permission away), so it cannot be written (" +
           std::string(codes::write_refused) + ")";
}

// A stage of the import hands on to the next, or ends the command with an
// exit status (its message written).
constexpr int go_on = -1;

// What the command line asks for.
struct import_request {
    parsed_options options;
    std::string source;
    std::size_t max_nodes = most_nodes;
    bool split_parts = false;
    bool keep_holes = true;
};

int read_request(std::span<const std::string> args, context& c, import_request& request) {
    std::string error;
    std::optional<parsed_options> options = parse_options(args, import_options, error);
    if (!options) {
        c.err << "kestran import: " << terminal_safe(error) << '\n' << import_usage;
        return 2;
    }
    if (options->has("help")) {
        c.out << import_usage;
        return 0;
    }
    if (options->positional.size() != 1) {
        c.err << "kestran import: name one data set to read\n" << import_usage;
        return 2;
    }
    request.source = options->positional[0];
    if (const auto text = options->value("max-nodes")) {
        int value = 0;
        const auto [end, problem] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (problem != std::errc{} || end != text->data() + text->size() || value < 4 || value > most_nodes) {
            c.err << "kestran import: --max-nodes takes a whole number from 4 to 72\n";
            return 2;
        }
        request.max_nodes = static_cast<std::size_t>(value);
    }
    const std::string parts = options->value("parts").value_or("largest");
    if (parts != "largest" && parts != "split") {
        c.err << "kestran import: --parts takes largest or split\n";
        return 2;
    }
    request.split_parts = parts == "split";
    const std::string holes = options->value("holes").value_or("keep");
    if (holes != "keep" && holes != "fill") {
        c.err << "kestran import: --holes takes keep or fill\n";
        return 2;
    }
    request.keep_holes = holes == "keep";
    request.options = std::move(*options);
    return go_on;
}

// Where the database goes, what of an old one is there, and the report's and
// the picture's files.
struct import_target {
    settings names;
    std::string database;  // as the settings or --database name it
    std::string folder;
    dos_path settings_path;
    bool make_settings = false;
    std::vector<const char*> suffixes;  // of the database's files, NAME.PRJ's included
    std::vector<std::string> existing;  // the old database's files, as named on the disk
    std::optional<std::string> report_path, picture_path;
    std::optional<report_target> report, picture;
};

int prepare_target(const import_request& request, context& c, import_target& target) {
    std::string error;
    bool settings_found = false;
    std::optional<settings> names =
        database_settings(c.files, request.options.value("database"), settings_found, error);
    if (!names) return failed(c, error);
    target.names = *names;
    target.database = names->database_name;
    target.folder = database_folder(c.files.drives, target.database);
    // A settings file is made only where there is none: one that could not be
    // read for another reason is left alone.
    target.settings_path = resolve_dos_name(c.files.drives, "QUORIL", false, at_gis_names);
    target.make_settings =
        !settings_found && entries_named(target.settings_path.directory, target.settings_path).empty();
    target.suffixes.assign(database_suffixes.begin(), database_suffixes.end());
    target.suffixes.push_back(crs_suffix);
    for (const char* suffix : target.suffixes) {
        const dos_path path = resolve_dos_name(c.files.drives, target.database + suffix, false, at_gis_names);
        for (std::string& entry : entries_named(path.directory, path)) target.existing.push_back(std::move(entry));
    }

    // The report's file and the picture's are made first, so that a folder
    // they cannot go into stops the import before any work. They move into
    // place after the database: at the name of one of its files they would
    // take that file's place.
    std::vector<dos_path> workspace = {target.settings_path,
                                       resolve_dos_name(c.files.drives, device_list_name, false, at_gis_names)};
    for (const char* suffix : target.suffixes)
        workspace.push_back(resolve_dos_name(c.files.drives, target.database + suffix, false, at_gis_names));
    const auto prepare = [&](const std::string& path, const std::string& what,
                             std::optional<report_target>& file) -> std::string {
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored))
            return "cannot write " + what + " '" + path + "': it is a folder";
        if (const std::string named = workspace_file_named(workspace, path); !named.empty())
            return "cannot write " + what + " '" + path + "': it is the workspace's " + named +
                   ", which the import writes or needs";
        file.emplace(path);
        if (!file->refusal().empty()) return "cannot write " + what + " '" + path + "': " + file->refusal();
        return "";
    };
    target.report_path = request.options.value("report");
    if (target.report_path && *target.report_path != "-")
        if (const std::string refused = prepare(*target.report_path, "the report", target.report); !refused.empty())
            return failed(c, refused);
    target.picture_path = request.options.value("report-svg");
    if (target.picture_path) {
        const std::string& path = *target.picture_path;
        if (path == "-") return failed(c, "--report-svg needs a file to write the picture into");
        std::error_code ignored;
        if (target.report_path && std::filesystem::weakly_canonical(*target.report_path, ignored) ==
                                      std::filesystem::weakly_canonical(path, ignored))
            return failed(c, "--report and --report-svg name the same file '" + path + "'");
        if (const std::string refused = prepare(path, "the picture", target.picture); !refused.empty())
            return failed(c, refused);
    }
    return go_on;
}

// The layer as opened: where it comes from, the CRS the database keeps and
// the fields that name the areas and fill the variables.
struct opened_layer {
    dataset_ptr dataset;
    OGRLayerH layer = nullptr;
    std::string name;
    std::string shown;   // the source as messages show it (a connection without its password)
    bool table = false;  // a PostGIS table
    transform_ptr reprojection;
    srs_ptr crs;  // the one reprojected to, else the layer's
    int name_field = -1;
    std::vector<variable_field> variable_fields;
    // A FIFO or a device that GDAL meets among a file's data set does not
    // keep the import waiting: the wait is cut short and the file named.
    std::unique_ptr<fifo_watch> waits;
};

// Why the import stops when GDAL waited on a FIFO or a device ("" when it
// did not).
std::string waited_words(const opened_layer& opened) {
    if (!opened.waits) return "";
    const std::string file = opened.waits->interrupted();
    if (file.empty()) return "";
    return "cannot read '" + opened.shown + "': GDAL waited more than " + bound_words(*opened.waits) + " on '" + file +
           "', a FIFO or a device, and was stopped; nothing was imported";
}

int open_dataset(const import_request& request, context& c, opened_layer& opened) {
    std::string error;
    const std::string& source = request.source;
    // A table of a PostGIS database is named by --layer; the connection is
    // shown without its password.
    opened.table = names_postgis(source);
    opened.shown = source;
    if (opened.table) {
        const std::optional<postgis_target> target = read_postgis_target(source, error);
        if (!target) return failed(c, error);
        if (!request.options.has("layer")) {
            c.err << "kestran import: name the table to read with --layer TABLE\n";
            return 2;
        }
        opened.shown = target->shown;
        opened.dataset = open_postgis(*target, false, error);
        if (!opened.dataset) return failed(c, error);
        return go_on;
    }
    std::error_code missing;
    if (!std::filesystem::exists(source, missing) && !source.starts_with("/vsi"))
        return failed(c, "cannot read '" + source + "': there is no such file");
    if (const std::string why = input_refusal(source); !why.empty())
        return failed(c, "cannot read '" + source + "': " + why);
    opened.waits = std::make_unique<fifo_watch>();
    opened.dataset.reset(GDALOpenEx(source.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (const std::string why = waited_words(opened); !why.empty()) return failed(c, why);
    if (!opened.dataset)
        return failed(c, "cannot read '" + source + "': " + gdal_reason("not a vector data set GDAL knows"));
    return go_on;
}

int open_layer(const import_request& request, context& c, opened_layer& opened) {
    if (const int status = open_dataset(request, c, opened); status != go_on) return status;
    GDALDatasetH dataset = opened.dataset.get();
    if (const auto wanted = request.options.value("layer")) {
        opened.layer = opened.table ? find_table_as_written(dataset, *wanted)
                                    : GDALDatasetGetLayerByName(dataset, wanted->c_str());
        if (opened.layer == nullptr) {
            const std::string other = opened.table ? table_in_other_case(dataset, *wanted) : "";
            return failed(c, "'" + opened.shown + "' has no " + (opened.table ? "table" : "layer") + " named '" +
                                 *wanted + "'" + (other.empty() ? "" : " (its table '" + other + "' is another)"));
        }
    } else {
        if (GDALDatasetGetLayerCount(dataset) < 1) return failed(c, "'" + opened.shown + "' holds no layer");
        opened.layer = GDALDatasetGetLayer(dataset, 0);
    }
    OGRLayerH layer = opened.layer;
    opened.name = OGR_L_GetName(layer);
    // The filter is GDAL's attribute filter: OGR SQL for a file, the
    // server's own SQL for a table, which reads it as a condition of its query.
    // A count tries it at once, so that the reason is the filter's.
    if (const auto where = request.options.value("where")) {
        const bool counted =
            OGR_L_SetAttributeFilter(layer, where->c_str()) == OGRERR_NONE && OGR_L_GetFeatureCount(layer, TRUE) >= 0;
        if (const std::string reason = take_gdal_error(); !counted || !reason.empty())
            return failed(c, "the filter --where '" + *where +
                                 "' cannot be used: " + server_reason(reason.empty() ? "GDAL refused" : reason));
    }
    if (is_line_or_point(OGR_L_GetGeomType(layer)))
        return failed(
            c, "the layer '" + opened.name + "' holds " + geometry_words(OGR_L_GetGeomType(layer)) + ", not polygons");

    opened.crs = layer_crs(layer);
    if (const auto text = request.options.value("crs")) {
        srs_ptr target = crs_from_text(*text);
        if (!target) return failed(c, "'" + *text + "' is not a CRS GDAL knows (try EPSG:3857)");
        if (!opened.crs) return failed(c, "the layer '" + opened.name + "' has no CRS to reproject from");
        opened.reprojection.reset(OCTNewCoordinateTransformation(opened.crs.get(), target.get()));
        if (!opened.reprojection)
            return failed(c, "cannot reproject to '" + *text + "': " + gdal_reason("PROJ refused"));
        opened.crs = std::move(target);
    }

    OGRFeatureDefnH layout = OGR_L_GetLayerDefn(layer);
    if (const auto wanted = request.options.value("name-field")) {
        opened.name_field = OGR_FD_GetFieldIndex(layout, wanted->c_str());
        if (opened.name_field < 0)
            return failed(c, "the layer '" + opened.name + "' has no field named '" + *wanted + "'");
    } else {
        for (int i = 0; i < OGR_FD_GetFieldCount(layout) && opened.name_field < 0; ++i)
            if (OGR_Fld_GetType(OGR_FD_GetFieldDefn(layout, i)) == OFTString) opened.name_field = i;
    }
    if (const auto wanted = request.options.value("variables")) {
        std::string error;
        std::optional<std::vector<variable_field>> chosen = choose_variable_fields(layout, *wanted, error);
        if (!chosen) return failed(c, error);
        if (opened.table) titles_from_comments(dataset, opened.name, *chosen);
        opened.variable_fields = std::move(*chosen);
    }
    return go_on;
}

// Every feature as read: the outlines it makes, what it lost, what it holds.
struct read_layer {
    tally counts;
    node_bounds bounds;  // of every feature read, dropped parts included
    std::vector<candidate> candidates;
    std::vector<feature_report> features;
    std::vector<picture_ring> dropped_rings;  // the parts dropped, as read, for the picture
    std::vector<long long> empty_values;      // of each variable field
};

// One feature into `read`: its report, and a candidate of each part kept.
int read_feature(const import_request& request, const opened_layer& opened, bool picture, OGRFeatureH feature,
                 context& c, read_layer& read) {
    feature_report& report_of = read.features.emplace_back();
    const std::size_t report = read.features.size() - 1;
    report_of.fid = OGR_F_GetFID(feature);
    if (opened.name_field >= 0 && OGR_F_IsFieldSetAndNotNull(feature, opened.name_field))
        report_of.name = OGR_F_GetFieldAsString(feature, opened.name_field);
    // A feature without a name is stored under its number, so that its
    // areas can be told apart.
    report_of.unnamed = report_of.name.empty();
    const std::string name = report_of.unnamed ? unnamed_area_name(report_of.fid) : report_of.name;
    const std::string feature_words = "feature " + std::to_string(report_of.fid);
    OGRGeometryH shape = OGR_F_GetGeometryRef(feature);
    if (shape == nullptr || OGR_G_IsEmpty(shape)) {
        report_of.skipped = "it has no geometry";
        return go_on;
    }
    std::optional<shape_polygons> found = polygons_of(shape, opened.reprojection.get());
    if (!found) return failed(c, feature_words + " cannot be reprojected: " + gdal_reason("PROJ refused"));
    std::vector<OGRGeometryH>& polygons = found->polygons;
    if (polygons.empty()) {
        report_of.skipped = found->made_valid ? "its outline is invalid and keeps no area once made valid"
                                              : type_words(wkbFlatten(OGR_G_GetGeometryType(shape)));
        if (found->made_valid) ++read.counts.invalid_skipped;
        return go_on;
    }
    if (found->made_valid) ++read.counts.made_valid;
    OGREnvelope envelope;
    OGR_G_GetEnvelope(found->geometry.get(), &envelope);
    read.bounds.add(envelope.MinX, envelope.MinY, envelope.MaxX, envelope.MaxY);
    report_of.area = OGR_G_Area(found->geometry.get());
    if (!request.split_parts && polygons.size() > 1) {
        const auto largest = std::max_element(polygons.begin(), polygons.end(), [](OGRGeometryH a, OGRGeometryH b) {
            return OGR_G_Area(a) < OGR_G_Area(b);
        });
        for (OGRGeometryH part : polygons) {
            if (part == *largest) continue;
            report_of.dropped_parts.push_back(OGR_G_Area(part));
            if (picture && OGR_G_GetGeometryCount(part) > 0)
                read.dropped_rings.push_back({report, nodes_of(OGR_G_GetGeometryRef(part, 0))});
        }
        polygons = {*largest};
    }
    std::vector<decimal> values;
    for (std::size_t v = 0; v < opened.variable_fields.size(); ++v) {
        const variable_field& field = opened.variable_fields[v];
        bool empty = false, rounded = false;
        const std::optional<decimal> value = variable_value(feature, field, empty, rounded);
        if (!value)
            return failed(c, feature_words + ": the field '" + field.field + "' holds " +
                                 OGR_F_GetFieldAsString(feature, field.index) + ", which number text cannot hold");
        if (empty) ++read.empty_values[v];
        if (rounded) report_of.rounded_fields.push_back(field.field);
        values.push_back(*value);
    }
    bool any = false;
    for (OGRGeometryH polygon : polygons) {
        const int rings = OGR_G_GetGeometryCount(polygon);
        if (rings < 1) continue;
        std::vector<node_value> ring = nodes_of(OGR_G_GetGeometryRef(polygon, 0));
        if (!finite_nodes(ring)) return failed(c, feature_words + " has a coordinate no number text can hold");
        if (ring.size() < 3) {
            report_of.dropped_parts.push_back(OGR_G_Area(polygon));
            continue;
        }
        std::vector<std::vector<node_value>> holes;
        for (int r = 1; r < rings; ++r) holes.push_back(nodes_of(OGR_G_GetGeometryRef(polygon, r)));
        for (const double filled : enclose_holes(ring, holes, request.keep_holes ? request.max_nodes : 0))
            report_of.filled_holes.push_back(filled);
        report_of.nodes_before += ring.size();
        report_of.kept_area_before += ring_area(ring);
        read.candidates.push_back({name, std::move(ring), values, report_of.fid, report});
        any = true;
        if (read.candidates.size() > static_cast<std::size_t>(most_areas))
            return failed(c, "the layer '" + opened.name + "' makes more than " + std::to_string(most_areas) +
                                 " areas, the most a database holds");
    }
    if (!any) report_of.skipped = "no ring of it has three nodes";
    return go_on;
}

int read_features(const import_request& request, const import_target& target, opened_layer& opened,
                  progress_line& progress, context& c, read_layer& read) {
    OGRLayerH layer = opened.layer;
    read.empty_values.assign(opened.variable_fields.size(), 0);
    const GIntBig feature_total = OGR_L_GetFeatureCount(layer, FALSE);
    const std::size_t total = feature_total > 0 ? static_cast<std::size_t>(feature_total) : 0;
    std::size_t count = 0;
    std::size_t layer_nodes = 0;
    OGR_L_ResetReading(layer);
    for (feature_ptr feature(OGR_L_GetNextFeature(layer)); feature; feature.reset(OGR_L_GetNextFeature(layer))) {
        progress.show("reading feature", ++count, total);
        layer_nodes += point_count(OGR_F_GetGeometryRef(feature.get()));
        if (layer_nodes > most_layer_nodes)
            return failed(c, "the layer '" + opened.name + "' holds more than " + std::to_string(most_layer_nodes) +
                                 " nodes (feature " + std::to_string(OGR_F_GetFID(feature.get())) +
                                 " brings it past them), the most an import reads; simplify it first (ogr2ogr "
                                 "-simplify) or import a part of it with --where");
        if (const int status = read_feature(request, opened, target.picture.has_value(), feature.get(), c, read);
            status != go_on)
            return status;
    }
    if (const std::string why = waited_words(opened); !why.empty()) return failed(c, why);
    if (const std::string reason = take_gdal_error(); !reason.empty())
        return failed(c, "cannot read '" + opened.shown + "': " + (opened.table ? server_reason(reason) : reason));
    // GDAL reads no shape past the last row of a Shapefile's table.
    if (const std::optional<table_mismatch> mismatch = shapefile_table_mismatch(opened.dataset.get(), layer)) {
        const long long without = std::max(0LL, mismatch->shapes - static_cast<long long>(count));
        c.err << "kestran import: warning: " << terminal_safe(mismatch->table) << " holds " << mismatch->records
              << (mismatch->records == 1 ? " record" : " records") << " for the " << mismatch->shapes
              << " shapes of the layer; " << without << (without == 1 ? " shape" : " shapes")
              << " without one skipped\n";
        read.counts.shapes_without_record = without;
    }
    if (read.candidates.empty())
        return failed(c, "the layer '" + opened.name + "' holds no polygons" +
                             (request.options.has("where") ? std::string(" that the filter picks") : std::string()));
    // A table gives its rows in no order of its own: they are taken in the
    // order they were written, which their ids keep.
    if (opened.table)
        std::stable_sort(read.candidates.begin(), read.candidates.end(),
                         [](const candidate& a, const candidate& b) { return a.feature < b.feature; });
    return go_on;
}

// The outlines simplified together, as read and as simplified.
struct simplified_outlines {
    std::vector<std::vector<node_value>> rings;  // as read, of each candidate
    simplified_layer layer;
    long long snapped = 0;               // outlines snapped to neighbours
    std::vector<std::string> collapsed;  // the names of the outlines whose junctions were brought together
};

int simplify_outlines(const import_request& request, const opened_layer& opened, read_layer& read, context& c,
                      simplified_outlines& out) {
    out.rings.reserve(read.candidates.size());
    for (candidate& each : read.candidates) out.rings.push_back(std::move(each.ring));
    std::string error;
    std::optional<simplified_layer> simplified = topology::simplify_layer(out.rings, request.max_nodes, error);
    if (!simplified) return failed(c, "the layer '" + opened.name + "' cannot be simplified: " + error);
    out.layer = std::move(*simplified);
    for (std::size_t i = 0; i < read.candidates.size(); ++i) {
        const outline_change& change = out.layer.changes[i];
        if (change.nodes_before > request.max_nodes || change.nodes_after < change.nodes_before)
            ++read.counts.simplified;
        if (change.nodes_snapped > 0) ++out.snapped;
        if (change.junctions_collapsed > 0) out.collapsed.push_back(read.candidates[i].name);
    }
    return go_on;
}

// A neighbour of the outline that mending dropped the nodes `dropped` from
// (`before`, as it was) drops them too, where it stays valid, so that their
// border stays shared; but only where its border runs along the outline on
// both sides of the node: at a junction with a third outline the node stays,
// or the neighbour would cut across the ground of others.
void drop_from_neighbour(const stored_outline& before, const stored_outline& dropped, stored_outline& other) {
    bool along = true;
    for (std::size_t n = 0; n < other.size() && along; ++n)
        if (std::find(dropped.begin(), dropped.end(), other[n]) != dropped.end())
            along = follow_each_other(before, other[n], other[(n + 1) % other.size()]) &&
                    follow_each_other(before, other[n], other[(n + other.size() - 1) % other.size()]);
    if (!along) return;
    stored_outline without;
    for (const auto& node : other)
        if (std::find(dropped.begin(), dropped.end(), node) == dropped.end()) without.push_back(node);
    if (without.size() == other.size() || without.size() < 3) return;
    std::vector<node_value> nodes;
    for (const auto& [x, y] : without) nodes.push_back({to_double(x), to_double(y)});
    if (outline_is_valid(nodes)) other = std::move(without);
}

// Rounding may fold an outline over itself at a spike of nearly equal
// nodes: the few nodes that do it go, where the outline was valid before.
// Gives how many outlines were mended.
long long mend_rounded(const std::vector<std::vector<node_value>>& simplified, layer_text& stored) {
    long long mended = 0;
    constexpr std::size_t most_mended_nodes = 8;
    if (!stored.decimals) return 0;
    for (std::size_t i = 0; i < stored.outlines.size(); ++i) {
        stored_outline& outline = stored.outlines[i];
        std::vector<node_value> rounded;
        rounded.reserve(outline.size());
        for (const auto& [x, y] : outline) rounded.push_back({to_double(x), to_double(y)});
        if (rounded.size() < 3 || outline_is_valid(rounded) || !outline_is_valid(simplified[i])) continue;
        const auto kept = mend_outline(rounded, most_mended_nodes);
        if (!kept) continue;
        const stored_outline before = outline;
        stored_outline fewer, dropped;
        for (std::size_t n = 0, k = 0; n < outline.size(); ++n) {
            if (k < kept->size() && (*kept)[k] == n) {
                fewer.push_back(outline[n]);
                ++k;
            } else {
                dropped.push_back(outline[n]);
            }
        }
        outline = std::move(fewer);
        ++mended;
        for (std::size_t j = 0; j < stored.outlines.size(); ++j)
            if (j != i) drop_from_neighbour(before, dropped, stored.outlines[j]);
    }
    return mended;
}

// The outlines as the geometry file stores them.
struct stored_layer {
    layer_text text;
    long long mended = 0;  // outlines mended where rounding folded them
};

int store_numbers(const simplified_outlines& simplified, context& c, stored_layer& stored) {
    std::optional<layer_text> numbers = layer_numbers(simplified.layer.outlines);
    if (!numbers)
        return failed(c,
                      "the layer's coordinates are too wide for the geometry file: a node's X and Y "
                      "must fit in 19 characters, even as whole numbers");
    stored.text = std::move(*numbers);
    stored.mended = mend_rounded(simplified.layer.outlines, stored.text);
    return go_on;
}

// The new areas, named, and the definition's map rectangle.
struct new_areas {
    std::vector<new_area> areas;
    map_rectangle rectangle;
};

// The area of candidate i from its stored outline; false when its extents
// leave no room in a status record.
bool make_area(const read_layer& read, const simplified_outlines& simplified, const stored_outline& outline,
               std::size_t i, tally& counts, feature_report& report_of, new_area& area) {
    area.polygon.node_count = decimal::from_integer(static_cast<long long>(outline.size()));
    area.record.area_min_x = area.record.area_max_x = outline[0].first;
    area.record.area_min_y = area.record.area_max_y = outline[0].second;
    for (std::size_t n = 0; n < outline.size(); ++n) {
        const auto& [x, y] = outline[n];
        area.polygon.stored_x[n + 1] = x;
        area.polygon.stored_y[n + 1] = y;
        area.record.area_min_x = std::min(area.record.area_min_x, x);
        area.record.area_max_x = std::max(area.record.area_max_x, x);
        area.record.area_min_y = std::min(area.record.area_min_y, y);
        area.record.area_max_y = std::max(area.record.area_max_y, y);
    }
    const std::size_t extents = area.record.area_min_x.file_form().size() + area.record.area_max_x.file_form().size() +
                                area.record.area_min_y.file_form().size() + area.record.area_max_y.file_form().size();
    if (extents > area_text_room) return false;
    area.record.area_name = record_name_from_utf8(read.candidates[i].name,
                                                  std::min(longest_area_name, area_text_room - extents), &area.name);
    if (area.name.changed) ++counts.names_folded;
    if (area.name.cut) ++counts.names_cut;
    area.record.done_flag = "1";
    area.source = i;
    std::vector<node_value> as_stored;
    as_stored.reserve(outline.size());
    for (const auto& [x, y] : outline) as_stored.push_back({to_double(x), to_double(y)});
    report_of.nodes_after += outline.size();
    report_of.kept_area_after += ring_area(as_stored);
    report_of.nodes_snapped += simplified.layer.changes[i].nodes_snapped;
    report_of.junctions_collapsed += simplified.layer.changes[i].junctions_collapsed;
    report_of.stored_names.push_back(area.record.area_name);
    report_of.fit.changed = report_of.fit.changed || area.name.changed;
    report_of.fit.cut = report_of.fit.cut || area.name.cut;
    return true;
}

int make_areas(const opened_layer& opened, const simplified_outlines& simplified, const stored_layer& stored,
               context& c, read_layer& read, new_areas& made) {
    decimal min_x = shortest_decimal(read.bounds.min_x), max_x = shortest_decimal(read.bounds.max_x);
    decimal min_y = shortest_decimal(read.bounds.min_y), max_y = shortest_decimal(read.bounds.max_y);
    for (std::size_t i = 0; i < read.candidates.size(); ++i) {
        const stored_outline& outline = stored.text.outlines[i];
        feature_report& report_of = read.features[read.candidates[i].report];
        if (outline.size() < 3) {
            // Rounding folded the outline away: it counts as a part dropped.
            const double lost = ring_area(simplified.rings[i]);
            report_of.dropped_parts.push_back(lost);
            report_of.kept_area_before -= lost;
            report_of.nodes_before -= simplified.rings[i].size();
            continue;
        }
        new_area area;
        if (!make_area(read, simplified, outline, i, read.counts, report_of, area))
            return failed(c, "the extents of '" + read.candidates[i].name + "' are too long for a status record");
        report_of.areas.push_back(static_cast<long long>(made.areas.size()) + 1);
        min_x = std::min(min_x, area.record.area_min_x);
        max_x = std::max(max_x, area.record.area_max_x);
        min_y = std::min(min_y, area.record.area_min_y);
        max_y = std::max(max_y, area.record.area_max_y);
        made.areas.push_back(std::move(area));
    }
    tally& counts = read.counts;
    for (feature_report& f : read.features)
        if (f.skipped.empty() && f.areas.empty())
            f.skipped = "its outline collapses to fewer than 3 nodes when its coordinates are rounded";
    // The summary counts what the report tells: a feature skipped once, and
    // the parts and holes of the features that made areas.
    for (const feature_report& f : read.features) {
        if (!f.skipped.empty()) {
            ++counts.skipped;
            continue;
        }
        counts.parts_dropped += static_cast<long long>(f.dropped_parts.size());
        counts.holes_dropped += static_cast<long long>(f.filled_holes.size());
        if (f.unnamed) ++counts.unnamed;
    }
    counts.skipped += counts.shapes_without_record;
    if (made.areas.empty()) {
        const std::optional<int>& decimals = stored.text.decimals;
        return failed(c, "every outline of the layer '" + opened.name + "' collapses to fewer than 3 nodes " +
                             (decimals ? "when its coordinates are rounded to " + std::to_string(*decimals) +
                                             " decimals to fit the 19 characters of a node record"
                                       : std::string("in the 12 significant digits of number text")));
    }
    // The definition's map rectangle, rounded outward so that an area added
    // later can take it as its extents.
    made.rectangle = {min_x, max_x, min_y, max_y};
    if (const std::optional<map_rectangle> outward = outward_map_rectangle(made.rectangle)) made.rectangle = *outward;
    else
        c.err << "kestran import: warning: the map rectangle's extents are too long for the status record of an "
                 "area added later: the database cannot take more areas\n";
    return go_on;
}

// The report and the picture, written before any file of the database is;
// `report_text` gets the report when it goes to standard output. From here
// the signals that end a command are held (by `hold`) until the private
// folders are gone again; one that comes stops the work at the next step.
int write_reports(import_target& target, const opened_layer& opened, read_layer& read,
                  const simplified_outlines& simplified, const stored_layer& stored, context& c,
                  std::optional<held_signals>& hold, std::string& report_text) {
    hold.emplace(ending_signals);
    if (target.report && !target.report->prepare())
        return failed(c, "cannot write the report '" + *target.report_path + "': " + target.report->why_not());
    if (target.picture && !target.picture->prepare())
        return failed(c, "cannot write the picture '" + *target.picture_path + "': " + target.picture->why_not());
    if (target.report_path) {
        std::ostringstream text;
        long long losing = 0;
        for (const feature_report& f : read.features) losing += f.lost_anything() ? 1 : 0;
        write_report(text,
                     "import of layer " + opened.name + " from " + opened.shown + " into " + target.database + ": " +
                         std::to_string(read.features.size()) + (read.features.size() == 1 ? " feature" : " features") +
                         " read, " + std::to_string(losing) + " lost something",
                     read.features);
        report_text = text.str();
        if (target.report && !target.report->write(c.files.storage, report_text))
            return failed(c, "cannot write the report '" + *target.report_path + "': " + target.report->why_not());
    }
    if (target.picture) {
        import_picture drawn;
        // A file by its name alone, so that the title stays within the picture.
        const std::string from = opened.table ? opened.shown : std::filesystem::path(opened.shown).filename().string();
        drawn.title = "import of layer " + opened.name + " from " + from + " into " + target.database +
                      ": the outlines as read and as stored";
        for (std::size_t i = 0; i < read.candidates.size(); ++i) {
            drawn.source.push_back({read.candidates[i].report, simplified.rings[i]});
            if (stored.text.outlines[i].size() < 3) continue;
            picture_ring& kept = drawn.stored.emplace_back();
            kept.feature = read.candidates[i].report;
            for (const auto& [x, y] : stored.text.outlines[i]) kept.nodes.push_back({to_double(x), to_double(y)});
        }
        for (picture_ring& r : read.dropped_rings) drawn.source.push_back(std::move(r));
        if (!target.picture->write(c.files.storage, import_picture_svg(drawn, read.features)))
            return failed(c, "cannot write the picture '" + *target.picture_path + "': " + target.picture->why_not());
    }
    return go_on;
}

// The new files: made whole in memory, put out into folders beside their
// places, each in one write, then moved in.
struct staged_files {
    std::optional<scratch_folder> scratch;  // the database's
    drive_map drives;                       // with the database's drive in the scratch folder
    std::optional<scratch_folder> settings_scratch;
    drive_map settings_drives;
    bool make_device_list = false;
    // The files as they are made, by their paths in the scratch folders.
    std::optional<memory_disk> made;
};

// The folders beside the database and the settings file that the new files
// go out to, and the memory they are made in first.
int make_scratch_folders(const import_target& target, context& c, staged_files& staged) {
    const std::string& database = target.database;
    staged.scratch.emplace(target.folder);
    const std::string& scratch = staged.scratch->path();
    if (scratch.empty())
        return failed(c, "cannot make a temporary folder in '" + target.folder + "': " + staged.scratch->why_not());
    staged.drives = c.files.drives;
    if (database.size() > 1 && database[1] == ':')
        staged.drives.directory[static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(database[0])) - 'A')] =
            scratch;
    else staged.drives.current = scratch;
    std::vector<std::string> folders = {scratch};
    staged.settings_drives = c.files.drives;
    if (target.make_settings) {
        const std::string& settings_folder = target.settings_path.directory;
        staged.settings_scratch.emplace(settings_folder);
        if (staged.settings_scratch->path().empty())
            return failed(c, "cannot make a temporary folder in '" + settings_folder +
                                 "': " + staged.settings_scratch->why_not());
        staged.settings_drives.current = staged.settings_scratch->path();
        folders.push_back(staged.settings_scratch->path());
    }
    // No bound but memory's: the import holds every area in memory already.
    staged.made.emplace(std::move(folders), UINT64_MAX);
    return go_on;
}

int write_database(const import_target& target, const opened_layer& opened, const read_layer& read, new_areas& made,
                   progress_line& progress, context& c, staged_files& staged) {
    const std::string& database = target.database;
    record_files scratch_files(*staged.made, staged.drives);
    const settings& names = target.names;
    try {
        definition d;
        d.loaded_count = d.area_count = decimal::from_integer(static_cast<long long>(made.areas.size()));
        d.min_x = made.rectangle.min_x;
        d.max_x = made.rectangle.max_x;
        d.min_y = made.rectangle.min_y;
        d.max_y = made.rectangle.max_y;
        write_definition(scratch_files, names, d);
        area_record title;
        title.area_name = record_name_from_utf8(opened.name, longest_area_name);
        title.done_flag = "0";
        write_area_record(scratch_files, names, title, decimal{});
        for (std::size_t i = 0; i < made.areas.size(); ++i) {
            progress.show("writing area", i + 1, made.areas.size());
            const decimal k = decimal::from_integer(static_cast<long long>(i) + 1);
            write_area_record(scratch_files, names, made.areas[i].record, k);
            write_polygon(scratch_files, names, made.areas[i].polygon, k);
        }
        if (!opened.variable_fields.empty()) {
            std::vector<variable> variables(opened.variable_fields.size());
            for (std::size_t v = 0; v < variables.size(); ++v) {
                variables[v].name = opened.variable_fields[v].title;
                for (const new_area& area : made.areas)
                    variables[v].values.push_back(read.candidates[area.source].values[v]);
            }
            write_variable_file(scratch_files, database, d.area_count, variables);
        }
    } catch (const failure& f) {
        return failed(c, "cannot write the new database: " + describe(f));
    }
    if (opened.crs)
        if (const std::string why = write_database_crs(*staged.made, staged.drives, database, opened.crs.get());
            !why.empty())
            return failed(c, "cannot write the new database's " + bare_name(database) + "." + crs_suffix + ": " + why);
    return go_on;
}

// No operator may have the database open while it is replaced, nor open it
// before the import ends (while `replacing` lives); the refusal comes before
// any file is written.
int hold_database(const import_target& target, context& c, std::optional<replacement_hold>& replacing) {
    if (target.existing.empty()) return go_on;
    replacing.emplace(c.files, target.names, "IMPORT");
    if (replacing->answer() == lock_answer::refused)
        return failed(c, "the database " + target.database + " is in use by " + holder_text(replacing->holder()) +
                             "; it is not replaced");
    return go_on;
}

// A new settings file, and the device list it names where the folder has
// none.
int write_settings(const import_target& target, context& c, staged_files& staged) {
    if (!target.make_settings) return go_on;
    record_files settings_files(*staged.made, staged.settings_drives);
    try {
        create_record_file(settings_files, settings_file_name, 0, 1);
        try {
            // The device numbers a new workspace gets from kestran init.
            write_items(settings_files, 1, next_record, {target.database, "", "04", "02", "", "01"});
        } catch (...) {
            close_after_failure(settings_files, 1);
            throw;
        }
        close_record_file(settings_files, 1);
    } catch (const failure& f) {
        return failed(c, "cannot write the settings file QUORIL: " + describe(f));
    }
    // The devices that settings file names, as kestran init makes the
    // list, where the folder has none.
    const dos_path list_path = resolve_dos_name(c.files.drives, device_list_name, false, at_gis_names);
    if (entries_named(target.settings_path.directory, list_path).empty()) {
        staged.make_device_list = true;
        if (!write_new_device_list(
                *staged.made, resolve_dos_name(staged.settings_drives, device_list_name, false, at_gis_names).path()))
            return failed(c, "cannot write the device list ASSIGN.SYS");
    }
    return go_on;
}

// A new file: where it is put out, its final place, and what the operator
// reads when the disk refuses it.
struct new_file {
    std::string from;
    std::string to;
    std::string what;            // "the new database's VALLEY.REC"
    bool written_again = false;  // the editor writes its records
};

// The new files in the order they take their places: the definition after
// the files it describes, since it is what makes the folder hold a database,
// and a new settings file after it.
std::vector<new_file> new_files(const import_target& target, const opened_layer& opened, const staged_files& staged,
                                context& c) {
    const std::string& database = target.database;
    std::vector<const char*> written = {"REC", "GEO"};
    if (opened.crs) written.push_back(crs_suffix);
    if (!opened.variable_fields.empty()) written.push_back("INF");
    written.push_back("DBD");
    std::vector<new_file> files;
    files.reserve(written.size() + 2);
    for (const char* suffix : written)
        files.push_back({resolve_dos_name(staged.drives, database + suffix, false, at_gis_names).path(),
                         resolve_dos_name(c.files.drives, database + suffix, false, at_gis_names).path(),
                         "the new database's " + bare_name(database) + "." + suffix,
                         std::string_view(suffix) != crs_suffix});
    if (staged.make_device_list)
        files.push_back({resolve_dos_name(staged.settings_drives, device_list_name, false, at_gis_names).path(),
                         resolve_dos_name(c.files.drives, device_list_name, false, at_gis_names).path(),
                         "the device list ASSIGN.SYS", false});
    if (staged.settings_scratch)
        files.push_back({resolve_dos_name(staged.settings_drives, settings_file_name, false, at_gis_names).path(),
                         target.settings_path.path(), "the settings file QUORIL", false});
    return files;
}

// Each new file goes out of memory into its scratch folder in one write and
// one flush, the flushes of all of them waiting together, before any takes
// its place.
int put_files_out(const std::vector<new_file>& files, const staged_files& staged, context& c) {
    std::vector<whole_file> out;
    out.reserve(files.size());
    for (const new_file& f : files) {
        const std::string* bytes = staged.made->file_at(f.from);
        if (bytes == nullptr) return failed(c, "cannot write " + f.what + ": " + words_of(disk_status::not_found));
        out.push_back({f.from, *bytes});
    }
    std::size_t refused_at = 0;
    if (const disk_status put = put_out_whole(c.files.storage, out, refused_at); put != disk_status::ok)
        return failed(c, "cannot write " + files[refused_at].what + ": " + words_of(put));
    for (const new_file& f : files)
        if (f.written_again)
            if (const std::string why = unwritable_words(f.from); !why.empty())
                return failed(c, "cannot write the new database: " + why);
    return go_on;
}

// The new files take the place of the old in their order. A move that fails
// puts back every file moved so far, so the old database stays whole. Then
// the old files that no new one replaced (the variable file, a name in other
// letter case) go.
int move_files_in(const import_target& target, const std::vector<new_file>& files, const staged_files& staged,
                  context& c) {
    disk& storage = c.files.storage;
    std::vector<placed_file> placed;
    std::vector<std::string> folders;
    for (const new_file& f : files) {
        placed.push_back({f.to, staged.scratch->path() + "/old-" + std::to_string(placed.size())});
        if (!keep_aside(storage, f.to, placed.back().kept)) {
            put_back(storage, placed);
            return failed(c, "cannot keep the old " + f.to + " aside while the new files move in");
        }
        // A name that held no file is taken only while it is still free.
        const disk_status moved =
            placed.back().kept.empty() ? storage.rename_new(f.from, f.to) : storage.rename(f.from, f.to);
        if (moved != disk_status::ok) {
            // What another process made at a free name meanwhile is its own.
            if (moved == disk_status::name_taken) placed.pop_back();
            put_back(storage, placed);
            return failed(c, "cannot move the new " + f.to + " into place (" + words_of(moved) +
                                 "); the old database is left as it was");
        }
        if (std::find(folders.begin(), folders.end(), folder_of(f.to)) == folders.end())
            folders.push_back(folder_of(f.to));
    }
    // One flush of each folder after the last rename is enough. Every file's
    // bytes reached the device when it was put out, before its rename, so
    // whichever renames a crash or a power cut keeps, each name leads to the
    // old file or to the whole new one; the flush makes every rename last
    // before the command says it is done. The order of the renames is what
    // other programs see meanwhile, and a file system that journals its
    // names (ext4, XFS, btrfs) brings back after a crash the renames up to
    // some point in the order they were made, so a definition never outlasts
    // the files it describes.
    for (const std::string& folder : folders)
        if (const disk_status synced = storage.sync_folder(folder); synced != disk_status::ok) {
            put_back(storage, placed);
            return failed(c, "cannot make the new files last in " + folder + " (" + words_of(synced) +
                                 "); the old database is left as it was");
        }
    bool removed_any = false;
    for (const std::string& entry : target.existing) {
        if (std::any_of(placed.begin(), placed.end(),
                        [&](const placed_file& p) { return std::filesystem::path(p.final_path).filename() == entry; }))
            continue;
        const disk_status removed = storage.remove(target.folder + "/" + entry);
        if (removed != disk_status::ok && removed != disk_status::not_found)
            return failed(c, "cannot remove the old " + entry + ": " + words_of(removed));
        removed_any = removed_any || removed == disk_status::ok;
    }
    // The new files are in place and last; this makes the removals last as
    // well, where the disk can.
    if (removed_any) (void)storage.sync_folder(target.folder);
    return go_on;
}

// The report and the picture take their places once the database is in its,
// until a signal that ends the command `stops` them.
int put_reports_in_place(import_target& target, const std::string& report_text, const std::function<bool()>& stopped,
                         context& c) {
    if (target.report && !target.report->put_in_place(c.files.storage, stopped))
        return failed(c, "the database is in place, but the report '" + *target.report_path +
                             "' is not: " + target.report->why_not());
    if (target.report_path && !target.report) c.out << report_text;
    if (target.picture && !target.picture->put_in_place(c.files.storage, stopped))
        return failed(c, "the database is in place, but the picture '" + *target.picture_path +
                             "' is not: " + target.picture->why_not());
    return go_on;
}

// The summary line: what was made and everything the import changed or
// left out, counted. The names a layer and the paths give are shown without
// their control characters.
void write_summary(const import_request& request, const import_target& target, const opened_layer& opened,
                   const read_layer& read, const simplified_outlines& simplified, const stored_layer& stored,
                   const new_areas& made, const staged_files& staged, context& c) {
    const tally& counts = read.counts;
    const std::string& database = target.database;
    std::ostringstream summary;
    const std::size_t areas = made.areas.size();
    summary << "imported " << areas << (areas == 1 ? " area" : " areas") << " into " << database << " from layer "
            << opened.name << ": " << counts.simplified << " simplified, " << counts.parts_dropped << " parts dropped, "
            << counts.holes_dropped << " holes dropped, " << counts.skipped << " features skipped";
    if (counts.made_valid > 0)
        summary << "; " << counts.made_valid << (counts.made_valid == 1 ? " invalid outline" : " invalid outlines")
                << " made valid";
    if (counts.invalid_skipped > 0)
        summary << "; " << counts.invalid_skipped
                << (counts.invalid_skipped == 1 ? " invalid outline" : " invalid outlines") << " without area skipped";
    if (stored.text.decimals) summary << "; coordinates rounded to " << *stored.text.decimals << " decimals";
    if (stored.mended > 0)
        summary << ", " << stored.mended << (stored.mended == 1 ? " outline" : " outlines")
                << " mended where rounding folded it";
    if (const std::string worst = worst_losses(read.features); !worst.empty()) summary << "; " << worst;
    if (simplified.snapped > 0)
        summary << "; " << simplified.snapped << (simplified.snapped == 1 ? " outline" : " outlines")
                << " snapped to neighbours within " << shortest_decimal(simplified.layer.snap_tolerance).file_form();
    if (const std::vector<std::string>& collapsed = simplified.collapsed; !collapsed.empty()) {
        const std::size_t borders = simplified.layer.collapsed_at.size();
        summary << "; " << borders << (borders == 1 ? " border" : " borders")
                << " with neighbours collapsed to a node, where outlines met at more junctions than "
                << request.max_nodes << " nodes hold:";
        constexpr std::size_t most_named = 10;
        for (std::size_t i = 0; i < collapsed.size() && i < most_named; ++i)
            summary << (i == 0 ? " " : ", ") << collapsed[i];
        if (collapsed.size() > most_named) summary << " and " << collapsed.size() - most_named << " more";
    }
    if (counts.unnamed > 0)
        summary << "; " << counts.unnamed << (counts.unnamed == 1 ? " feature" : " features")
                << " without a name, stored as FEATURE and its number";
    if (counts.names_folded > 0)
        summary << "; " << counts.names_folded << (counts.names_folded == 1 ? " name" : " names")
                << " folded to the code page's letters";
    if (counts.names_cut > 0)
        summary << "; " << counts.names_cut << (counts.names_cut == 1 ? " name" : " names")
                << " cut to fit the status record";
    if (const std::size_t variables = opened.variable_fields.size(); variables > 0) {
        summary << "; " << variables << (variables == 1 ? " variable" : " variables") << " written to "
                << bare_name(database) << ".INF";
        long long empty = 0;
        for (const long long count : read.empty_values) empty += count;
        long long rounded = 0;
        for (const feature_report& f : read.features) rounded += static_cast<long long>(f.rounded_fields.size());
        std::vector<std::string> notes;
        if (empty > 0)
            notes.push_back(std::to_string(empty) + (empty == 1 ? " empty value" : " empty values") + " as 0");
        if (rounded > 0)
            notes.push_back(std::to_string(rounded) + (rounded == 1 ? " value" : " values") + " rounded to " +
                            std::to_string(most_digits) + " significant digits");
        for (std::size_t i = 0; i < notes.size(); ++i) summary << (i ? ", " : " (") << notes[i];
        if (!notes.empty()) summary << ")";
    }
    if (opened.crs)
        summary << "; CRS " << crs_words(opened.crs.get()) << " kept in " << bare_name(database) << "." << crs_suffix;
    else summary << "; the layer has no CRS";
    if (target.make_settings) summary << "; settings file QUORIL made";
    if (staged.make_device_list) summary << ", with the device list ASSIGN.SYS";
    c.out << terminal_safe(summary.str()) << '\n';
}

}  // namespace

// The import's stages in their order: each hands on what the next needs, or
// ends the command. Every feature is read and every area made before any
// file is written; the files are written beside their places and moved in
// with the signals that end a command held from the reports on, the hold
// outliving every private folder.
// What the import would write over must not be the layer it reads: a
// database named as the layer (NC. beside nc.shp, whose nc.prj is NC.PRJ to
// a DOS name) would otherwise replace the layer's own files, and a report
// could be written over its table. Files are told apart by device and inode,
// so that another spelling or a link names the same file. Only then is an
// old database refused or replaced.
int refuse_the_layers_files(const import_request& request, const import_target& target, const opened_layer& opened,
                            context& c) {
    std::vector<std::pair<dev_t, ino_t>> layer_files;
    char** files = GDALGetFileList(opened.dataset.get());
    for (char** f = files; f != nullptr && *f != nullptr; ++f)
        if (struct stat seen{}; ::stat(*f, &seen) == 0) layer_files.emplace_back(seen.st_dev, seen.st_ino);
    CSLDestroy(files);
    const auto of_the_layer = [&](const std::string& path) {
        struct stat seen {};
        return ::stat(path.c_str(), &seen) == 0 && std::find(layer_files.begin(), layer_files.end(),
                                                             std::pair{seen.st_dev, seen.st_ino}) != layer_files.end();
    };
    for (const std::string& entry : target.existing)
        if (of_the_layer(target.folder + "/" + entry))
            return failed(c, "the database " + target.database + " would replace " + entry +
                                 ", a file of the layer it reads; give the database another name");
    for (const auto& [path, what] : {std::pair{target.report_path, "the report"}, {target.picture_path, "the picture"}})
        if (path && *path != "-" && of_the_layer(*path))
            return failed(c, std::string("cannot write ") + what + " '" + *path + "': it is a file of the layer read");
    if (!target.existing.empty() && !request.options.has("replace"))
        return failed(c, "the database " + target.database + " exists already (" + target.existing.front() +
                             "); add --replace to replace it");
    return go_on;
}

int run_import(std::span<const std::string> args, context& c) {
    import_request request;
    if (const int status = read_request(args, c, request); status != go_on) return status;
    std::optional<held_signals> hold;
    import_target target;
    if (const int status = prepare_target(request, c, target); status != go_on) return status;
    const gdal_session session;
    opened_layer opened;
    if (const int status = open_layer(request, c, opened); status != go_on) return status;
    if (const int status = refuse_the_layers_files(request, target, opened, c); status != go_on) return status;
    progress_line progress(c);
    read_layer read;
    if (const int status = read_features(request, target, opened, progress, c, read); status != go_on) return status;
    simplified_outlines simplified;
    if (const int status = simplify_outlines(request, opened, read, c, simplified); status != go_on) return status;
    stored_layer stored;
    if (const int status = store_numbers(simplified, c, stored); status != go_on) return status;
    new_areas made;
    if (const int status = make_areas(opened, simplified, stored, c, read, made); status != go_on) return status;
    std::string report_text;
    if (const int status = write_reports(target, opened, read, simplified, stored, c, hold, report_text);
        status != go_on)
        return status;
    std::optional<replacement_hold> replacing;
    if (const int status = hold_database(target, c, replacing); status != go_on) return status;
    staged_files staged;
    if (const int status = make_scratch_folders(target, c, staged); status != go_on) return status;
    if (const int status = write_database(target, opened, read, made, progress, c, staged); status != go_on)
        return status;
    if (const int status = write_settings(target, c, staged); status != go_on) return status;
    const std::vector<new_file> files = new_files(target, opened, staged, c);
    if (const int status = put_files_out(files, staged, c); status != go_on) return status;
    if (const int status = move_files_in(target, files, staged, c); status != go_on) return status;
    const auto stopped = [&] { return hold->pending(); };
    if (const int status = put_reports_in_place(target, report_text, stopped, c); status != go_on) return status;
    write_summary(request, target, opened, read, simplified, stored, made, staged, c);
    return 0;
}

}  // namespace kestran::gis

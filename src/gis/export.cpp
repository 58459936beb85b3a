// kestran export: the digitised areas of the database as one polygon layer of
// a GIS format.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "core/held_signals.h"
#include "core/terminal_text.h"
#include "db/durable_move.h"
#include "gis/database.h"
#include "gis/database_crs.h"
#include "gis/gdal_support.h"
#include "gis/gis.h"
#include "gis/names.h"
#include "gis/number_text.h"
#include "gis/options.h"
#include "gis/paths.h"
#include "gis/postgis.h"
#include "gis/postgis_table.h"
#include "topology/keyhole.h"

namespace kestran::gis {

namespace {

constexpr std::string_view export_usage =
    "usage: kestran export OUT [--format NAME] [--crs CRS] [--all] [--overwrite] [--database D:NAME.]\n"
    "       kestran export PG:CONNECTION --layer TABLE [--append] [--crs CRS] [--all] [--overwrite]\n"
    "                      [--recreate] [--lock-timeout SECONDS]\n"
    "Writes one polygon feature per digitised area of the database, in area order, with the\n"
    "fields area, name, nodes and one real field per variable of the variable file.\n"
    "  OUT              the file to write; its extension picks the format: .gpkg, .geojson or\n"
    "                   .json, .shp, .kml, .fgb, .csv (geometry as WKT)\n"
    "  --format NAME    any GDAL vector driver instead (GPKG, GeoJSON, \"ESRI Shapefile\", ...)\n"
    "  --crs CRS        the database's CRS (EPSG:4326, ...) in place of the one NAME.PRJ holds;\n"
    "                   coordinates are unchanged, but KML's reprojected to WGS 84 from it\n"
    "  --all            every area, those without a polygon with an empty geometry\n"
    "  --overwrite      replace an existing OUT\n"
    "  --database NAME  the database instead of the one the settings file QUORIL names\n"
    "A PG: target is a PostgreSQL database with PostGIS, CONNECTION a libpq connection string\n"
    "(\"dbname=maps host=server user=ann\", \"service=maps\"); the table is written in one transaction.\n"
    "  --layer TABLE    the table to write; an existing one is refused unless --overwrite or --append;\n"
    "                   a new one is named as SQL users write names (lower case, _ for other signs)\n"
    "  --append         add the rows to the table, with a field database holding the database's\n"
    "                   name, so that several databases share it; with --overwrite the rows\n"
    "                   of this database already there are replaced\n"
    "  --overwrite      replace the rows of an existing table, keeping the table, its views,\n"
    "                   grants, owner, comments, indexes and triggers\n"
    "  --recreate       drop an existing table and make it anew (refused while views depend on it)\n"
    "  --lock-timeout S give up after S seconds (default 10) waiting for a lock another session holds\n";

const std::array<known_option, 10> export_options = {{{"format", true},
                                                      {"crs", true},
                                                      {"all", false},
                                                      {"overwrite", false},
                                                      {"database", true},
                                                      {"layer", true},
                                                      {"append", false},
                                                      {"recreate", false},
                                                      {"lock-timeout", true},
                                                      {"help", false}}};

// Layer creation options some formats need: a CSV carries the outline as
// WKT; a Shapefile's names are UTF-8, said in its .cpg; a FlatGeobuf keeps
// the features in area order only without its spatial index (and an empty
// layer only with it: without one GDAL writes no file at all).
struct format_options {
    std::string_view driver;
    std::array<const char*, 2> options;
};

constexpr format_options layer_creation_options[] = {
    {"CSV", {"GEOMETRY=AS_WKT", nullptr}},
    {"ESRI Shapefile", {"ENCODING=UTF-8", nullptr}},
    {"FlatGeobuf", {"SPATIAL_INDEX=NO", nullptr}},
};

struct format_by_extension {
    std::string_view extension;
    std::string_view driver;
};

constexpr format_by_extension formats[] = {
    {".gpkg", "GPKG"}, {".geojson", "GeoJSON"}, {".json", "GeoJSON"}, {".shp", "ESRI Shapefile"},
    {".kml", "KML"},   {".fgb", "FlatGeobuf"},  {".csv", "CSV"},
};

std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A password of a connection string never shows, wherever a message quotes
// it, nor a control character of a path, a name or a server's or GDAL's text.
int failed(context& c, const std::string& message) {
    c.err << "kestran export: " << terminal_safe(without_secrets(message)) << '\n';
    return 1;
}

std::string gdal_reason(const std::string& fallback) {
    const std::string reason = take_gdal_error();
    return reason.empty() ? fallback : reason;
}

// The outline of one feature as written: its closed rings, the shell first
// and the holes its keyholes held after it; empty for an empty geometry.
using written_ring = std::vector<std::vector<node_value>>;

bool same_nodes(const std::vector<node_value>& ring, OGRGeometryH shape, bool reversed, std::size_t& differing) {
    const int count = OGR_G_GetPointCount(shape);
    if (count != static_cast<int>(ring.size())) {
        differing = 0;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const node_value& node =
            ring[reversed ? ring.size() - 1 - static_cast<std::size_t>(i) : static_cast<std::size_t>(i)];
        if (OGR_G_GetX(shape, i) != node.x || OGR_G_GetY(shape, i) != node.y) {
            differing = static_cast<std::size_t>(i);
            return false;
        }
    }
    return true;
}

std::string node_words(double x, double y) {
    return shortest_decimal(x).file_form() + "," + shortest_decimal(y).file_form();
}

// What differs between a ring as written and as read back ("" when none).
std::string ring_read_back_fault(GDALDriverH driver, const std::vector<node_value>& ring, OGRGeometryH shape,
                                 const std::string& area) {
    std::size_t differing = 0;
    std::size_t ignored = 0;
    if (OGR_G_GetGeometryCount(shape) > 0) return area + " reads back with another outline";
    if (same_nodes(ring, shape, false, differing) || same_nodes(ring, shape, true, ignored)) return "";
    if (OGR_G_GetPointCount(shape) != static_cast<int>(ring.size()))
        return area + " reads back with " + std::to_string(OGR_G_GetPointCount(shape)) + " of its " +
               std::to_string(ring.size()) + " ring nodes";
    return area + " node " + std::to_string(differing + 1) + " reads back as " +
           node_words(OGR_G_GetX(shape, static_cast<int>(differing)), OGR_G_GetY(shape, static_cast<int>(differing))) +
           ", not " + node_words(ring[differing].x, ring[differing].y) +
           (std::string_view(GDALGetDriverShortName(driver)).ends_with("KML")
                ? " (KML holds longitude and latitude only)"
                : "");
}

// Whether the one layer of the data set just closed at `path` reads back
// with every feature written, in order, each ring node for node as written
// (a format that keeps outer rings one way round may turn a ring); "" when it
// does, else what differs. Nothing to say when the driver cannot read its own
// format. Some drivers (GeoJSON and KML among them) say nothing when the disk
// refuses their bytes, so a full disk or the file-size limit shows only in
// what reads back; others drop features they cannot hold without a word
// (FlatGeobuf an empty geometry), and KML, which holds longitude and latitude
// only, wraps an X beyond 180.
std::string read_back_fault(GDALDriverH driver, const std::string& path, const std::vector<written_ring>& rings,
                            const std::vector<long long>& areas) {
    const char* can_open = GDALGetMetadataItem(driver, GDAL_DCAP_OPEN, nullptr);
    if (can_open == nullptr || !EQUAL(can_open, "YES")) return "";
    const char* const same_driver[] = {GDALGetDriverShortName(driver), nullptr};
    CPLPushErrorHandler(CPLQuietErrorHandler);
    std::string fault;
    const dataset_ptr back{GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, same_driver, nullptr, nullptr)};
    if (!back || GDALDatasetGetLayerCount(back.get()) != 1) {
        fault = "what was written does not read back (is the disk full?)";
    } else if (OGRLayerH layer = GDALDatasetGetLayer(back.get(), 0);
               OGR_L_GetFeatureCount(layer, TRUE) != static_cast<GIntBig>(rings.size())) {
        fault = "it reads back with " + std::to_string(OGR_L_GetFeatureCount(layer, TRUE)) + " of the " +
                std::to_string(rings.size()) + " areas written";
    } else {
        OGR_L_ResetReading(layer);
        std::size_t i = 0;
        for (feature_ptr f(OGR_L_GetNextFeature(layer)); f && i < rings.size() && fault.empty();
             f.reset(OGR_L_GetNextFeature(layer)), ++i) {
            OGRGeometryH shape = OGR_F_GetGeometryRef(f.get());
            const written_ring& ring = rings[i];
            const std::string area = "area " + std::to_string(areas[i]);
            if (shape == nullptr || OGR_G_IsEmpty(shape)) {
                if (!ring.empty()) fault = area + " reads back without its outline";
                continue;
            }
            // The polygon, of a multipolygon of one part.
            if (shape != nullptr && OGR_G_GetGeometryCount(shape) == 1 &&
                OGR_G_GetGeometryCount(OGR_G_GetGeometryRef(shape, 0)) > 0)
                shape = OGR_G_GetGeometryRef(shape, 0);
            if (shape == nullptr || ring.empty() || OGR_G_GetGeometryCount(shape) != static_cast<int>(ring.size())) {
                fault = area + " reads back with another outline";
                continue;
            }
            for (std::size_t k = 0; k < ring.size() && fault.empty(); ++k)
                fault = ring_read_back_fault(driver, ring[k], OGR_G_GetGeometryRef(shape, static_cast<int>(k)), area);
        }
    }
    CPLPopErrorHandler();
    return fault;
}

// Reprojected to WGS 84 longitude and latitude (for KML), rounded to nine
// decimals (a tenth of a millimetre) so that the text KML keeps reads back as
// the same numbers.
bool reproject_ring(std::vector<node_value>& ring, OGRCoordinateTransformationH transform) {
    for (node_value& node : ring) {
        if (OCTTransform(transform, 1, &node.x, &node.y, nullptr) == 0 || !std::isfinite(node.x) ||
            !std::isfinite(node.y))
            return false;
        node.x = std::round(node.x * 1e9) / 1e9;
        node.y = std::round(node.y * 1e9) / 1e9;
    }
    return true;
}

// The feature's polygon, its ring closed (and reprojected when `transform`
// is given); `ring` gets the nodes as written, nothing when the nodes cannot
// be reprojected.
geometry_ptr polygon_of(const stored_polygon* polygon, written_ring& ring, OGRCoordinateTransformationH transform) {
    geometry_ptr shape(OGR_G_CreateGeometry(wkbPolygon));
    ring.clear();
    if (polygon == nullptr) return shape;
    const long long count = polygon->node_count.to_integer();
    if (count == 0) return shape;
    std::vector<node_value> nodes;
    for (long long n = 1; n <= count; ++n) {
        const auto at = static_cast<std::size_t>(n);
        nodes.push_back({to_double(polygon->stored_x[at]), to_double(polygon->stored_y[at])});
    }
    // A keyhole is written as its shell and its holes.
    ring = count >= 3 ? topology::rings_of_keyhole(nodes) : written_ring{nodes};
    for (std::vector<node_value>& each : ring) {
        const bool closed = each.front().x == each.back().x && each.front().y == each.back().y;
        if (!closed || each.size() == 1) each.push_back(each.front());
        if (transform != nullptr && !reproject_ring(each, transform)) return nullptr;
        OGRGeometryH outline = OGR_G_CreateGeometry(wkbLinearRing);
        for (const node_value& node : each) OGR_G_AddPoint_2D(outline, node.x, node.y);
        OGR_G_AddGeometryDirectly(shape.get(), outline);
    }
    return shape;
}

// Adds a field and gives its index in the layer, -1 when the driver refuses
// it. Some drivers have fields of their own before ours (KML its Name and
// Description), so the index is not the order of adding.
int add_field(OGRLayerH layer, const std::string& name, OGRFieldType type, int width) {
    OGRFeatureDefnH layout = OGR_L_GetLayerDefn(layer);
    const int before = OGR_FD_GetFieldCount(layout);
    const field_ptr field(OGR_Fld_Create(name.c_str(), type));
    if (width > 0) OGR_Fld_SetWidth(field.get(), width);
    if (OGR_L_CreateField(layer, field.get(), TRUE) != OGRERR_NONE) return -1;
    layout = OGR_L_GetLayerDefn(layer);
    if (OGR_FD_GetFieldCount(layout) > before) return OGR_FD_GetFieldCount(layout) - 1;
    return OGR_FD_GetFieldIndex(layout, name.c_str());
}

struct layer_crs_choice {
    srs_ptr crs;       // null when the database has none
    std::string file;  // the NAME.PRJ it would be kept in, for messages
};

// The CRS of the layer: the one typed, else the one the database keeps.
// Nothing, with `error`, when --crs is no CRS or NAME.PRJ cannot be read.
std::optional<layer_crs_choice> export_crs(const parsed_options& options, const settings& names,
                                           const drive_map& drives, std::string& error) {
    layer_crs_choice chosen{nullptr, bare_name(names.database_name) + "." + crs_suffix};
    if (const auto text = options.value("crs")) {
        chosen.crs = crs_from_text(*text);
        if (!chosen.crs) {
            error = "'" + *text + "' is not a CRS GDAL knows (try EPSG:4326)";
            return std::nullopt;
        }
        return chosen;
    }
    database_crs kept = read_database_crs(drives, names.database_name);
    if (!kept.file.empty()) chosen.file = kept.file;
    if (!kept.problem.empty()) {
        error = chosen.file + " cannot be read: " + kept.problem + "; name the CRS with --crs";
        return std::nullopt;
    }
    chosen.crs = std::move(kept.crs);
    return chosen;
}

// Where the fields of an area are in the layer.
struct area_fields {
    int area = -1;
    int name = -1;
    int nodes = -1;
    int owner = -1;  // the database field of a shared table; -1 when there is none
    std::vector<int> variables;
};

struct field_rules {
    std::size_t longest_name = 63;  // of a variable's field
    int name_width = 0;             // of the name field; 0 for none
    bool owner = false;             // a database field for a shared table
    bool existing = false;          // the layer is a table that may have the fields already
    bool sql_names = false;         // variables named as SQL users write names (a PostGIS table)
};

struct planned_field {
    std::string name;
    OGRFieldType type;
    int width;
    std::string meaning;  // what it holds, for a table's comment on it
};

// The fields of the areas in the order they are added: area, name, nodes,
// the database field of a shared table, one per variable.
std::vector<planned_field> planned_fields(const database_contents& db, const field_rules& rules) {
    std::vector<std::string> variable_names;
    for (const variable& v : db.variables) variable_names.push_back(utf8_from_cp437(v.name));
    std::vector<std::string> taken = {"area", "name", "nodes"};
    if (rules.owner) taken.emplace_back(database_field);
    std::vector<planned_field> fields = {
        {"area", OFTInteger, 0, "the area's number in its map database"},
        {"name", OFTString, rules.name_width, "the area's name"},
        {"nodes", OFTInteger, 0, "how many nodes the area's outline has"},
    };
    if (rules.owner)
        fields.push_back({database_field, OFTString, 0, "the map database the area belongs to (its name)"});
    const std::vector<std::string> names = rules.sql_names ? table_field_names(variable_names, taken)
                                                           : field_names(variable_names, taken, rules.longest_name);
    for (std::size_t v = 0; v < names.size(); ++v)
        fields.push_back({names[v], OFTReal, 0, variable_comment(variable_names[v])});
    return fields;
}

// Adds the fields of the areas to the layer (finds those an existing table
// has); nothing, with `error`, when the driver refuses one. `added` gets the
// fields that were not there before.
std::optional<area_fields> add_area_fields(OGRLayerH layer, const database_contents& db, const field_rules& rules,
                                           std::string& error, std::vector<planned_field>* added = nullptr) {
    std::vector<int> index;
    for (const planned_field& f : planned_fields(db, rules)) {
        int found = rules.existing ? OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), f.name.c_str()) : -1;
        if (found < 0) {
            found = add_field(layer, f.name, f.type, f.width);
            if (found < 0) {
                error = "cannot add the field '" + f.name + "': " + gdal_reason("GDAL refused");
                return std::nullopt;
            }
            if (added != nullptr) added->push_back(f);
        }
        index.push_back(found);
    }
    area_fields fields;
    fields.area = index[0];
    fields.name = index[1];
    fields.nodes = index[2];
    std::size_t next = 3;
    if (rules.owner) fields.owner = index[next++];
    fields.variables.assign(index.begin() + static_cast<std::ptrdiff_t>(next), index.end());
    return fields;
}

// The feature of area `i`, its fields set (the database field to `owner`)
// and its geometry not yet.
feature_ptr area_feature(OGRLayerH layer, const database_contents& db, std::size_t i, const area_fields& fields,
                         const std::string& owner) {
    feature_ptr feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
    const std::optional<stored_polygon>& polygon = db.polygons[i];
    OGR_F_SetFieldInteger(feature.get(), fields.area, static_cast<int>(i + 1));
    OGR_F_SetFieldString(feature.get(), fields.name, utf8_from_cp437(db.areas[i].area_name).c_str());
    OGR_F_SetFieldInteger(feature.get(), fields.nodes,
                          polygon ? static_cast<int>(polygon->node_count.to_integer()) : 0);
    if (fields.owner >= 0) OGR_F_SetFieldString(feature.get(), fields.owner, owner.c_str());
    for (std::size_t v = 0; v < db.variables.size(); ++v)
        OGR_F_SetFieldDouble(feature.get(), fields.variables[v], to_double(db.variables[v].values[i]));
    return feature;
}

// Ends the transaction of a table export unless it was committed: the
// server then keeps the table as it was.
struct open_transaction {
    GDALDatasetH dataset;
    bool committed = false;
    explicit open_transaction(GDALDatasetH d) : dataset(d) {}
    ~open_transaction() {
        if (!committed) {
            const quiet_gdal quiet;
            (void)GDALDatasetRollbackTransaction(dataset);
        }
    }
    open_transaction(const open_transaction&) = delete;
    open_transaction& operator=(const open_transaction&) = delete;
};

// Outlines in two CRSs in one table would lie apart on any map, and a
// database without one among outlines with one would be taken for them: ""
// when the table and the database agree (or neither has a CRS), else why not.
std::string crs_clash(OGRLayerH layer, OGRSpatialReferenceH database_crs, const std::string& quoted_name,
                      const std::string& owner) {
    OGRSpatialReferenceH table_crs = OGR_L_GetSpatialRef(layer);
    if (table_crs == nullptr && database_crs == nullptr) return "";
    const std::string table = "the table " + quoted_name;
    const std::string database = ", the database " + owner;
    if (table_crs == nullptr) return table + " has no CRS (SRID 0)" + database + " is in " + crs_words(database_crs);
    if (database_crs == nullptr) return table + " is in the CRS " + crs_words(table_crs) + database + " has none";
    const char* const same_crs[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    if (OSRIsSameEx(table_crs, database_crs, same_crs) != 0) return "";
    return table + " is in the CRS " + crs_words(table_crs) + database + " in " + crs_words(database_crs);
}

const char* type_words(OGRFieldType type) {
    switch (type) {
    case OFTInteger:
    case OFTInteger64: return "whole numbers";
    case OFTReal: return "real numbers";
    case OFTString: return "text";
    default: return OGR_GetFieldTypeName(type);
    }
}

bool holds(OGRFieldType field, OGRFieldType wanted) {
    if (wanted == OFTInteger) return field == OFTInteger || field == OFTInteger64 || field == OFTReal;
    return field == wanted;
}

// Why the rows cannot go into the existing table as it is (its outlines of
// another kind, a field of another type), "" when they can: the fields it
// lacks are added.
std::string rows_unfit(OGRLayerH layer, const std::vector<planned_field>& fields, const std::string& quoted_name) {
    const OGRwkbGeometryType kind = wkbFlatten(OGR_L_GetGeomType(layer));
    if (kind != wkbPolygon && kind != wkbUnknown)
        return "the table " + quoted_name + " holds outlines of the kind " + OGRGeometryTypeToName(kind) +
               ", not polygons";
    OGRFeatureDefnH layout = OGR_L_GetLayerDefn(layer);
    for (const planned_field& f : fields) {
        const int found = OGR_FD_GetFieldIndex(layout, f.name.c_str());
        if (found < 0) continue;
        const OGRFieldType type = OGR_Fld_GetType(OGR_FD_GetFieldDefn(layout, found));
        if (!holds(type, f.type))
            return "the field '" + f.name + "' of the table " + quoted_name + " holds " + type_words(type) +
                   " where the areas need " + type_words(f.type);
    }
    return "";
}

// What a table export was asked to do.
struct table_request {
    std::string table;  // as typed
    bool append = false;
    bool overwrite = false;
    bool recreate = false;
    int lock_timeout = default_lock_timeout_seconds;
};

// The options of a table export; nothing, with the usage said, when they
// do not go together.
std::optional<table_request> read_table_request(const parsed_options& options, context& c) {
    if (options.has("format")) {
        c.err << "kestran export: a PG: target is written by GDAL's PostgreSQL driver; --format does not apply\n";
        return std::nullopt;
    }
    const std::optional<std::string> table = options.value("layer");
    if (!table || table->empty()) {
        c.err << "kestran export: name the table to write with --layer TABLE\n" << export_usage;
        return std::nullopt;
    }
    table_request request{*table, options.has("append"), options.has("overwrite"), options.has("recreate")};
    if (request.recreate && request.append) {
        c.err << "kestran export: --recreate makes the whole table anew; a shared table's rows of one database "
                 "are replaced with --append --overwrite\n";
        return std::nullopt;
    }
    if (const auto seconds = options.value("lock-timeout")) {
        const bool digits =
            !seconds->empty() && seconds->size() <= 4 &&
            std::all_of(seconds->begin(), seconds->end(), [](unsigned char d) { return std::isdigit(d); });
        request.lock_timeout = digits ? std::stoi(*seconds) : 0;
        if (request.lock_timeout < 1 || request.lock_timeout > 3600) {
            c.err << "kestran export: --lock-timeout takes whole seconds from 1 to 3600\n";
            return std::nullopt;
        }
    }
    return request;
}

// The table a table export writes: the one of the name typed, else the one
// of that name as SQL users write it, which is the name a new table gets.
struct found_table {
    std::string name;
    OGRLayerH layer = nullptr;  // null when it is to be made
};

std::optional<found_table> find_target_table(GDALDatasetH dataset, const std::string& typed, std::string& error) {
    if (OGRLayerH layer = find_table(dataset, typed); layer != nullptr) return found_table{typed, layer};
    const std::string laundered = laundered_table_name(typed);
    if (OGRLayerH layer = find_table(dataset, laundered); layer != nullptr) return found_table{laundered, layer};
    if (const std::string other = table_in_other_case(dataset, laundered); !other.empty()) {
        error = "the table '" + laundered + "' cannot be made beside the table '" + other +
                "', which GDAL does not tell from it; name that one as it is written";
        return std::nullopt;
    }
    return found_table{laundered, nullptr};
}

// Everything an export to a table needs along the way.
struct table_export {
    const table_request& request;
    const database_contents& db;
    OGRSpatialReferenceH crs;
    GDALDatasetH dataset;
    std::string owner;  // the database's name without drive and point
    found_table table;
    std::string quoted;  // the table's name for messages
    context& c;
    const cancel_on_signal* signals = nullptr;

    bool existing() const { return table.layer != nullptr; }
};

// A failed statement of the export, the transaction rolled back: a lock not
// granted in time names who holds it.
int table_failed(table_export& e, const std::string& what, const std::string& reason, const std::string& kept) {
    if (e.signals != nullptr && e.signals->signalled()) return failed(e.c, "stopped by a signal" + kept);
    if (!gave_up_on_lock(reason)) return failed(e.c, what + ": " + reason + kept);
    {
        const quiet_gdal quiet;
        (void)GDALDatasetRollbackTransaction(e.dataset);
    }
    const std::string holders = lock_holders(e.dataset, e.table.name);
    return failed(e.c, what + ": the table " + e.quoted + " is locked by another session" +
                           (holders.empty() ? std::string() : " (" + holders + ")") + "; gave up after " +
                           std::to_string(e.request.lock_timeout) + " s" + kept);
}

// The checks of an existing table before anything is written: "" when the
// export may go on, else why not.
std::string existing_table_refusal(table_export& e, const std::vector<planned_field>& fields) {
    const table_request& r = e.request;
    OGRLayerH layer = e.table.layer;
    if (!r.append && !r.overwrite && !r.recreate)
        return "the table " + e.quoted +
               " exists already; add --overwrite to replace its rows, or --append to add to it";
    if (r.recreate) {
        const std::vector<std::string> views = dependents_of(e.dataset, e.table.name);
        if (views.empty()) return "";
        std::string names;
        for (const std::string& v : views) names += (names.empty() ? "" : ", ") + v;
        return "the table " + e.quoted + " cannot be dropped while " + names +
               (views.size() == 1 ? " depends" : " depend") + " on it; --overwrite replaces its rows and keeps them";
    }
    if (r.append && OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), database_field) < 0)
        return "the table " + e.quoted + " has no field " + database_field +
               " to tell whose areas a row holds; --append adds to a table that --append made";
    if (const std::string clash = crs_clash(layer, e.crs, e.quoted, e.owner); !clash.empty())
        return clash + (r.append ? "; --append adds to a table of its CRS"
                                 : "; --recreate drops the table and makes it anew in the database's");
    if (const std::string unfit = rows_unfit(layer, fields, e.quoted); !unfit.empty())
        return unfit + (r.append ? "" : "; --recreate drops the table and makes it anew");
    return "";
}

// The rows the export replaces, removed in its transaction (the whole
// table's, or with --append the database's own), or with --recreate the
// table itself; the number of rows removed, nothing on a failure said.
std::optional<long long> remove_old(table_export& e, const std::string& kept) {
    const std::string table = quoted_table(e.table.name);
    std::string error;
    if (e.request.recreate) {
        // Locked first, so that no view comes to depend on it between the
        // look and the drop.
        if (const std::string why = run_statement(e.dataset, "LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE");
            !why.empty()) {
            table_failed(e, "cannot replace the table " + e.quoted, why, kept);
            return std::nullopt;
        }
        if (const std::string why = existing_table_refusal(e, {}); !why.empty()) {
            failed(e.c, why);
            return std::nullopt;
        }
        int index = 0;
        while (index < GDALDatasetGetLayerCount(e.dataset) && GDALDatasetGetLayer(e.dataset, index) != e.table.layer)
            ++index;
        if (GDALDatasetDeleteLayer(e.dataset, index) != OGRERR_NONE) {
            table_failed(e, "cannot replace the table " + e.quoted, server_reason(gdal_reason("GDAL refused")), kept);
            return std::nullopt;
        }
        e.table.layer = nullptr;
        return 0;
    }
    const std::string which = e.request.append ? " WHERE " + rows_of_database(e.owner) : "";
    const std::optional<std::string> rows = first_value(e.dataset, "SELECT count(*) FROM " + table + which, error);
    if (!rows) {
        table_failed(e, "cannot read the table " + e.quoted, error, kept);
        return std::nullopt;
    }
    if (rows != "0" && e.request.append && !e.request.overwrite) {
        failed(e.c, "the table " + e.quoted + " holds the areas of " + e.owner +
                        " already; add --overwrite to replace them");
        return std::nullopt;
    }
    if (const std::string why = run_statement(e.dataset, "DELETE FROM " + table + which); !why.empty()) {
        table_failed(e, "cannot remove the old rows of " + (e.request.append ? e.owner : e.quoted), why, kept);
        return std::nullopt;
    }
    return std::stoll(*rows);
}

// Comments saying what the table and the fields the export made hold, and
// an index on the database field of a shared table: "" when done, else the
// server's reason.
std::string describe_table(table_export& e, bool made, const std::vector<planned_field>& added) {
    const std::string table = quoted_table(e.table.name);
    std::vector<std::string> statements;
    if (made) {
        statements.push_back("COMMENT ON TABLE " + table + " IS " +
                             quoted_literal(std::string("Areas of ") +
                                            (e.request.append ? "KESTRAN map databases (the field database tells whose)"
                                                              : "the KESTRAN map database " + e.owner) +
                                            ", one row per area with its outline in geom; written by kestran export"));
        statements.push_back("COMMENT ON COLUMN " + table + ".geom IS " +
                             quoted_literal("the area's outline, its nodes as the map database stores them"));
    }
    for (const planned_field& f : added)
        statements.push_back("COMMENT ON COLUMN " + table + "." + quoted_identifier(f.name) + " IS " +
                             quoted_literal(f.meaning));
    if (e.request.append) {
        std::string error;
        const std::string bare = e.table.name.substr(e.table.name.find('.') + 1);
        const std::string index = bare.substr(0, 63 - std::string_view("_database_idx").size()) + "_database_idx";
        const std::string schema =
            e.table.name.find('.') == std::string::npos ? "" : e.table.name.substr(0, e.table.name.find('.')) + ".";
        const std::optional<std::string> there =
            first_value(e.dataset, "SELECT to_regclass(" + quoted_literal(quoted_table(schema + index)) + ")", error);
        if (!there) return error;
        if (there->empty())
            statements.push_back("CREATE INDEX " + quoted_identifier(index) + " ON " + table + " (" +
                                 quoted_identifier(database_field) + ")");
    }
    for (const std::string& sql : statements)
        if (std::string why = run_statement(e.dataset, sql); !why.empty()) return why;
    return "";
}

// The areas as rows of the table, the table made when it is not there; the
// number of rows written, nothing on a failure said.
std::optional<long long> write_rows(table_export& e, const parsed_options& options, const std::string& kept) {
    const cancel_on_signal& signals = *e.signals;
    const auto refusal = [] { return server_reason(gdal_reason("GDAL refused")); };
    const bool made = !e.existing();
    if (made) {
        // The names are SQL's already: GDAL is to keep them, with its names
        // of the feature id and the geometry.
        const char* const creation[] = {"LAUNDER=NO", "FID=fid", "GEOMETRY_NAME=geom", nullptr};
        e.table.layer =
            GDALDatasetCreateLayer(e.dataset, e.table.name.c_str(), e.crs, wkbPolygon, const_cast<char**>(creation));
        if (e.table.layer == nullptr) {
            table_failed(e, "cannot create the table " + e.quoted, refusal(), kept);
            return std::nullopt;
        }
    }
    OGRLayerH layer = e.table.layer;
    const bool owner = e.request.append || OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), database_field) >= 0;
    std::string error;
    std::vector<planned_field> added;
    const std::optional<area_fields> fields =
        add_area_fields(layer, e.db, {.owner = owner, .existing = !made, .sql_names = true}, error, &added);
    if (!fields) {
        if (gave_up_on_lock(error)) table_failed(e, "cannot add a field to the table " + e.quoted, error, kept);
        else failed(e.c, server_reason(error) + kept);
        return std::nullopt;
    }
    long long written = 0;
    for (std::size_t i = 0; i < e.db.areas.size(); ++i) {
        if (signals.signalled()) break;
        const std::optional<stored_polygon>& polygon = e.db.polygons[i];
        if (!polygon && !options.has("all")) continue;
        const feature_ptr feature = area_feature(layer, e.db, i, *fields, e.owner);
        written_ring ring;
        OGR_F_SetGeometryDirectly(feature.get(), polygon_of(polygon ? &*polygon : nullptr, ring, nullptr).release());
        if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE) {
            table_failed(e, "cannot write area " + std::to_string(i + 1), refusal(), kept);
            return std::nullopt;
        }
        ++written;
    }
    if (const std::string why = signals.signalled() ? "" : describe_table(e, made, added); !why.empty()) {
        table_failed(e, "cannot describe the table " + e.quoted, why, kept);
        return std::nullopt;
    }
    return written;
}

// kestran export PG:CONNECTION --layer TABLE: the areas into a table of a
// PostGIS database, replacing the table's rows, or the database's rows in a
// shared table, in the same transaction that writes the new ones; the table
// itself, its views, grants, owner, comments, indexes and triggers, stays.
int export_to_table(const parsed_options& options, const settings& names, context& c) {
    const std::optional<table_request> request = read_table_request(options, c);
    if (!request) return 2;
    const gdal_session session;
    std::string error;
    const std::optional<postgis_target> target = read_postgis_target(options.positional[0], error);
    if (!target) return failed(c, error);
    const std::optional<layer_crs_choice> crs = export_crs(options, names, c.files.drives, error);
    if (!crs) return failed(c, error);
    const std::optional<database_contents> db = load_database(c.files, names, error);
    if (!db) return failed(c, "cannot read the database: " + error);
    const dataset_ptr dataset = open_postgis(*target, true, error, request->lock_timeout);
    if (!dataset) return failed(c, error);
    std::optional<found_table> table = find_target_table(dataset.get(), request->table, error);
    if (!table) return failed(c, error);

    table_export e{
        *request, *db, crs->crs.get(), dataset.get(), bare_name(names.database_name), *table, "'" + table->name + "'",
        c};
    const bool existing = e.existing();
    const bool owner =
        request->append || (existing && OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(table->layer), database_field) >= 0);
    if (existing)
        if (const std::string why = existing_table_refusal(e, planned_fields(*db, {.owner = owner, .sql_names = true}));
            !why.empty())
            return failed(c, why);

    // From here a failure rolls the transaction back.
    const std::string kept =
        existing ? "; the table " + e.quoted + " is as it was" : "; no table " + e.quoted + " was made";
    // Before the transaction starts nothing is written: the message says so,
    // not what a rollback would have left.
    const std::string untouched = "; nothing was written to " + target->shown;
    const std::optional<std::string> backend = first_value(dataset.get(), "SELECT pg_backend_pid()", error);
    if (!backend) return failed(c, "cannot read the session of " + target->shown + ": " + error + untouched);
    // Made before the transaction, so that it goes after the rollback: a
    // signal that came acts once the server has put the table back.
    const cancel_on_signal signals(target->connection, *backend);
    e.signals = &signals;
    if (GDALDatasetStartTransaction(dataset.get(), FALSE) != OGRERR_NONE)
        return failed(c, "cannot start a transaction on " + target->shown + ": " +
                             server_reason(gdal_reason("GDAL refused")) + untouched);
    open_transaction transaction{dataset.get()};
    const std::optional<long long> replaced = existing ? remove_old(e, kept) : std::optional<long long>(0);
    if (!replaced) return 1;
    const std::optional<long long> written = write_rows(e, options, kept);
    if (signals.signalled()) return failed(c, "stopped by a signal" + kept);
    if (!written) return 1;
    if (GDALDatasetCommitTransaction(dataset.get()) != OGRERR_NONE) {
        transaction.committed = true;  // nothing is left to roll back
        return failed(c, "cannot commit the table " + e.quoted + ": " + server_reason(gdal_reason("GDAL refused")) +
                             "; the server keeps either the old rows or all the new ones, never a part");
    }
    transaction.committed = true;
    std::string done = "exported " + std::to_string(*written) + (*written == 1 ? " area" : " areas") + " of " +
                       names.database_name + " to the table " + e.quoted + " of " + target->shown;
    if (request->recreate && existing) done += " in place of the table that was there";
    else if (*replaced > 0)
        done += " in place of its " + std::to_string(*replaced) + (*replaced == 1 ? " row" : " rows") +
                (request->append ? " of " + e.owner : std::string());
    c.out << terminal_safe(done) << '\n';
    return 0;
}

// A Shapefile named with an upper-case .SHP is written by GDAL as .shp: its
// files take the letter case of OUT's extension in the private folder
// before they are read back and moved.
void spell_as_named(disk& storage, const std::string& folder, const std::filesystem::path& target) {
    const std::string wanted = target.filename().string();
    const std::string extension = target.extension().string();
    const bool upper = !extension.empty() && std::none_of(extension.begin(), extension.end(),
                                                          [](unsigned char ch) { return std::islower(ch) != 0; });
    const std::string stem = target.stem().string();
    std::vector<std::pair<std::string, std::string>> renames;
    std::error_code problem;
    for (std::filesystem::directory_iterator it(folder, problem), end; !problem && it != end; it.increment(problem)) {
        const std::string name = it->path().filename().string();
        std::string spelled = name;
        if (lower_case(name) == lower_case(wanted)) spelled = wanted;
        else if (upper && name.starts_with(stem + "."))
            std::transform(spelled.begin() + static_cast<std::ptrdiff_t>(stem.size()), spelled.end(),
                           spelled.begin() + static_cast<std::ptrdiff_t>(stem.size()),
                           [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        if (spelled != name) renames.emplace_back(name, spelled);
    }
    for (const auto& [from, to] : renames) (void)storage.rename(folder + "/" + from, folder + "/" + to);
}

// Why what was written cannot be read back when the umask left the owner
// no read permission on it ("" when every file written may be read).
std::string unreadable_words(const std::string& folder) {
    std::error_code problem;
    for (std::filesystem::directory_iterator it(folder, problem), end; !problem && it != end; it.increment(problem))
        if (::access(it->path().c_str(), R_OK) != 0)
            return it->path().filename().string() +
                   " is made without the owner's read permission (the umask takes it away), so what was written "
                   "cannot be read back to check it";
    return "";
}

// The files of the new data set, from the private folder to the names
// beside OUT in the folder held open (a driver that writes a folder, as a
// Shapefile named without .shp: the folder moves whole). A name that was
// free when looked at is taken only while it is still free; with
// --overwrite an earlier file is replaced. A Shapefile's old side files
// that no new one replaces (a .prj when the new one has no CRS) go.
// Nothing is moved but what the private folder holds. "" when all moved,
// else why not.
std::string place_exported_files(context& c, const temporary_folder& scratch, const folder_handle& out_folder,
                                 const std::string& out_path, const std::string& driver_name, bool overwrite,
                                 const workspace_files& workspace) {
    const std::filesystem::path target(out_path);
    struct move {
        std::string from;   // in the private folder
        std::string to;     // in the folder held open
        std::string shown;  // as the user named it
    };
    std::vector<move> moves;
    std::error_code problem;
    for (std::filesystem::directory_iterator it(scratch.path(), problem), end; !problem && it != end;
         it.increment(problem)) {
        const std::string name = it->path().filename().string();
        moves.push_back({it->path().string(), out_folder.path() + "/" + name, (target.parent_path() / name).string()});
    }
    if (problem) return "cannot list what was written: " + problem.message();
    for (const move& m : moves) {
        if (std::string why = name_refusal(m.to, overwrite, workspace, m.shown); !why.empty()) return why;
        struct stat from {};
        struct stat to {};
        if (::lstat(m.from.c_str(), &from) == 0 && S_ISDIR(from.st_mode) && ::lstat(m.to.c_str(), &to) == 0 &&
            !S_ISDIR(to.st_mode))
            return "'" + m.shown + "' is a file, and " + driver_name +
                   " writes a folder at that name (its files within it); --overwrite never puts a folder in place of "
                   "a file";
    }
    std::vector<std::string> stale;
    if (driver_name == "ESRI Shapefile" && overwrite)
        for (const std::string& side : shapefile_side_files(out_path)) {
            const std::string name = std::filesystem::path(side).filename().string();
            if (std::none_of(moves.begin(), moves.end(),
                             [&](const move& m) { return std::filesystem::path(m.to).filename() == name; }))
                stale.push_back(name);
        }
    for (const move& m : moves) {
        struct stat there {};
        const replacing how = overwrite && ::lstat(m.to.c_str(), &there) == 0 ? replacing::allowed : replacing::never;
        if (const disk_status moved = move_into_place(c.files.storage, m.from, m.to, how); moved != disk_status::ok)
            return "cannot move the new file to '" + m.shown + "': " + words_of(moved);
    }
    for (const std::string& name : stale) {
        const std::string side = out_folder.path() + "/" + name;
        if (name_refusal(side, true, workspace).empty()) (void)c.files.storage.remove(side);
    }
    return "";
}

// The GDAL driver OUT is written with, and its name as GDAL spells it.
struct export_driver {
    GDALDriverH driver = nullptr;
    std::string name;
};

// The driver --format names, else the one OUT's extension tells; nothing,
// with `error`, when there is none or it cannot write vectors.
std::optional<export_driver> choose_driver(const parsed_options& options, const std::string& out_path,
                                           std::string& error) {
    std::string driver_name;
    if (const auto chosen = options.value("format")) {
        driver_name = *chosen;
    } else {
        const std::string extension = lower_case(std::filesystem::path(out_path).extension().string());
        for (const format_by_extension& f : formats)
            if (f.extension == extension) driver_name = f.driver;
        if (driver_name.empty()) {
            error = "cannot tell the format from '" + out_path +
                    "': use .gpkg, .geojson, .json, .shp, .kml, .fgb or .csv, or --format NAME";
            return std::nullopt;
        }
    }
    GDALDriverH driver = GDALGetDriverByName(driver_name.c_str());
    if (driver == nullptr || GDALGetMetadataItem(driver, GDAL_DCAP_VECTOR, nullptr) == nullptr) {
        error = "'" + driver_name + "' is not a GDAL vector format";
        return std::nullopt;
    }
    if (GDALGetMetadataItem(driver, GDAL_DCAP_CREATE, nullptr) == nullptr) {
        error = "GDAL cannot write the format '" + driver_name + "'";
        return std::nullopt;
    }
    return export_driver{driver, GDALGetDriverShortName(driver)};  // whatever the case typed
}

// The CRS the layer is written in and, for KML, which holds WGS 84
// longitude and latitude, the reprojection of the nodes to it.
struct output_crs {
    srs_ptr crs;
    transform_ptr to_wgs84;        // null when the nodes go out as stored
    std::string reprojected_from;  // the database's CRS in words, when reprojected
};

std::optional<output_crs> choose_output_crs(const parsed_options& options, const settings& names,
                                            const drive_map& drives, const std::string& driver_name,
                                            std::string& error) {
    std::optional<layer_crs_choice> chosen = export_crs(options, names, drives, error);
    if (!chosen) return std::nullopt;
    output_crs out{std::move(chosen->crs), nullptr, ""};
    if (!std::string_view(driver_name).ends_with("KML")) return out;
    if (!out.crs) {
        error = "KML holds WGS 84 longitude and latitude, and the database has no CRS to reproject from (no " +
                chosen->file + "); name its CRS with --crs";
        return std::nullopt;
    }
    srs_ptr wgs84 = crs_from_text("EPSG:4326");
    if (!wgs84) {
        error = "GDAL does not know WGS 84: " + gdal_reason("PROJ refused");
        return std::nullopt;
    }
    if (OSRIsSame(out.crs.get(), wgs84.get()) == 0) {
        out.reprojected_from = crs_words(out.crs.get());
        out.to_wgs84.reset(OCTNewCoordinateTransformation(out.crs.get(), wgs84.get()));
        if (!out.to_wgs84) {
            error =
                "cannot reproject from " + out.reprojected_from + " to WGS 84 for KML: " + gdal_reason("PROJ refused");
            return std::nullopt;
        }
    }
    out.crs = std::move(wgs84);
    return out;
}

// Where GDAL writes. Files are written into a private folder beside OUT and
// renamed into place at the end: a failure leaves OUT as it was. The
// signals that end a command wait meanwhile, so that the folder goes
// whatever happens; a signal that comes stops the export at the next
// feature. OUT's folder is held open, so that the files go into the folder
// named however its name is moved meanwhile. A connection is written as it
// is named, the signals not held: a server may keep it waiting. (Members
// end in reverse: the private folder goes before the signals act.)
struct export_place {
    std::optional<held_signals> hold;
    std::optional<folder_handle> out_folder;
    std::optional<temporary_folder> scratch;
    std::filesystem::path temporary;  // the name GDAL is given
    bool stopped() const { return hold && hold->pending(); }
};

const std::string stopped_words = "stopped by a signal; nothing was replaced";

// Makes `place` ready for OUT; "" when it is, else why not.
std::string prepare_place(const std::string& out_path, bool to_files, export_place& place) {
    const std::filesystem::path target(out_path);
    place.temporary = target;
    if (!to_files) return "";
    const std::string parent = target.parent_path().empty() ? "." : target.parent_path().string();
    // GDAL's drivers write the data set by its path, and some resolve the
    // path afresh (SQLite for a GeoPackage): a folder whose entries another
    // user can rename is no place for the private folder.
    if (const std::string why = renamable_by_others(parent); !why.empty())
        return why +
               ", so another user could swap the export's private folder there for a link; write OUT into a folder "
               "of your own, or one with the sticky bit (as /tmp)";
    place.hold.emplace(ending_signals);
    place.out_folder.emplace(parent);
    if (place.out_folder->path().empty())
        return "cannot open the folder '" + parent + "': " + place.out_folder->why_not();
    place.scratch.emplace(place.out_folder->path(), ".kestran-export-");
    if (place.scratch->path().empty())
        return "cannot make a temporary folder in '" + parent + "': " + place.scratch->why_not();
    place.temporary = std::filesystem::path(place.scratch->path()) / target.filename();
    return "";
}

// What the layer was written with: each feature's rings as written and its
// area's number, for reading back.
struct written_layer {
    std::vector<written_ring> rings;
    std::vector<long long> areas;
};

// The data set at `place`: one layer named `layer_name` of the areas with a
// polygon (with --all every area), their fields and the map rectangle as
// the layer's metadata, written and closed. Nothing, with `error`, when
// GDAL refuses any of it or a signal stops it.
std::optional<written_layer> write_layer(const parsed_options& options, const database_contents& db,
                                         const std::string& layer_name, const export_driver& driver,
                                         const output_crs& crs, const export_place& place, const std::string& out_path,
                                         std::string& error) {
    const std::string& driver_name = driver.name;
    const bool shapefile = driver_name == "ESRI Shapefile";
    dataset_ptr dataset(GDALCreate(driver.driver, place.temporary.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    const auto refused = [&error](const std::string& what) {
        error = what + gdal_reason("GDAL refused");
        return std::nullopt;
    };
    if (!dataset) return refused("cannot create '" + out_path + "': ");

    const bool all = options.has("all");
    const bool any_feature =
        all ? !db.areas.empty()
            : std::any_of(db.polygons.begin(), db.polygons.end(), [](const auto& p) { return p.has_value(); });
    char** layer_options = nullptr;
    for (const format_options& f : layer_creation_options)
        if (f.driver == driver_name && (any_feature || driver_name != "FlatGeobuf"))
            layer_options = const_cast<char**>(f.options.data());
    OGRLayerH layer =
        GDALDatasetCreateLayer(dataset.get(), layer_name.c_str(), crs.crs.get(), wkbPolygon, layer_options);
    if (layer == nullptr) return refused("cannot create the layer: ");

    const std::optional<area_fields> fields = add_area_fields(
        layer, db,
        {.longest_name = shapefile ? 10U : 63U, .name_width = shapefile ? static_cast<int>(longest_area_name) * 3 : 0},
        error);
    if (!fields) return std::nullopt;

    const definition& d = db.values;
    GDALSetMetadataItem(layer, "KESTRAN_MIN_X", d.min_x.file_form().c_str(), nullptr);
    GDALSetMetadataItem(layer, "KESTRAN_MAX_X", d.max_x.file_form().c_str(), nullptr);
    GDALSetMetadataItem(layer, "KESTRAN_MIN_Y", d.min_y.file_form().c_str(), nullptr);
    GDALSetMetadataItem(layer, "KESTRAN_MAX_Y", d.max_y.file_form().c_str(), nullptr);

    const bool transaction = GDALDatasetStartTransaction(dataset.get(), FALSE) == OGRERR_NONE;
    written_layer written;
    for (std::size_t i = 0; i < db.areas.size(); ++i) {
        const std::optional<stored_polygon>& polygon = db.polygons[i];
        if (!polygon && !all) continue;
        const feature_ptr feature = area_feature(layer, db, i, *fields, "");
        written_ring ring;
        geometry_ptr shape = polygon_of(polygon ? &*polygon : nullptr, ring, crs.to_wgs84.get());
        if (!shape) {
            error = "area " + std::to_string(i + 1) + " cannot be reprojected to WGS 84 from " + crs.reprojected_from;
            return std::nullopt;
        }
        OGR_F_SetGeometryDirectly(feature.get(), shape.release());
        if (place.stopped()) {
            error = stopped_words;
            return std::nullopt;
        }
        if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE)
            return refused("cannot write area " + std::to_string(i + 1) + ": ");
        written.rings.push_back(std::move(ring));
        written.areas.push_back(static_cast<long long>(i) + 1);
    }
    if (transaction && GDALDatasetCommitTransaction(dataset.get()) != OGRERR_NONE)
        return refused("cannot write the layer: ");
    (void)take_gdal_error();
    dataset.reset();
    if (const std::string reason = take_gdal_error(); !reason.empty()) {
        error = "cannot finish '" + out_path + "': " + reason;
        return std::nullopt;
    }
    return written;
}

// The files written in the private folder spelled as OUT is, read back
// against what was written, and moved into place; "" when all is in place,
// else why not.
std::string finish_files(context& c, const export_place& place, const std::string& out_path,
                         const export_driver& driver, bool overwrite, const workspace_files& workspace,
                         const written_layer& written) {
    spell_as_named(c.files.storage, place.scratch->path(), std::filesystem::path(out_path));
    if (const std::string fault =
            read_back_fault(driver.driver, place.temporary.string(), written.rings, written.areas);
        !fault.empty()) {
        const std::string unreadable = unreadable_words(place.scratch->path());
        return "cannot finish '" + out_path + "': " + (unreadable.empty() ? fault : unreadable);
    }
    if (place.stopped()) return stopped_words;
    return place_exported_files(c, *place.scratch, *place.out_folder, out_path, driver.name, overwrite, workspace);
}

}  // namespace

int run_export(std::span<const std::string> args, context& c) {
    std::string error;
    const std::optional<parsed_options> options = parse_options(args, export_options, error);
    if (!options) {
        c.err << "kestran export: " << terminal_safe(error) << '\n' << export_usage;
        return 2;
    }
    if (options->has("help")) {
        c.out << export_usage;
        return 0;
    }
    if (options->positional.size() != 1) {
        c.err << "kestran export: name one file to write\n" << export_usage;
        return 2;
    }
    const std::string out_path = options->positional[0];
    const bool table = names_postgis(out_path);
    if (!table && (options->has("layer") || options->has("append"))) {
        c.err << "kestran export: --layer and --append name and add to a table of a PG: target\n" << export_usage;
        return 2;
    }

    bool settings_found = false;
    const std::optional<settings> names = database_settings(c.files, options->value("database"), settings_found, error);
    if (!names) return failed(c, error);
    if (table) return export_to_table(*options, *names, c);

    const gdal_session session;
    const std::optional<export_driver> driver = choose_driver(*options, out_path, error);
    if (!driver) return failed(c, error);
    const std::optional<output_crs> crs = choose_output_crs(*options, *names, c.files.drives, driver->name, error);
    if (!crs) return failed(c, error);

    const bool overwrite = options->has("overwrite");
    const bool to_files = !is_connection(driver->driver, out_path);
    workspace_files workspace;
    if (to_files) {
        workspace = files_of_workspace(c.files.drives, names->database_name);
        if (const std::string why = output_refusal(out_path, driver->driver, overwrite, workspace); !why.empty())
            return failed(c, why);
    }

    const std::optional<database_contents> db = load_database(c.files, *names, error);
    if (!db) return failed(c, "cannot read the database: " + error);

    export_place place;
    if (const std::string why = prepare_place(out_path, to_files, place); !why.empty()) return failed(c, why);
    const std::optional<written_layer> written =
        write_layer(*options, *db, bare_name(names->database_name), *driver, *crs, place, out_path, error);
    if (!written) return failed(c, error);
    if (to_files)
        if (const std::string why = finish_files(c, place, out_path, *driver, overwrite, workspace, *written);
            !why.empty())
            return failed(c, why);

    const auto count = static_cast<long long>(written->rings.size());
    std::string done = "exported " + std::to_string(count) + (count == 1 ? " area" : " areas") + " of " +
                       names->database_name + " to " + out_path + " (" + driver->name;
    if (to_files && crs->to_wgs84) done += ", reprojected from " + crs->reprojected_from + " to WGS 84";
    c.out << terminal_safe(done + ")") << '\n';
    return 0;
}

}  // namespace kestran::gis

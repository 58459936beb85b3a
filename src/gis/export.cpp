// kestran export: the digitised areas of the database as one polygon layer of
// a GIS format.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "core/held_signals.h"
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

namespace kestran::gis {

namespace {

constexpr std::string_view export_usage =
    "usage: kestran export OUT [--format NAME] [--crs CRS] [--all] [--overwrite] [--database D:NAME.]\n"
    "       kestran export PG:CONNECTION --layer TABLE [--append] [--crs CRS] [--all] [--overwrite]\n"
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
    "  --layer TABLE    the table to write; an existing one is refused unless --overwrite or --append\n"
    "  --append         add the rows to the table, with a field database holding the database's\n"
    "                   name, so that several databases share it; with --overwrite the rows\n"
    "                   of this database already there are replaced\n"
    "  --overwrite      replace an existing table\n";

const std::array<known_option, 8> export_options = {{{"format", true},
                                                     {"crs", true},
                                                     {"all", false},
                                                     {"overwrite", false},
                                                     {"database", true},
                                                     {"layer", true},
                                                     {"append", false},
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

// A password of a connection string never shows, wherever a message quotes it.
int failed(context& c, const std::string& message) {
    c.err << "kestran export: " << without_secrets(message) << '\n';
    return 1;
}

std::string gdal_reason(const std::string& fallback) {
    const std::string reason = take_gdal_error();
    return reason.empty() ? fallback : reason;
}

// The outline of one feature as written: its closed ring, empty for an
// empty geometry.
using written_ring = std::vector<node_value>;

bool same_nodes(const written_ring& ring, OGRGeometryH shape, bool reversed, std::size_t& differing) {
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
            while (shape != nullptr && OGR_G_GetPointCount(shape) == 0 && OGR_G_GetGeometryCount(shape) == 1)
                shape = OGR_G_GetGeometryRef(shape, 0);  // the outer ring, of the polygon of a multipolygon
            std::size_t differing = 0;
            std::size_t ignored = 0;
            if (shape == nullptr || ring.empty() || OGR_G_GetGeometryCount(shape) > 0) {
                fault = area + " reads back with another outline";
            } else if (!same_nodes(ring, shape, false, differing) && !same_nodes(ring, shape, true, ignored)) {
                if (OGR_G_GetPointCount(shape) != static_cast<int>(ring.size()))
                    fault = area + " reads back with " + std::to_string(OGR_G_GetPointCount(shape)) + " of its " +
                            std::to_string(ring.size()) + " ring nodes";
                else
                    fault = area + " node " + std::to_string(differing + 1) + " reads back as " +
                            node_words(OGR_G_GetX(shape, static_cast<int>(differing)),
                                       OGR_G_GetY(shape, static_cast<int>(differing))) +
                            ", not " + node_words(ring[differing].x, ring[differing].y) +
                            (std::string_view(GDALGetDriverShortName(driver)).ends_with("KML")
                                 ? " (KML holds longitude and latitude only)"
                                 : "");
            }
        }
    }
    CPLPopErrorHandler();
    return fault;
}

// Reprojected to WGS 84 longitude and latitude (for KML), rounded to nine
// decimals (a tenth of a millimetre) so that the text KML keeps reads back as
// the same numbers.
bool reproject_ring(written_ring& ring, OGRCoordinateTransformationH transform) {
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
    for (long long n = 1; n <= count; ++n) {
        const auto at = static_cast<std::size_t>(n);
        ring.push_back({to_double(polygon->stored_x[at]), to_double(polygon->stored_y[at])});
    }
    const bool closed = ring.front().x == ring.back().x && ring.front().y == ring.back().y;
    if (!closed || count == 1) ring.push_back(ring.front());
    if (transform != nullptr && !reproject_ring(ring, transform)) return nullptr;
    OGRGeometryH outline = OGR_G_CreateGeometry(wkbLinearRing);
    for (const node_value& node : ring) OGR_G_AddPoint_2D(outline, node.x, node.y);
    OGR_G_AddGeometryDirectly(shape.get(), outline);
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
};

// Adds the fields of the areas to the layer (finds those an existing table
// has); nothing, with `error`, when the driver refuses one.
std::optional<area_fields> add_area_fields(OGRLayerH layer, const database_contents& db, const field_rules& rules,
                                           std::string& error) {
    const auto field = [&](const std::string& name, OGRFieldType type, int width) {
        if (rules.existing)
            if (const int found = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), name.c_str()); found >= 0)
                return found;
        const int index = add_field(layer, name, type, width);
        if (index < 0 && error.empty()) error = "cannot add the field '" + name + "': " + gdal_reason("GDAL refused");
        return index;
    };
    std::vector<std::string> variable_names;
    for (const variable& v : db.variables) variable_names.push_back(utf8_from_cp437(v.name));
    std::vector<std::string> taken = {"area", "name", "nodes"};
    if (rules.owner) taken.emplace_back(database_field);
    area_fields fields;
    fields.area = field("area", OFTInteger, 0);
    fields.name = field("name", OFTString, rules.name_width);
    fields.nodes = field("nodes", OFTInteger, 0);
    if (rules.owner) fields.owner = field(database_field, OFTString, 0);
    for (const std::string& name : field_names(variable_names, taken, rules.longest_name))
        fields.variables.push_back(field(name, OFTReal, 0));
    if (!error.empty()) return std::nullopt;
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

// kestran export PG:CONNECTION --layer TABLE: the areas into a table of a
// PostGIS database, replacing the table or the database's rows in it in the
// same transaction that writes the new ones.
int export_to_table(const parsed_options& options, const settings& names, context& c) {
    if (options.has("format")) {
        c.err << "kestran export: a PG: target is written by GDAL's PostgreSQL driver; --format does not apply\n";
        return 2;
    }
    const std::optional<std::string> table = options.value("layer");
    if (!table || table->empty()) {
        c.err << "kestran export: name the table to write with --layer TABLE\n" << export_usage;
        return 2;
    }
    const auto refusal = [] { return server_reason(gdal_reason("GDAL refused")); };
    const bool append = options.has("append");
    const bool overwrite = options.has("overwrite");
    const gdal_session session;
    std::string error;
    const std::optional<postgis_target> target = read_postgis_target(options.positional[0], error);
    if (!target) return failed(c, error);
    const std::optional<layer_crs_choice> crs = export_crs(options, names, c.files.drives, error);
    if (!crs) return failed(c, error);
    const std::optional<database_contents> db = load_database(c.files, names, error);
    if (!db) return failed(c, "cannot read the database: " + error);
    const dataset_ptr dataset = open_postgis(*target, true, error);
    if (!dataset) return failed(c, error);

    const std::string owner = bare_name(names.database_name);
    const std::string quoted_table = "'" + *table + "'";
    OGRLayerH layer = find_table(dataset.get(), *table);
    const bool existing = layer != nullptr;
    if (const std::string other = existing ? "" : table_in_other_case(dataset.get(), *table); !other.empty())
        return failed(c, "the table " + quoted_table + " cannot be made beside the table '" + other +
                             "', which GDAL does not tell from it; name that one as it is written");
    if (existing && !append && !overwrite)
        return failed(c, "the table " + quoted_table +
                             " exists already; add --overwrite to replace it, or --append to add to it");
    const std::string filter = rows_of_database(owner);
    if (existing && append) {
        if (OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), database_field) < 0)
            return failed(c, "the table " + quoted_table + " has no field " + database_field +
                                 " to tell whose areas a row holds; --append adds to a table that --append made");
        if (OGR_L_SetAttributeFilter(layer, filter.c_str()) != OGRERR_NONE)
            return failed(c, "cannot read the table " + quoted_table + ": " + refusal());
        const GIntBig rows = OGR_L_GetFeatureCount(layer, TRUE);
        if (rows < 0) return failed(c, "cannot read the table " + quoted_table + ": " + refusal());
        if (rows > 0 && !overwrite)
            return failed(c, "the table " + quoted_table + " holds the areas of " + owner +
                                 " already; add --overwrite to replace them");
        // Outlines in two CRSs in one table would lie apart on any map.
        OGRSpatialReferenceH table_crs = OGR_L_GetSpatialRef(layer);
        const char* const same_crs[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
        if (table_crs != nullptr && crs->crs && OSRIsSameEx(table_crs, crs->crs.get(), same_crs) == 0)
            return failed(c, "the table " + quoted_table + " is in the CRS " + crs_words(table_crs) +
                                 ", the database " + owner + " in " + crs_words(crs->crs.get()) +
                                 "; --append adds to a table of its CRS");
    }

    // From here a failure rolls the transaction back.
    const std::string kept =
        existing ? "; the table " + quoted_table + " is as it was" : "; no table " + quoted_table + " was made";
    if (GDALDatasetStartTransaction(dataset.get(), FALSE) != OGRERR_NONE)
        return failed(c, "cannot start a transaction: " + refusal() + kept);
    open_transaction transaction{dataset.get()};
    long long replaced = 0;
    if (existing && append) {
        std::vector<GIntBig> rows;
        OGR_L_ResetReading(layer);
        for (feature_ptr f(OGR_L_GetNextFeature(layer)); f; f.reset(OGR_L_GetNextFeature(layer)))
            rows.push_back(OGR_F_GetFID(f.get()));
        if (const std::string reason = take_gdal_error(); !reason.empty())
            return failed(c, "cannot read the table " + quoted_table + ": " + server_reason(reason) + kept);
        for (const GIntBig row : rows)
            if (OGR_L_DeleteFeature(layer, row) != OGRERR_NONE)
                return failed(c, "cannot remove the old rows of " + owner + ": " + refusal() + kept);
        replaced = static_cast<long long>(rows.size());
        OGR_L_SetAttributeFilter(layer, nullptr);
    } else if (existing) {
        int index = 0;
        while (index < GDALDatasetGetLayerCount(dataset.get()) && GDALDatasetGetLayer(dataset.get(), index) != layer)
            ++index;
        if (GDALDatasetDeleteLayer(dataset.get(), index) != OGRERR_NONE)
            return failed(c, "cannot replace the table " + quoted_table + ": " + refusal() + kept);
        layer = nullptr;
    }
    const bool add_to_table = existing && append;
    if (!add_to_table) {
        // The field names as they are, like a GeoPackage's, and its names
        // of the feature id and the geometry.
        const char* const creation[] = {"LAUNDER=NO", "FID=fid", "GEOMETRY_NAME=geom", nullptr};
        layer = GDALDatasetCreateLayer(dataset.get(), table->c_str(), crs->crs.get(), wkbPolygon,
                                       const_cast<char**>(creation));
        if (layer == nullptr) return failed(c, "cannot create the table " + quoted_table + ": " + refusal() + kept);
    }

    const std::optional<area_fields> fields =
        add_area_fields(layer, *db, {.owner = append, .existing = add_to_table}, error);
    if (!fields) return failed(c, error + kept);

    long long written = 0;
    for (std::size_t i = 0; i < db->areas.size(); ++i) {
        const std::optional<stored_polygon>& polygon = db->polygons[i];
        if (!polygon && !options.has("all")) continue;
        const feature_ptr feature = area_feature(layer, *db, i, *fields, owner);
        written_ring ring;
        OGR_F_SetGeometryDirectly(feature.get(), polygon_of(polygon ? &*polygon : nullptr, ring, nullptr).release());
        if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE)
            return failed(c, "cannot write area " + std::to_string(i + 1) + ": " + refusal() + kept);
        ++written;
    }
    if (GDALDatasetCommitTransaction(dataset.get()) != OGRERR_NONE) {
        transaction.committed = true;  // nothing is left to roll back
        return failed(c, "cannot commit the table " + quoted_table + ": " + refusal() +
                             "; the server keeps either the old rows or all the new ones, never a part");
    }
    transaction.committed = true;
    c.out << "exported " << written << (written == 1 ? " area" : " areas") << " of " << names.database_name
          << " to the table " << quoted_table << " of " << target->shown;
    if (replaced > 0) c.out << " in place of its " << replaced << (replaced == 1 ? " row" : " rows") << " of " << owner;
    else if (existing && !append) c.out << " in place of the table that was there";
    c.out << '\n';
    return 0;
}

}  // namespace

int run_export(std::span<const std::string> args, context& c) {
    std::string error;
    const std::optional<parsed_options> options = parse_options(args, export_options, error);
    if (!options) {
        c.err << "kestran export: " << error << '\n' << export_usage;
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
    std::string driver_name;
    if (const auto chosen = options->value("format")) {
        driver_name = *chosen;
    } else {
        const std::string extension = lower_case(std::filesystem::path(out_path).extension().string());
        for (const format_by_extension& f : formats)
            if (f.extension == extension) driver_name = f.driver;
        if (driver_name.empty())
            return failed(c, "cannot tell the format from '" + out_path +
                                 "': use .gpkg, .geojson, .json, .shp, .kml, .fgb or .csv, or --format NAME");
    }
    GDALDriverH driver = GDALGetDriverByName(driver_name.c_str());
    if (driver == nullptr || GDALGetMetadataItem(driver, GDAL_DCAP_VECTOR, nullptr) == nullptr)
        return failed(c, "'" + driver_name + "' is not a GDAL vector format");
    if (GDALGetMetadataItem(driver, GDAL_DCAP_CREATE, nullptr) == nullptr)
        return failed(c, "GDAL cannot write the format '" + driver_name + "'");
    driver_name = GDALGetDriverShortName(driver);  // as GDAL spells it, whatever the case typed

    std::optional<layer_crs_choice> chosen = export_crs(*options, *names, c.files.drives, error);
    if (!chosen) return failed(c, error);
    srs_ptr crs = std::move(chosen->crs);
    const std::string& crs_file = chosen->file;
    // KML holds WGS 84 longitude and latitude: the nodes go out reprojected.
    transform_ptr to_wgs84;
    std::string reprojected_from;
    const bool kml = std::string_view(driver_name).ends_with("KML");
    if (kml) {
        if (!crs)
            return failed(c,
                          "KML holds WGS 84 longitude and latitude, and the database has no CRS to reproject "
                          "from (no " +
                              crs_file + "); name its CRS with --crs");
        srs_ptr wgs84 = crs_from_text("EPSG:4326");
        if (!wgs84) return failed(c, "GDAL does not know WGS 84: " + gdal_reason("PROJ refused"));
        if (OSRIsSame(crs.get(), wgs84.get()) == 0) {
            reprojected_from = crs_words(crs.get());
            to_wgs84.reset(OCTNewCoordinateTransformation(crs.get(), wgs84.get()));
            if (!to_wgs84)
                return failed(c, "cannot reproject from " + reprojected_from +
                                     " to WGS 84 for KML: " + gdal_reason("PROJ refused"));
        }
        crs = std::move(wgs84);
    }

    const bool overwrite = options->has("overwrite");
    const bool to_files = !is_connection(driver, out_path);
    std::vector<file_identity> database;
    if (to_files) {
        database = database_files(c.files.drives, names->database_name);
        if (const std::string why = output_refusal(out_path, driver, overwrite, database); !why.empty())
            return failed(c, why);
    }

    const std::optional<database_contents> db = load_database(c.files, *names, error);
    if (!db) return failed(c, "cannot read the database: " + error);

    // Written into a private folder beside OUT, renamed into place at the
    // end: a failure leaves OUT as it was. The signals that end a command
    // wait meanwhile, so that the folder goes whatever happens; a signal
    // that comes stops the export at the next feature. A connection is
    // written as it is named, the signals not held: a server may keep it
    // waiting.
    const std::filesystem::path target(out_path);
    const std::string parent = target.parent_path().empty() ? "." : target.parent_path().string();
    std::optional<held_signals> hold;
    std::optional<temporary_folder> scratch;
    std::filesystem::path temporary = target;
    if (to_files) {
        hold.emplace(ending_signals);
        scratch.emplace(parent, ".kestran-export-");
        if (scratch->path().empty())
            return failed(c, "cannot make a temporary folder in '" + parent + "': " + scratch->why_not());
        temporary = std::filesystem::path(scratch->path()) / target.filename();
    }
    const auto stopped = [&] { return hold && hold->pending(); };
    const std::string stopped_words = "stopped by a signal; nothing was replaced";

    const bool shapefile = driver_name == "ESRI Shapefile";
    dataset_ptr dataset(GDALCreate(driver, temporary.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset) return failed(c, "cannot create '" + out_path + "': " + gdal_reason("GDAL refused"));

    const std::string layer_name = bare_name(names->database_name);
    const bool any_feature = options->has("all") ? !db->areas.empty()
                                                 : std::any_of(db->polygons.begin(), db->polygons.end(),
                                                               [](const auto& p) { return p.has_value(); });
    char** layer_options = nullptr;
    for (const format_options& f : layer_creation_options)
        if (f.driver == driver_name && (any_feature || driver_name != "FlatGeobuf"))
            layer_options = const_cast<char**>(f.options.data());
    OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), layer_name.c_str(), crs.get(), wkbPolygon, layer_options);
    if (layer == nullptr) return failed(c, "cannot create the layer: " + gdal_reason("GDAL refused"));

    const std::optional<area_fields> fields = add_area_fields(
        layer, *db,
        {.longest_name = shapefile ? 10U : 63U, .name_width = shapefile ? static_cast<int>(longest_area_name) * 3 : 0},
        error);
    if (!fields) return failed(c, error);

    const definition& d = db->values;
    GDALSetMetadataItem(layer, "KESTRAN_MIN_X", d.min_x.file_form().c_str(), nullptr);
    GDALSetMetadataItem(layer, "KESTRAN_MAX_X", d.max_x.file_form().c_str(), nullptr);
    GDALSetMetadataItem(layer, "KESTRAN_MIN_Y", d.min_y.file_form().c_str(), nullptr);
    GDALSetMetadataItem(layer, "KESTRAN_MAX_Y", d.max_y.file_form().c_str(), nullptr);

    const bool transaction = GDALDatasetStartTransaction(dataset.get(), FALSE) == OGRERR_NONE;
    std::vector<written_ring> rings;
    std::vector<long long> areas_written;
    for (std::size_t i = 0; i < db->areas.size(); ++i) {
        const std::optional<stored_polygon>& polygon = db->polygons[i];
        if (!polygon && !options->has("all")) continue;
        const feature_ptr feature = area_feature(layer, *db, i, *fields, "");
        written_ring ring;
        geometry_ptr shape = polygon_of(polygon ? &*polygon : nullptr, ring, to_wgs84.get());
        if (!shape)
            return failed(
                c, "area " + std::to_string(i + 1) + " cannot be reprojected to WGS 84 from " + reprojected_from);
        OGR_F_SetGeometryDirectly(feature.get(), shape.release());
        if (stopped()) return failed(c, stopped_words);
        if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE)
            return failed(c, "cannot write area " + std::to_string(i + 1) + ": " + gdal_reason("GDAL refused"));
        rings.push_back(std::move(ring));
        areas_written.push_back(static_cast<long long>(i) + 1);
    }
    const auto written = static_cast<long long>(rings.size());
    if (transaction && GDALDatasetCommitTransaction(dataset.get()) != OGRERR_NONE)
        return failed(c, "cannot write the layer: " + gdal_reason("GDAL refused"));
    (void)take_gdal_error();
    dataset.reset();
    if (const std::string reason = take_gdal_error(); !reason.empty())
        return failed(c, "cannot finish '" + out_path + "': " + reason);
    if (!to_files) {
        c.out << "exported " << written << (written == 1 ? " area" : " areas") << " of " << names->database_name
              << " to " << out_path << " (" << driver_name << ")\n";
        return 0;
    }
    if (const std::string fault = read_back_fault(driver, temporary.string(), rings, areas_written); !fault.empty())
        return failed(c, "cannot finish '" + out_path + "': " + fault);
    if (stopped()) return failed(c, stopped_words);

    // The files of the new data set, from the private folder to the names
    // beside OUT (a driver that writes a folder, as a Shapefile named
    // without .shp: the folder moves whole). A Shapefile's old side files
    // that no new one replaces (a .prj when the new one has no CRS) go.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves;
    std::error_code problem;
    for (std::filesystem::directory_iterator it(scratch->path(), problem), end; !problem && it != end;
         it.increment(problem))
        moves.emplace_back(it->path(), target.parent_path() / it->path().filename());
    if (problem) return failed(c, "cannot list what was written: " + problem.message());
    for (const auto& [from, to] : moves)
        if (const std::string why = name_refusal(to.string(), overwrite, database); !why.empty()) return failed(c, why);
    std::vector<std::string> stale;
    if (driver_name == "ESRI Shapefile" && overwrite)
        for (const std::string& side : shapefile_side_files(out_path))
            if (std::none_of(moves.begin(), moves.end(), [&](const auto& m) { return m.second == side; }))
                stale.push_back(side);
    for (const auto& [from, to] : moves) {
        if (const disk_status moved = move_into_place(c.files.storage, from.string(), to.string());
            moved != disk_status::ok)
            return failed(c, "cannot move the new file to '" + to.string() + "': " + words_of(moved));
    }
    for (const std::string& side : stale)
        if (name_refusal(side, true, database).empty()) std::filesystem::remove(side, problem);
    c.out << "exported " << written << (written == 1 ? " area" : " areas") << " of " << names->database_name << " to "
          << out_path << " (" << driver_name;
    if (to_wgs84) c.out << ", reprojected from " << reprojected_from << " to WGS 84";
    c.out << ")\n";
    return 0;
}

}  // namespace kestran::gis

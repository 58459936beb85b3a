// GDAL/OGR, GEOS and PROJ handles owned by RAII, and the messages GDAL
// reports kept for the command's own error lines instead of going to stderr.
#pragma once

#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <memory>
#include <string>
#include <string_view>

namespace kestran::gis {

// Registers the drivers and captures GDAL's messages while it lives.
class gdal_session {
public:
    gdal_session();
    ~gdal_session();
    gdal_session(const gdal_session&) = delete;
    gdal_session& operator=(const gdal_session&) = delete;
};

// The last error GDAL reported in this session ("" when none), then cleared.
// Its lines are joined into one.
std::string take_gdal_error();

// From now on until the session ends, `secret` (a password) reads "***" in
// every message kept, as does any "password=..." a message quotes.
void hide_in_gdal_messages(const std::string& secret);

// `text` with the secrets hidden as the messages kept have them.
std::string without_secrets(std::string text);

// A GDAL message fit for one error line: a long one (a database driver may
// quote a whole SQL script) cut down to the call and why it failed, or to
// its first 200 characters.
std::string plain_gdal_message(std::string_view message);

// While it lives, GDAL's messages go nowhere: the caller says what failed,
// or the failure is not the command's.
class quiet_gdal {
public:
    quiet_gdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~quiet_gdal() { CPLPopErrorHandler(); }
    quiet_gdal(const quiet_gdal&) = delete;
    quiet_gdal& operator=(const quiet_gdal&) = delete;
};

struct dataset_closer {
    void operator()(void* d) const { GDALClose(d); }
};
struct feature_closer {
    void operator()(void* f) const { OGR_F_Destroy(f); }
};
struct geometry_closer {
    void operator()(void* g) const { OGR_G_DestroyGeometry(g); }
};
struct srs_closer {
    void operator()(void* s) const { OSRRelease(s); }
};
struct transform_closer {
    void operator()(void* t) const { OCTDestroyCoordinateTransformation(t); }
};
struct field_closer {
    void operator()(void* f) const { OGR_Fld_Destroy(f); }
};

using dataset_ptr = std::unique_ptr<void, dataset_closer>;
using feature_ptr = std::unique_ptr<void, feature_closer>;
using geometry_ptr = std::unique_ptr<void, geometry_closer>;
using srs_ptr = std::unique_ptr<void, srs_closer>;
using transform_ptr = std::unique_ptr<void, transform_closer>;
using field_ptr = std::unique_ptr<void, field_closer>;

// A CRS from what a user types ("EPSG:4326", a PROJ string, WKT), with X as
// easting or longitude; nothing when it is not one.
srs_ptr crs_from_text(const std::string& text);

}  // namespace kestran::gis

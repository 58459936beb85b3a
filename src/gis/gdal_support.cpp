#include "gis/gdal_support.h"

#include <cpl_error.h>

namespace kestran::gis {

namespace {

thread_local std::string last_error;

void keep_message(CPLErr level, CPLErrorNum, const char* message) {
    if (level >= CE_Failure && message != nullptr) last_error = plain_gdal_message(message);
}

}  // namespace

std::string plain_gdal_message(std::string_view message) {
    constexpr std::size_t longest = 200;
    if (message.size() <= longest) return std::string(message);
    // A call and its whole argument, then why it failed: "sqlite3_exec(CREATE
    // TABLE ...) failed: database or disk is full".
    const std::size_t open = message.find('(');
    const std::size_t failed = message.rfind(") failed: ");
    if (open != std::string_view::npos && failed != std::string_view::npos && open < failed &&
        message.substr(failed).size() <= longest)
        return std::string(message.substr(0, open)) + "(...)" + std::string(message.substr(failed + 1));
    return std::string(message.substr(0, longest)) + "...";
}

gdal_session::gdal_session() {
    GDALAllRegister();
    CPLPushErrorHandler(keep_message);
    last_error.clear();
}

gdal_session::~gdal_session() { CPLPopErrorHandler(); }

std::string take_gdal_error() {
    std::string message = std::move(last_error);
    last_error.clear();
    return message;
}

srs_ptr crs_from_text(const std::string& text) {
    srs_ptr srs(OSRNewSpatialReference(nullptr));
    if (!srs || OSRSetFromUserInput(srs.get(), text.c_str()) != OGRERR_NONE) return nullptr;
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

}  // namespace kestran::gis

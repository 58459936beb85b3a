#include "gis/database_crs.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "gis/database.h"
#include "gis/raw_records.h"

namespace kestran::gis {

namespace {

// The one CRS of an authority that the WKT matches exactly (the EPSG code a
// shapefile's WKT leaves out), else the CRS as read.
srs_ptr with_authority(srs_ptr crs) {
    int count = 0;
    int* confidence = nullptr;
    OGRSpatialReferenceH* matches = OSRFindMatches(crs.get(), nullptr, &count, &confidence);
    // Several matches, or one below confidence 100, leave the CRS as read. The match belongs to
    // the array freed next, so it is cloned.
    if (matches != nullptr && count == 1 && confidence[0] == 100) crs.reset(OSRClone(matches[0]));
    OSRFreeSRSArray(matches);
    CPLFree(confidence);
    return crs;
}

// Whether `wkt` reads back as the same CRS as `crs`, as GDAL compares them.
bool reads_back_as(const std::string& wkt, OGRSpatialReferenceH crs) {
    const srs_ptr back(OSRNewSpatialReference(nullptr));
    if (!back || OSRSetFromUserInput(back.get(), wkt.c_str()) != OGRERR_NONE) return false;
    const srs_ptr found = with_authority(srs_ptr(OSRClone(back.get())));
    const char* const options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    return OSRIsSameEx(found.get(), crs, options) == TRUE;
}

// Where the first WKT node of `text` ends, past its closing bracket (npos
// when its brackets never close): GDAL reads the first CRS of a text and says
// nothing of what follows it, so what follows is looked at here.
std::size_t end_of_first_node(std::string_view text) {
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            quoted = c != '"';  // a doubled quote closes and opens again
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[' || c == '(') {
            ++depth;
        } else if ((c == ']' || c == ')') && --depth <= 0) {
            return depth == 0 ? i + 1 : std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

}  // namespace

database_crs read_database_crs(const drive_map& drives, const std::string& database_name) {
    database_crs result;
    const dos_path path = resolve_dos_name(drives, database_name + crs_suffix, false, at_gis_names);
    const std::vector<std::string> found = entries_named(path.directory, path);
    if (found.empty()) return result;
    result.file = found.front();
    static_assert(longest_crs_file <= raw_file::window_size, "NAME.PRJ is read in one window");
    // Read only when it is a file: a FIFO there would keep the read waiting
    // for a writer.
    raw_file in(path.directory + "/" + result.file);
    if (!in.readable()) {
        result.problem = in.why();
        return result;
    }
    if (in.size() > longest_crs_file) {
        result.problem = "it is longer than " + std::to_string(longest_crs_file / 1024) + " KiB, more than a CRS";
        return result;
    }
    std::string text(in.bytes(0, static_cast<std::size_t>(in.size())));
    if (text.size() != in.size()) {
        result.problem = in.why();
        return result;
    }
    while (!text.empty() && std::string_view(" \t\r\n\x1a").find(text.back()) != std::string_view::npos)
        text.pop_back();
    if (text.empty()) {
        result.problem = "it is empty";
        return result;
    }
    if (text.find('\0') != std::string::npos) {
        result.problem = "it holds a zero byte, not WKT";
        return result;
    }
    const quiet_gdal quiet;
    srs_ptr crs(OSRNewSpatialReference(nullptr));
    std::string parsed = text;
    char* rest = parsed.data();
    if (!crs || OSRImportFromWkt(crs.get(), &rest) != OGRERR_NONE) {
        result.problem = "it is not the WKT of a CRS";
        return result;
    }
    const std::size_t end = end_of_first_node(text);
    if (end == std::string::npos || text.find_first_not_of(" \t\r\n", end) != std::string::npos) {
        result.problem = "it holds more than the WKT of one CRS";
        return result;
    }
    result.crs = with_authority(std::move(crs));
    OSRSetAxisMappingStrategy(result.crs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return result;
}

std::string write_database_crs(disk& storage, const drive_map& drives, const std::string& database_name,
                               OGRSpatialReferenceH crs) {
    std::string wkt;
    {
        const quiet_gdal quiet;
        // The form a shapefile's .prj has, where that holds the CRS as it is:
        // ESRI's WKT renames some (a UTM zone, an unknown datum), and GDAL
        // then reads back another CRS, so those are kept as WKT2.
        for (const char* format : {"FORMAT=WKT1_ESRI", "FORMAT=WKT2_2019"}) {
            char* text = nullptr;
            const char* const wkt_options[] = {format, "MULTILINE=NO", nullptr};
            if (OSRExportToWktEx(crs, &text, wkt_options) == OGRERR_NONE && text != nullptr && *text != '\0')
                wkt = text;
            CPLFree(text);
            if (!wkt.empty() && std::string_view(format) == "FORMAT=WKT1_ESRI" && !reads_back_as(wkt, crs)) wkt.clear();
            if (!wkt.empty()) break;
        }
    }
    if (wkt.empty()) return "GDAL cannot write the CRS as WKT";
    const std::string path = resolve_dos_name(drives, database_name + crs_suffix, false, at_gis_names).path();
    int handle = -1;
    if (const disk_status made = storage.create(path, handle); made != disk_status::ok) return words_of(made);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(wkt.data());
    const disk_status written = storage.write_bytes(handle, 0, std::span<const std::uint8_t>(bytes, wkt.size()));
    const disk_status closed = storage.close(handle);
    if (written != disk_status::ok) return words_of(written);
    if (closed != disk_status::ok) return words_of(closed);
    return "";
}

srs_ptr layer_crs(OGRLayerH layer) {
    OGRSpatialReferenceH own = OGR_L_GetSpatialRef(layer);
    if (own == nullptr) return nullptr;
    const char* name = OSRGetName(own);
    // A CRS with an authority code is kept whatever its name; only one without a code can be the
    // placeholder.
    if (name != nullptr && OSRGetAuthorityCode(own, nullptr) == nullptr &&
        (std::strcmp(name, "Undefined geographic SRS") == 0 || std::strcmp(name, "Undefined Cartesian SRS") == 0))
        return nullptr;
    // The layer owns its CRS; a clone can outlive the layer, and its axis order can change without
    // touching the layer's.
    srs_ptr crs(OSRClone(own));
    if (crs) OSRSetAxisMappingStrategy(crs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return crs;
}

std::string crs_words(OGRSpatialReferenceH crs) {
    const char* authority = OSRGetAuthorityName(crs, nullptr);
    const char* code = OSRGetAuthorityCode(crs, nullptr);
    // Needs both halves; with either missing, the name serves instead.
    if (authority != nullptr && code != nullptr) return std::string(authority) + ":" + code;
    const char* name = OSRGetName(crs);
    return name != nullptr && *name != '\0' ? name : "a CRS without a name";
}

}  // namespace kestran::gis

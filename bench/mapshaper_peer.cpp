/*
 * Drives mapshaper through shell commands and judges each run by reading its output back with
 * GDAL. The search for a share repeats two steps, simplify into the output path and count the
 * nodes of the fullest ring there, so each trial overwrites the one before.
 */
#include "mapshaper_peer.h"

#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include "gis/gdal_support.h"

namespace kestran {

namespace {

// The most nodes of any ring (without its closing node) of the layer at `path`.
std::size_t most_ring_nodes(const std::string& path) {
    const gis::dataset_ptr dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    // Output that cannot be opened counts as the largest possible ring, so it does not pass as
    // fitting a budget.
    if (!dataset) return std::numeric_limits<std::size_t>::max();
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    std::size_t most = 0;
    const std::function<void(OGRGeometryH)> visit = [&](OGRGeometryH shape) {
        // A geometry without parts is taken as a ring, and its closing node is not counted: a
        // square stored as 5 points gives 4.
        if (OGR_G_GetGeometryCount(shape) == 0)
            most = std::max(most, static_cast<std::size_t>(std::max(0, OGR_G_GetPointCount(shape) - 1)));
        for (int i = 0; i < OGR_G_GetGeometryCount(shape); ++i) visit(OGR_G_GetGeometryRef(shape, i));
    };
    for (gis::feature_ptr f(OGR_L_GetNextFeature(layer)); f; f.reset(OGR_L_GetNextFeature(layer)))
        if (OGRGeometryH shape = OGR_F_GetGeometryRef(f.get())) visit(shape);
    return most;
}

}  // namespace

std::string mapshaper_program(std::string& why_not) {
    const std::string folder = std::string(KESTRAN_BINARY_DIR) + "/npm";
    const std::string program = folder + "/node_modules/.bin/mapshaper";
    if (std::filesystem::exists(program)) return program;
    std::filesystem::create_directories(folder);
    const std::string command = "npm install --no-audit --no-fund --prefix '" + folder + "' mapshaper@0.6.121 >'" +
                                folder + "/install.log' 2>&1";
    // npm's exit status alone is not enough; the program must also be at the expected path.
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(program)) {
        why_not = "mapshaper could not be installed with npm (no registry here?); see " + folder + "/install.log";
        return "";
    }
    return program;
}

bool mapshaper_simplify(const std::string& program, const std::string& source, double percent, const std::string& out) {
    const std::string command = "'" + program + "' '" + source + "' -simplify visvalingam " + std::to_string(percent) +
                                "% keep-shapes -o '" + out + "' force -quiet";
    return std::system(command.c_str()) == 0;
}

double mapshaper_fitting_share(const std::string& program, const std::string& source, std::size_t budget,
                               const std::string& out) {
    double low = 0, high = 100;  // a share that fits, and one that does not
    // Fourteen halvings narrow the gap from 100 to about 0.006 percent. If no trial fits, low
    // stays 0.
    for (int step = 0; step < 14; ++step) {
        const double middle = (low + high) / 2;
        if (mapshaper_simplify(program, source, middle, out) && most_ring_nodes(out) <= budget) low = middle;
        else high = middle;
    }
    // The last trial may have been one that did not fit, so the output is made again at the share
    // returned.
    mapshaper_simplify(program, source, low, out);
    return low;
}

}  // namespace kestran

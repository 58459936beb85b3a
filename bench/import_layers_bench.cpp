// Import of polygon layers, in-process, beside a floor run in the same iteration: the
// same layer read through GDAL, feature by feature, each feature's geometry
// simplified once by GEOS (topology preserving, one tolerance). The import
// does more than the floor (the layer's topology, the node budget, number
// text and the database files); the ratio says what that costs.
#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/disk.h"
#include "db/record_file.h"
#include "files_floor.h"
#include "gis/gdal_support.h"
#include "gis/gis.h"
#include "mapshaper_peer.h"
#include "support/debian_package.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

const std::string download_folder = std::string(KESTRAN_BINARY_DIR) + "/debian";

// Reads every feature and simplifies its geometry once: the floor. Gives
// the nodes of the simplified geometries, so nothing is optimised away.
long long floor_pass(const std::string& path, double tolerance) {
    const gis::dataset_ptr dataset(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!dataset) return -1;
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    long long nodes = 0;
    for (gis::feature_ptr f(OGR_L_GetNextFeature(layer)); f; f.reset(OGR_L_GetNextFeature(layer))) {
        OGRGeometryH shape = OGR_F_GetGeometryRef(f.get());
        if (shape == nullptr) continue;
        const gis::geometry_ptr simpler(OGR_G_SimplifyPreserveTopology(shape, tolerance));
        if (simpler) nodes += OGR_G_GetGeometryCount(simpler.get());
    }
    return nodes;
}

bool import_pass(const std::string& path, const std::string& folder, const std::vector<std::string>& extra) {
    posix_disk disk;
    drive_map drives;
    drives.current = folder;
    record_files files(disk, drives);
    std::ostringstream out, err;
    gis::context c{files, out, err, false};
    std::vector<std::string> args{path, "--database", "MAP.", "--replace"};
    args.insert(args.end(), extra.begin(), extra.end());
    return gis::run_import(args, c) == 0;
}

// A made layer: a grid of `columns` by `rows` cells, each border between two
// cells a zigzag of `per_edge` segments that both cells share, so every cell
// has 4 x per_edge nodes. Written as a shapefile into `folder`.
std::string made_grid(const std::string& folder, int columns, int rows, int per_edge) {
    const std::string path = folder + "/grid.shp";
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    const gis::dataset_ptr dataset(GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "grid", nullptr, wkbPolygon, nullptr);
    const gis::field_ptr name_field(OGR_Fld_Create("name", OFTString));
    OGR_L_CreateField(layer, name_field.get(), TRUE);
    constexpr double cell = 1000;
    // The zigzag of a border, from its corner (x, y) along x or y; its
    // offsets come from the border's place, so both cells get the same.
    const auto border = [&](int x, int y, bool along_x) {
        std::vector<std::pair<double, double>> nodes;
        for (int i = 0; i < per_edge; ++i) {
            const double t = cell * i / per_edge;
            const unsigned seed = static_cast<unsigned>(x * 7919 + y * 104729 + i * 31 + (along_x ? 1 : 0));
            // Less than half a segment's length either way: the zigzags of
            // the borders that meet at a corner never cross.
            const double spacing = cell / per_edge;
            const double wiggle = i == 0 ? 0 : (((seed * 2654435761U) % 1000U) / 1000.0 - 0.5) * 0.8 * spacing;
            nodes.emplace_back(along_x ? x * cell + t : x * cell + wiggle, along_x ? y * cell + wiggle : y * cell + t);
        }
        return nodes;
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            std::vector<std::pair<double, double>> ring;
            for (const auto& p : border(c, r, true)) ring.push_back(p);       // bottom, west to east
            for (const auto& p : border(c + 1, r, false)) ring.push_back(p);  // east, south to north
            auto top = border(c, r + 1, true);                                // top, east to west
            top.emplace_back((c + 1) * cell, (r + 1) * cell);
            for (std::size_t i = top.size() - 1; i > 0; --i) ring.push_back(top[i]);
            auto west = border(c, r, false);  // west, north to south
            west.emplace_back(c * cell, (r + 1) * cell);
            for (std::size_t i = west.size() - 1; i > 0; --i) ring.push_back(west[i]);
            const gis::geometry_ptr shell(OGR_G_CreateGeometry(wkbLinearRing));
            for (const auto& [x, y] : ring) OGR_G_AddPoint_2D(shell.get(), x, y);
            OGR_G_AddPoint_2D(shell.get(), ring[0].first, ring[0].second);
            const gis::geometry_ptr polygon(OGR_G_CreateGeometry(wkbPolygon));
            OGR_G_AddGeometry(polygon.get(), shell.get());
            const gis::feature_ptr feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
            OGR_F_SetFieldString(feature.get(), 0, ("cell " + std::to_string(r * columns + c + 1)).c_str());
            OGR_F_SetGeometry(feature.get(), polygon.get());
            if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE) return "";
        }
    return path;
}

using clock_type = std::chrono::steady_clock;

// The regular files an import left in `folder`, whole: what the floor of
// durable files writes again.
struct kept_file {
    std::string name, bytes;
};
std::vector<kept_file> files_in(const std::string& folder) {
    std::vector<kept_file> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back({entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {})});
    }
    return files;
}

// Times the import and its floor in each iteration.
template <typename Floor>
void run_against_floor(benchmark::State& state, const std::string& path, const std::string& folder,
                       const std::vector<std::string>& extra, Floor&& floor) {
    double import_seconds = 0, floor_seconds = 0, import_cpu = 0, floor_cpu = 0, import_system = 0;
    const auto cpu_now = [] { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; };
    // Of the processor time, what the kernel spent on the process's calls.
    const auto system_now = [] {
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        return static_cast<double>(use.ru_stime.tv_sec) + static_cast<double>(use.ru_stime.tv_usec) * 1e-6;
    };
    // The same files put on the disk to last by a plain program, beside the
    // floor: the import's result is its files, flushed, which the read and
    // simplification alone do not make.
    if (!import_pass(path, folder, extra)) {
        state.SkipWithError("the import failed");
        return;
    }
    const std::vector<kept_file> kept = files_in(folder);
    std::vector<floor_file> files;
    for (const kept_file& f : kept) files.push_back({f.name.c_str(), f.bytes.data(), f.bytes.size()});
    const std::string staging = folder + "/files-floor-new", into = folder + "/files-floor";
    std::filesystem::create_directories(staging);
    std::filesystem::create_directories(into);
    double files_seconds = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        const double cpu_start = cpu_now();
        const double system_start = system_now();
        if (!import_pass(path, folder, extra)) {
            state.SkipWithError("the import failed");
            return;
        }
        const auto middle = clock_type::now();
        const double cpu_middle = cpu_now();
        import_system += system_now() - system_start;
        benchmark::DoNotOptimize(floor());
        const auto end = clock_type::now();
        floor_cpu += cpu_now() - cpu_middle;
        if (floor_put_files(staging.c_str(), into.c_str(), files.data(), static_cast<int>(files.size())) != 0) {
            state.SkipWithError("the floor could not write its files");
            return;
        }
        files_seconds += std::chrono::duration<double>(clock_type::now() - end).count();
        const double seconds = std::chrono::duration<double>(middle - start).count();
        import_seconds += seconds;
        floor_seconds += std::chrono::duration<double>(end - middle).count();
        import_cpu += cpu_middle - cpu_start;
        state.SetIterationTime(seconds);
    }
    state.counters["floor_ms"] = benchmark::Counter(floor_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_seconds > 0 ? import_seconds / floor_seconds : 0;
    // Against the floor with the same files written and flushed as a plain
    // program writes them: each file written once, all flushed together,
    // renamed into place, the folder flushed once.
    state.counters["files_floor_ms"] = benchmark::Counter(files_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["durable_ratio"] =
        floor_seconds + files_seconds > 0 ? import_seconds / (floor_seconds + files_seconds) : 0;
    // The import also waits for its files to reach the disk, which the floor
    // does not write: its processor time beside the floor's.
    state.counters["import_cpu_ms"] = benchmark::Counter(import_cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["cpu_ratio"] = floor_cpu > 0 ? import_cpu / floor_cpu : 0;
    // The kernel's part of the import's processor time (the files written,
    // flushed and moved into place), which the floor does not make.
    state.counters["import_system_ms"] = benchmark::Counter(import_system * 1e3, benchmark::Counter::kAvgIterations);
}

// A layer of a Debian package, imported with `options`, against the floor at
// `tolerance`; skipped with the reason when the package cannot be fetched.
void import_debian_layer(benchmark::State& state, std::string (*fetch)(const std::string&, std::string&),
                         const std::vector<std::string>& options, double tolerance) {
    const gis::gdal_session gdal;
    std::string why_not;
    const std::string path = fetch(download_folder, why_not);
    if (path.empty()) {
        state.SkipWithError(why_not.c_str());
        return;
    }
    scratch_folder folder;
    run_against_floor(state, path, folder.path.string(), options, [&] { return floor_pass(path, tolerance); });
}

// The floor's tolerance: a thousandth of the layer's 360 degrees.
void import_natural_earth(benchmark::State& state) {
    import_debian_layer(state, natural_earth_countries, {"--name-field", "name"}, 0.36);
}

// A thousandth of the layer's 8.6 degrees, at a budget of 20 nodes, so that
// every county is simplified.
void import_north_carolina(benchmark::State& state) {
    import_debian_layer(state, north_carolina_counties, {"--name-field", "NAME", "--max-nodes", "20"}, 0.0086);
}

// The New York boroughs at 72 nodes beside the floor, and beside mapshaper
// (Visvalingam, keeping every shape) at the largest share of nodes, found
// beforehand, at which every ring fits 72 nodes: its time to read, simplify
// and write the layer, its Node.js start included, as `mapshaper_ms`.
void import_new_york_boroughs(benchmark::State& state) {
    const gis::gdal_session gdal;
    std::string why_not;
    const std::string zipped = new_york_boroughs(download_folder, why_not);
    if (zipped.empty()) {
        state.SkipWithError(why_not.c_str());
        return;
    }
    scratch_folder folder;
    // The layer out of its zip file, for mapshaper, which reads no zip.
    const std::string path = (folder.path / "nybb.shp").string();
    for (const char* suffix : {".shp", ".shx", ".dbf", ".prj"})
        CPLCopyFile((folder.path / (std::string("nybb") + suffix)).c_str(),
                    (zipped.substr(0, zipped.size() - 4) + suffix).c_str());
    std::filesystem::create_directory(folder.path / "db");
    // A thousandth of the layer's 154,000 feet.
    run_against_floor(state, path, (folder.path / "db").string(), {}, [&] { return floor_pass(path, 154); });
    const std::string program = mapshaper_program(why_not);
    if (program.empty()) {
        state.SetLabel(why_not);
        return;
    }
    const std::string out = (folder.path / "peer.shp").string();
    const double share = mapshaper_fitting_share(program, path, 72, out);
    constexpr int runs = 5;
    const auto start = clock_type::now();
    for (int run = 0; run < runs; ++run) mapshaper_simplify(program, path, share, out);
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count() / runs;
    state.counters["mapshaper_ms"] = seconds * 1e3;
    state.counters["mapshaper_percent"] = share;
}

void import_1000_cells_of_300_nodes(benchmark::State& state) {
    const gis::gdal_session gdal;
    scratch_folder folder;
    const std::string path = made_grid(folder.path.string(), 40, 25, 75);
    std::filesystem::create_directory(folder.path / "db");
    // A thousandth of the layer's 40000 units.
    run_against_floor(state, path, (folder.path / "db").string(), {}, [&] { return floor_pass(path, 40); });
}

BENCHMARK(import_natural_earth)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(import_north_carolina)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(import_new_york_boroughs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(import_1000_cells_of_300_nodes)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestran

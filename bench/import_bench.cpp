// Import of one outline of a million nodes (a circle, as GeoJSON): the real
// `kestran import` from launch to exit, beside a plain C program that only
// reads the same file with GDAL (bench/bare/gdal_read.c), both run in every
// iteration. The import reads the file the same way, then makes the
// outline valid and simplifies it to 72 nodes; a simplification worse than
// n log n in the nodes of a ring shows here as a ratio that grows without
// bound. Target: within 10x of the read.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace kestran {
namespace {

constexpr int ring_nodes = 1'000'000;

void write_ring(const std::filesystem::path& file) {
    std::ofstream out(file);
    out << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"RING"},)"
        << R"("geometry":{"type":"Polygon","coordinates":[[)";
    std::array<char, 64> node{};
    for (int i = 0; i <= ring_nodes; ++i) {
        const double a = 2 * M_PI * (i % ring_nodes) / ring_nodes;
        std::snprintf(node.data(), node.size(), "%s[%.6f,%.6f]", i ? "," : "", 1000 + 500 * std::cos(a),
                      1000 + 500 * std::sin(a));
        out << node.data();
    }
    out << "]]}}]}";
}

// Runs the program with its arguments in `folder`, output thrown away;
// seconds from launch to exit, negative when it fails.
double run_seconds(const std::vector<std::string>& command, const std::filesystem::path& folder) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void import_a_million_node_ring(benchmark::State& state) {
    scratch_folder work;
    const std::filesystem::path ring = work.path / "ring.geojson";
    write_ring(ring);
    const std::string kestran = std::string(KESTRAN_BENCH_BINARIES) + "/kestran";
    const std::string bare = std::string(KESTRAN_BENCH_BINARIES) + "/kestran_bare_gdal_read";
    double import_seconds = 0, read_seconds = 0;
    for (auto _ : state) {
        const double imported =
            run_seconds({kestran, "import", ring.string(), "--database", "RING.", "--replace"}, work.path);
        const double read = run_seconds({bare, ring.string()}, work.path);
        if (imported < 0 || read < 0) {
            state.SkipWithError("a program failed (built? make bench builds kestran, kestran-gis and the floor)");
            return;
        }
        import_seconds += imported;
        read_seconds += read;
        state.SetIterationTime(imported);
    }
    state.counters["gdal_read_ms"] = benchmark::Counter(read_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["time_ratio"] = read_seconds > 0 ? import_seconds / read_seconds : 0;
    state.counters["nodes"] = ring_nodes;
}

BENCHMARK(import_a_million_node_ring)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kestran

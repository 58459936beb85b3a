// Start-up figures: from launch to the first menu drawn, and the peak memory
// (VmHWM) once it is shown, of kestran on the demo workspace, beside a bare
// ncursesw program (bench/bare/bare_ncurses.c) that draws a screen of the
// same text. Both run under a pseudo-terminal of 80 x 25 in every
// iteration, one after the other; a program counts as drawn once the bottom
// row's "PRESS ENTER" has reached the terminal.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>

#include "disk_trace.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

struct launch {
    double seconds = 0;
    long peak_kb = 0;
    long own_kb = 0;  // resident pages of the program's own file (code, tables)
    bool drawn = false;
};

long peak_memory_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return 0;
}

// The resident kilobytes of the mappings of `program`'s own file.
long own_resident_kb(pid_t pid, const std::string& program) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    bool own = false;
    long kb = 0;
    while (std::getline(maps, line)) {
        // A mapping's line ("from-to perms offset dev inode path") has its
        // first colon (the device's) after its first blank; a field's
        // ("Rss:  16 kB") before.
        if (line.find(':') > line.find(' ')) own = line.ends_with(" " + program);
        else if (own && line.starts_with("Rss:")) kb += std::stol(line.substr(4));
    }
    return kb;
}

// Runs `program` in `folder` on a fresh pseudo-terminal until its menu is
// drawn, notes the time and the peak memory, then ends it.
launch run_to_menu(const std::string& program, const std::filesystem::path& folder) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    launch result;
    const auto start = clock_type::now();
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return result;
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string seen;
    std::array<char, 4096> bytes{};
    const std::string marker = "PRESS ENTER";
    while (true) {
        pollfd out{master, POLLIN, 0};
        if (::poll(&out, 1, 5000) <= 0) break;
        const ssize_t n = ::read(master, bytes.data(), bytes.size());
        if (n <= 0) break;
        seen.append(bytes.data(), static_cast<std::size_t>(n));
        if (seen.find(marker) != std::string::npos) {
            result.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
            result.peak_kb = peak_memory_kb(child);
            result.own_kb = own_resident_kb(child, program);
            result.drawn = true;
            break;
        }
    }
    ::kill(child, SIGTERM);
    // What the program sends on its way out is read, so that it never waits
    // on a full terminal.
    while (::read(master, bytes.data(), bytes.size()) > 0) {
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    return result;
}

void start_up_to_first_menu(benchmark::State& state) {
    scratch_folder demo;
    std::filesystem::copy(std::string(KESTRAN_SOURCE_DIR) + "/demo", demo.path,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    const std::string kestran = std::string(KESTRAN_BENCH_BINARIES) + "/kestran";
    const std::string bare = std::string(KESTRAN_BENCH_BINARIES) + "/kestran_bare_ncurses";
    double kestran_seconds = 0, bare_seconds = 0;
    long kestran_kb = 0, bare_kb = 0, kestran_own_kb = 0;
    for (auto _ : state) {
        const launch k = run_to_menu(kestran, demo.path);
        const launch b = run_to_menu(bare, demo.path);
        if (!k.drawn || !b.drawn) {
            state.SkipWithError("a program did not draw its menu (built? make bench builds both)");
            return;
        }
        kestran_seconds += k.seconds;
        bare_seconds += b.seconds;
        kestran_kb = std::max(kestran_kb, k.peak_kb);
        kestran_own_kb = std::max(kestran_own_kb, k.own_kb);
        bare_kb = std::max(bare_kb, b.peak_kb);
        state.SetIterationTime(k.seconds);
    }
    state.counters["bare_ms"] = benchmark::Counter(bare_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["time_ratio"] = bare_seconds > 0 ? kestran_seconds / bare_seconds : 0;
    state.counters["kestran_hwm_kb"] = static_cast<double>(kestran_kb);
    state.counters["bare_hwm_kb"] = static_cast<double>(bare_kb);
    // Of kestran's peak, the pages of its own file: the code the menu has
    // touched (and the kernel's pages around each touch) and its tables.
    state.counters["kestran_own_kb"] = static_cast<double>(kestran_own_kb);
    state.counters["memory_ratio"] = bare_kb > 0 ? static_cast<double>(kestran_kb) / static_cast<double>(bare_kb) : 0;
}

BENCHMARK(start_up_to_first_menu)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace kestran

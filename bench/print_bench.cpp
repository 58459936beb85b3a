// Printing a status listing: the rows of a 1000-area report through printed
// output to the list device (a file), beside the bare system calls the same
// job makes: the open, one write per line, the close, and the two sigaction
// calls that keep a broken pipe from ending the program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/status_report.h"
#include "console/output.h"
#include "console/printer.h"
#include "support/headless.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

// Also the divisor of writes_per_line, so the loop in print_rows and that counter stay in step
// when this changes.
constexpr int rows = 1000;

// Counts the writes that reach the device.
class counting_printer : public printer_port {
public:
    // Keeps only a reference, so the wrapped printer must outlive this object.
    explicit counting_printer(printer_port& inner) : inner_(inner) {}
    void write(std::string_view bytes) override {
        ++writes;
        inner_.write(bytes);
    }
    void close() override { inner_.close(); }
    long long writes = 0;

private:
    printer_port& inner_;
};

// Shared by the untimed first pass and the timed passes, so the lines replayed by floor_job match
// what is being timed.
void print_rows(console& con, const area_record& record) {
    select_printer(con, true);
    for (int k = 1; k <= rows; ++k) {
        put_text(con, status_row_start(decimal(k), record));
        put_using(con, "#######.## ", {record.area_min_x, record.area_max_x, record.area_min_y, record.area_max_y});
        new_line(con);
    }
    select_printer(con, false);
    // Closing here puts the device's close inside each timed pass, as floor_job also opens and
    // closes its file on every call.
    con.printer->close();
}

void floor_job(const std::string& path, const std::vector<std::string>& lines) {
    struct sigaction ignore = {};
    struct sigaction previous = {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    // The old action is kept in `previous` and put back after the close, so SIGPIPE is ignored
    // only during the job.
    sigaction(SIGPIPE, &ignore, &previous);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    // One write per stored line, newline included; the sink keeps each result in use.
    for (const std::string& line : lines) benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    ::close(fd);
    sigaction(SIGPIPE, &previous, nullptr);
}

void status_listing_to_a_file(benchmark::State& state) {
    scratch_folder folder;
    const std::string path = (folder.path / "LIST.PRN").string();
    const std::string floor_path = (folder.path / "FLOOR.PRN").string();
    // Stays set from before the device is made until the last pass is over, then is removed so
    // that later benchmarks in this process do not see the scratch path.
    setenv("KESTRAN_PRINTER", path.c_str(), 1);
    const std::unique_ptr<printer_port> device = make_system_printer();
    counting_printer printer(*device);
    headless_console h;
    h.con.printer = &printer;
    const area_record record{"AREA NAME", "1", decimal(1000), decimal(9000), decimal(2000), decimal(8000)};

    // The floor writes the very lines the layer wrote.
    print_rows(h.con, record);
    const std::string listing = folder.read("LIST.PRN");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < listing.size();) {
        // The + 1 keeps the newline with its line: "AB\nCD\n" gives "AB\n" and "CD\n" as `at` goes
        // 0, 3, 6.
        const std::size_t end = listing.find('\n', at) + 1;
        lines.push_back(listing.substr(at, end - at));
        at = end;
    }

    using clock_type = std::chrono::steady_clock;
    double layer_seconds = 0;
    double floor_seconds = 0;
    // Drops the writes of the first, untimed pass, which would otherwise raise writes_per_line.
    printer.writes = 0;
    for (auto _ : state) {
        ::truncate(path.c_str(), 0);
        ::truncate(floor_path.c_str(), 0);
        // The clock starts after both files are emptied, so truncation is not timed and neither
        // file grows from pass to pass.
        const auto start = clock_type::now();
        print_rows(h.con, record);
        const auto middle = clock_type::now();
        floor_job(floor_path, lines);
        const auto end = clock_type::now();
        const double layer = std::chrono::duration<double>(middle - start).count();
        layer_seconds += layer;
        floor_seconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(layer);
    }
    unsetenv("KESTRAN_PRINTER");
    state.counters["floor_ms"] = benchmark::Counter(floor_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_seconds > 0 ? layer_seconds / floor_seconds : 0;
    // With 5 iterations, 5000 writes give 5000 / 5 / 1000 = 1, one write per line as in the floor.
    state.counters["writes_per_line"] =
        static_cast<double>(printer.writes) / static_cast<double>(state.iterations()) / rows;
}

BENCHMARK(status_listing_to_a_file)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestran

// The journal of unsaved work: the cost of journaling one accepted node of
// a 72-node polygon on the real disk (the line appended and flushed to the
// device), beside its honest floor in plain C and beside the cost of drawing
// the node list the operator sees at the same moment.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "db/edit_journal.h"
#include "disk_trace.h"
#include "editor/editor_context.h"
#include "editor/node_entry.h"
#include "editor/work_journal.h"
#include "journal_floor.h"
#include "support/editor_parts.h"
#include "support/headless.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

constexpr int nodes = 72;

// Four clock readings split each pass into journaling, floor and drawing. Only the first span is
// handed to the benchmark as its time; the other two are summed and reported as counters.
void journal_one_node(benchmark::State& state) {
    editor_parts parts;
    scratch_folder folder;
    posix_disk real;
    record_files files{real, drives_at(folder.path)};
    headless_console h;
    editor_context ctx = parts.context_over(h.con, files);
    // This name has to lead to BENCH.UNS in the scratch folder, since that file's size is read
    // after the loop.
    parts.setup.database_name = "C:BENCH.";
    parts.def = definition{1, 100, 0, 100000, 0, 100000, 100};
    floor_number xs[nodes];
    floor_number ys[nodes];
    for (int i = 0; i < nodes; ++i) {
        const auto k = static_cast<std::size_t>(i);
        parts.editor.polygon.work_x[k] = decimal::parse("51234.5") + decimal(i * 10);
        parts.editor.polygon.work_y[k] = decimal::parse("40678.25") - decimal(i);
        xs[i] = floor_number{5123450 + i * 100, 1};
        // 4067825 with two decimals is 40678.25 and a step of 100 is one whole unit, so node 3 is
        // 40675.25 in both forms.
        ys[i] = floor_number{4067825 - i * 100, 2};
    }
    parts.editor.polygon.last_node = nodes - 1;
    parts.editor.current_area = 57;
    parts.editor.current_done = 1;
    parts.editor.current_name = "DISTRICT NAME";
    const std::string floor_path = (folder.path / "FLOOR.UNS").string();

    double layer_seconds = 0;
    double floor_seconds = 0;
    double draw_seconds = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        journal_work(ctx, "NODE 71 TYPED");
        const auto journalled = clock_type::now();
        // The floor writes a file of its own, so neither journal lengthens the other's.
        if (floor_journal_node(floor_path.c_str(), xs, ys, nodes) != 0) state.SkipWithError("the floor failed");
        const auto floored = clock_type::now();
        show_node_list(ctx);
        benchmark::DoNotOptimize(h.con.screen);
        const auto drawn = clock_type::now();
        const double layer = std::chrono::duration<double>(journalled - start).count();
        layer_seconds += layer;
        floor_seconds += std::chrono::duration<double>(floored - journalled).count();
        draw_seconds += std::chrono::duration<double>(drawn - floored).count();
        state.SetIterationTime(layer);
    }
    // The call in the loop hands back no result, so a refusal shows only in this flag.
    if (parts.editor.journal_refused) state.SkipWithError("the disk refused the journal");
    // The sum in microseconds is divided by the iterations: 0.02 s over 100 passes reads as 200.
    state.counters["floor_us"] = benchmark::Counter(floor_seconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_seconds > 0 ? layer_seconds / floor_seconds : 0;
    state.counters["draw_us"] = benchmark::Counter(draw_seconds * 1e6, benchmark::Counter::kAvgIterations);
    // The quotient is the length of one line as long as each pass appends one line and nothing
    // else writes the file.
    state.counters["line_bytes"] = static_cast<double>(std::filesystem::file_size(folder.path / "BENCH.UNS")) /
                                   static_cast<double>(state.iterations());
}

BENCHMARK(journal_one_node)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
}  // namespace kestran

// What one row of a run's log costs: a row of a turntable capture's log
// (fourteen fields, about 120 bytes) appended and synced to the disk, as every
// run log does before the next shot, beside the same row only handed to the
// system, as the move traces do at move rate; and a photo's sidecar written
// whole (its ".tmp", synced, renamed, the folder synced), the write a row now
// matches. The log lives in a temporary folder on the disk that holds /tmp (the
// build machine's); a run's session folder on a card or an external disk syncs
// at that disk's pace. A run fires at most a few photos a second, so a row that
// takes a few milliseconds is well inside one frame.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/runs/xmp_sidecar.h"
#include "bench/bench_log_row.h"

namespace {

namespace fs = std::filesystem;
using pivotta::CsvField;
using pivotta::CsvWriter;

void row(benchmark::State& state, CsvWriter::Durability durability) {
  const pivotta::bench::ScratchFolder folder("log-row");
  CsvWriter log(folder.path / "capture_log.csv", CsvWriter::Mode::create, durability);
  for (auto _ : state) log.write_row(pivotta::bench::capture_row());
  state.SetItemsProcessed(state.iterations());
}

void BM_LogRowSynced(benchmark::State& state) { row(state, CsvWriter::Durability::synced); }
void BM_LogRowFlushed(benchmark::State& state) { row(state, CsvWriter::Durability::flushed); }

void BM_SidecarWritten(benchmark::State& state) {
  const pivotta::bench::ScratchFolder folder("log-row");
  const pivotta::SidecarFields fields = {{"Tool", std::string("Pivotta 1.2.0")}, {"Ring", std::int64_t{1}},
                                         {"Stop", std::int64_t{3}},              {"TurnDeg", std::string("30.012")},
                                         {"Pass", std::string("photo")},         {"CapturedAt", std::string("t")}};
  const std::string text = pivotta::xmp_sidecar_text(fields);
  for (auto _ : state) pivotta::write_file_atomic(folder.path / "pot_r01_s003_b2.xmp", text);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LogRowSynced)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LogRowFlushed)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SidecarWritten)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

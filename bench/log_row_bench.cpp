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
#include "platform/process_id.h"

namespace {

namespace fs = std::filesystem;
using pivotta::CsvField;
using pivotta::CsvWriter;

struct Folder {
  Folder() {
    path = fs::temp_directory_path() / ("pivotta-log-row-bench-" + std::to_string(platform::process_id()));
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

const std::vector<CsvField> ROW = {"pot_r01_s003_b2.jpg", 1, 3, 2, "30.000", "30.012", "0.012", "5.000", "",
                                   "precise", 2.35, "2024-11-12T14:30:05", "photo", "move"};

void row(benchmark::State& state, CsvWriter::Durability durability) {
  Folder folder;
  CsvWriter log(folder.path / "capture_log.csv", CsvWriter::Mode::create, durability);
  for (auto _ : state) log.write_row(ROW);
  state.SetItemsProcessed(state.iterations());
}

void BM_LogRowSynced(benchmark::State& state) { row(state, CsvWriter::Durability::synced); }
void BM_LogRowFlushed(benchmark::State& state) { row(state, CsvWriter::Durability::flushed); }

void BM_SidecarWritten(benchmark::State& state) {
  Folder folder;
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

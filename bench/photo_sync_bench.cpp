// What syncing a photo costs before the row that names it, beside the row's
// own sync. Each step is one photo as a run logs it: the camera's server (or
// another program) writes the photo without syncing it; the run then syncs it
// and its folder (sync_photo), writes its sidecar whole (its ".tmp" synced,
// renamed, the folder synced) and appends its synced row. The same step
// without the photo's sync is the yardstick; the row alone shows what a row
// costs by itself. Photos of 8 and 32 MB (a JPEG, a raw file). The folder is
// a temporary one on the disk that holds /tmp (the build machine's); a
// session folder on a card or an external disk syncs at that disk's pace.
// Writing the photo itself is paused out of the timing: it is the camera's
// server's cost, not the run's.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/session_files.h"
#include "app/runs/xmp_sidecar.h"
#include "bench/bench_log_row.h"

namespace {

namespace fs = std::filesystem;
using pivotta::CsvField;
using pivotta::CsvWriter;

// A photo written as another program writes it: plain writes, never synced.
void write_photo(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void photo_step(benchmark::State& state, bool sync) {
  const pivotta::bench::ScratchFolder folder("photo-sync");
  const std::string bytes(static_cast<std::size_t>(state.range(0)) << 20, '\x5A');
  const pivotta::SidecarFields fields = {{"Tool", std::string("Pivotta 1.2.0")}, {"Ring", std::int64_t{1}},
                                         {"Stop", std::int64_t{3}},              {"TurnDeg", std::string("30.012")},
                                         {"Pass", std::string("photo")},         {"CapturedAt", std::string("t")}};
  const std::string sidecar = pivotta::xmp_sidecar_text(fields);
  CsvWriter log(folder.path / "capture_log.csv", CsvWriter::Mode::create);
  std::int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new photo each time: syncing one that is on the disk already costs nothing.
    const fs::path photo = folder.path / ("pot_" + std::to_string(++n) + ".jpg");
    write_photo(photo, bytes);
    state.ResumeTiming();
    if (sync) pivotta::sync_photo(photo);
    pivotta::write_file_atomic(folder.path / ("pot_" + std::to_string(n) + ".xmp"), sidecar);
    log.write_row(pivotta::bench::capture_row());
    state.PauseTiming();
    std::error_code ec;
    fs::remove(photo, ec);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PhotoSyncedSidecarRow(benchmark::State& state) { photo_step(state, true); }
void BM_PhotoUnsyncedSidecarRow(benchmark::State& state) { photo_step(state, false); }

void BM_RowAlone(benchmark::State& state) {
  const pivotta::bench::ScratchFolder folder("photo-sync");
  CsvWriter log(folder.path / "capture_log.csv", CsvWriter::Mode::create);
  for (auto _ : state) log.write_row(pivotta::bench::capture_row());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PhotoSyncedSidecarRow)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoUnsyncedSidecarRow)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

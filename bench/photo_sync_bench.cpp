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
#include "platform/process_id.h"

namespace {

namespace fs = std::filesystem;
using pivotta::CsvField;
using pivotta::CsvWriter;

struct Folder {
  Folder() {
    path = fs::temp_directory_path() / ("pivotta-photo-sync-bench-" + std::to_string(platform::process_id()));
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

// A photo written as another program writes it: plain writes, never synced.
void write_photo(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void photo_step(benchmark::State& state, bool sync) {
  Folder folder;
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
    log.write_row(ROW);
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
  Folder folder;
  CsvWriter log(folder.path / "capture_log.csv", CsvWriter::Mode::create);
  for (auto _ : state) log.write_row(ROW);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PhotoSyncedSidecarRow)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoUnsyncedSidecarRow)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

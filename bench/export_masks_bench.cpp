// The export's masks step on full-size photos: sixteen backlit 6000 x 4000 JPEGs
// (and their sixteen lit twins, which the step does not read), masked by the step
// on its pool of workers, by the same step on one worker, and by the plain
// sequential loop of the same steps in python3-opencv (the baseline the masks'
// tests compare with pixel for pixel), in one run. Each reports milliseconds
// per image; the pool's entry also the ratio baseline / pool. The goal is at
// least 4x, aiming at 8x.
//
//   build-release/bench/export_masks_bench

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/source_paths.h"
#include "app/exports/export_job.h"
#include "app/exports/masks.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/session_fixture.h"
#include "tests/support/app/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pivotta::ExportJob;
using pivotta::ExportOptions;
using pivotta::Session;

constexpr int PHOTOS = 16;

struct Fixture {
  pivotta::testing::TempDir tmp;
  fs::path folder = tmp / "vase";
  std::vector<std::string> backlit;
  double baseline_ms = 0.0;  // per image, measured once
};

Fixture& fixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
    const auto s = pivotta::testing::turntable(
        {.rings = 1, .stops = PHOTOS, .mask_pass = true, .width = 6000, .height = 4000});
    pivotta::testing::write_session(made->folder, s);
    for (const auto& row : s.rows) {
      if (row.pass == "mask") made->backlit.push_back((made->folder / "backlit" / row.photo).string());
    }
    return made;
  }();
  return *f;
}

double per_image_ms(std::chrono::steady_clock::duration d, std::size_t images) {
  return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(images);
}

// One masks step; the milliseconds per image.
double run_masks(std::size_t workers) {
  Fixture& f = fixture();
  ExportOptions o{.masks = true, .rc = false, .ms = false, .colmap = false, .viewer = false};
  auto bridge = std::make_shared<pivotta::testing::RecordingBridge>();
  const auto job = ExportJob::create(bridge, Session::load(f.folder), o);
  job->set_mask_workers(workers);
  const auto started = std::chrono::steady_clock::now();
  job->run();
  const auto took = std::chrono::steady_clock::now() - started;
  const auto done = bridge->calls("export_done");
  if (done.size() != 1 || done[0].args[0] != "") return -1.0;
  return per_image_ms(took, f.backlit.size());
}

double baseline_ms() {
  Fixture& f = fixture();
  if (f.baseline_ms > 0) return f.baseline_ms;
  pivotta::testing::TempDir out;
  std::vector<std::string> args{::pivotta::testing::test_data_dir() + "/../app/exports/tools/mask_baseline.py",
                                "batch", out.path().string(), "dark", "0", "6"};
  args.insert(args.end(), f.backlit.begin(), f.backlit.end());
  const pivotta::testing::ToolRun run = pivotta::testing::run_tool("/usr/bin/python3", args, 600.0);
  if (run.exit_code != 0) return -1.0;
  f.baseline_ms = std::stod(run.out) * 1000.0 / static_cast<double>(f.backlit.size());
  return f.baseline_ms;
}

void BM_MasksBaselinePython(benchmark::State& state) {
  for (auto _ : state) {
    const double ms = baseline_ms();
    if (ms < 0) state.SkipWithError("python3-opencv baseline failed (scripts/bootstrap installs python3-opencv)");
    state.SetIterationTime(ms / 1000.0);
    state.counters["ms_per_image"] = ms;
  }
}

void BM_MasksStepOneWorker(benchmark::State& state) {
  for (auto _ : state) {
    const double ms = run_masks(1);
    if (ms < 0) state.SkipWithError("the masks step failed");
    state.SetIterationTime(ms / 1000.0);
    state.counters["ms_per_image"] = ms;
  }
}

void BM_MasksStepPool(benchmark::State& state) {
  for (auto _ : state) {
    const double ms = run_masks(0);
    if (ms < 0) state.SkipWithError("the masks step failed");
    state.SetIterationTime(ms / 1000.0);
    state.counters["ms_per_image"] = ms;
    const double base = baseline_ms();
    if (base > 0) state.counters["x_baseline"] = base / ms;
  }
}

}  // namespace

BENCHMARK(BM_MasksBaselinePython)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasksStepOneWorker)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasksStepPool)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

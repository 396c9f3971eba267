// The PANORAMA tab's coverage work, which runs on every control change: the
// masks of the 50 mm full-frame portrait Auto plan (limits -60 to +80 with a
// zenith shot: 115 shots; goal 5 ms) and of the 10.5 mm fisheye plan on APS-C
// (14 shots; goal 14 ms), the coverage picture of the 115 masks (goal 1.5 ms),
// the sphere coverage at 1500 samples (goal 2 ms) and the whole re-plan of the
// 115-shot plan without widgets (goal 16 ms). Each reports milliseconds per
// call and the plan's shot count. Release build, one core:
//
//   build-release/bench/pano_coverage_bench

#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/panorama/coverage_masks.h"
#include "app/panorama/pano_planning.h"
#include "app/panorama/plan_summary.h"
#include "app/panorama/rows.h"
#include "app/panorama/shot_order.h"
#include "app/ui/panorama/pano_map.h"

namespace {

using namespace pivotta;

struct Plan {
  Extent fov;
  Lens lens;
  std::vector<Shot> shots;
};

Plan portrait_50() {
  const Extent fov = mounted_fov(50.0, 36.0, 24.0, "portrait_cw", Lens::rect);
  return {fov, Lens::rect, shot_list(plan_grid(fov, 0.3, -60.0, 80.0, true, false, Lens::rect))};
}

Plan fisheye_105() {
  const Extent fov = mounted_fov(10.5, 23.5, 15.6, "portrait_cw", Lens::fisheye);
  return {fov, Lens::fisheye, shot_list(plan_grid(fov, 0.3, -60.0, 80.0, true, false, Lens::fisheye))};
}

void masks_of(benchmark::State& state, const Plan& plan) {
  const Extent half = halves(plan.fov, plan.lens);
  for (auto _ : state) benchmark::DoNotOptimize(coverage_masks(plan.shots, half, plan.lens));
  state.counters["shots"] = static_cast<double>(plan.shots.size());
}

void BM_MasksPortrait50(benchmark::State& state) { masks_of(state, portrait_50()); }
BENCHMARK(BM_MasksPortrait50)->Unit(benchmark::kMillisecond);

void BM_MasksFisheye105(benchmark::State& state) { masks_of(state, fisheye_105()); }
BENCHMARK(BM_MasksFisheye105)->Unit(benchmark::kMillisecond);

void BM_Shade115(benchmark::State& state) {
  const Plan plan = portrait_50();
  PanoMap map;
  map.set_plan(plan.shots, plan.fov.h, plan.fov.v, plan.lens);
  int i = 0;
  // Each progress step rebuilds the picture (the repaint it asks for is only queued).
  for (auto _ : state) map.set_progress(i % 115, i % 115), ++i;
  state.counters["shots"] = static_cast<double>(plan.shots.size());
}
BENCHMARK(BM_Shade115)->Unit(benchmark::kMillisecond);

void BM_Coverage1500(benchmark::State& state) {
  const Plan plan = portrait_50();
  for (auto _ : state) benchmark::DoNotOptimize(coverage(plan.shots, plan.fov, 1500, plan.lens));
}
BENCHMARK(BM_Coverage1500)->Unit(benchmark::kMillisecond);

void BM_Replan115(benchmark::State& state) {
  PanoForm form;
  form.focal = 50.0;
  const Json ref = {{"level", 0.0}, {"lowest", 61.25}, {"highest", -81.25}};
  const PanoPlan p = pano_plan_of(form, ref, std::pair{-60.0, 80.0});
  const ReplanFacts f{.has_yaw = true, .has_pitch = true, .any_linked = true, .ref = ref, .ref_text = "set",
                      .turntable_head = std::nullopt};
  std::size_t shots = 0;
  for (auto _ : state) {
    const PanoReplan r = pano_replan(p, f);
    shots = r.shots.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["shots"] = static_cast<double>(shots);
}
BENCHMARK(BM_Replan115)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The keyed-motion maths as the key editor and the MOTION tab use it on the GUI
// thread. Goals (Release): AxisCurve::value on a 6-key curve at random times,
// median under 1 us; one graph edit of 6 keys on 4 axes (the curves, each
// axis's range, paint, travel and limit samples, the real-time plan, its
// problems and the stretched keys) under 5 ms; rt_plan alone under 50 us.

#include <deque>
#include <random>

#include <benchmark/benchmark.h>

#include "app/keyframes/curves.h"
#include "app/keyframes/directions.h"
#include "app/keyframes/rt_plan.h"

namespace {

using namespace pivotta;

// Six keys of a move on four axes with every curve type and a few weights.
MotionKeys six_keys() {
  const char* interps[] = {"ease", "smooth", "linear", "ease", "smooth", "ease"};
  const double weights[] = {0.4, 0.3, 0.4, 0.65, 0.2, 0.5};
  const double times[] = {0.0, 4.5, 9.0, 16.0, 21.5, 30.0};
  const double pan[] = {-20.0, 15.0, 60.0, 95.0, 120.0, 130.0};
  const double tilt[] = {-5.0, -3.0, 2.0, 8.0, 4.0, 0.0};
  const double slide[] = {0.0, 12.0, 25.0, 25.2, 40.0, 55.0};
  const double turn[] = {0.0, 30.0, 90.0, 180.0, 250.0, 360.0};
  MotionKeys keys;
  for (int i = 0; i < 6; ++i) {
    MotionKey k;
    k.t = times[i];
    k.v = AxisValues{{"PAN", pan[i]}, {"TILT", tilt[i]}, {"SLIDE", slide[i]}, {"TURN", turn[i]}};
    k.interp = interps[i];
    k.w = weights[i];
    keys.push_back(std::move(k));
  }
  return keys;
}

constexpr std::string_view AXES[] = {"TURN", "PAN", "TILT", "SLIDE"};

// The units of a linked head with a slider and a turntable, with learned
// stored-pose timing.
struct Gear {
  std::deque<Model> models;
  std::vector<RtUnit> units;
  std::set<std::string, std::less<>> rig{"PAN", "TILT", "SLIDE"};

  Gear() {
    const Json learned = Json::parse(R"({"pose_k3": {"+": 1.08, "-": 0.97}, "pose_lat": 0.62})");
    add("TURN", "pan", learned);
    add("PAN", "pan", learned);
    add("TILT", "tilt", learned);
    add("SLIDE", "slide", Json::parse(R"({"pose_k3": {"+": 1.2}, "pose_lat": 0.8})"));
  }
  void add(const char* axis, const char* sdk, const Json& profile) {
    models.emplace_back(sdk);
    units.push_back(RtUnit{axis, models.back(), profile, sdk});
  }
};

void BM_CurveValue(benchmark::State& state) {
  const MotionKeys keys = six_keys();
  const AxisCurve curve(keys, "PAN");
  std::mt19937_64 rng(46);
  std::uniform_real_distribution<double> when(-1.0, 31.0);
  std::vector<double> times(4096);
  for (double& t : times) t = when(rng);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.value(times[i]));
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_CurveValue)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_GraphEditBundle(benchmark::State& state) {
  const MotionKeys keys = six_keys();
  const Gear gear;
  for (auto _ : state) {
    const Curves curves = motion_curves(keys, std::span<const std::string_view>(AXES));
    const double length = motion_length(keys);
    for (const auto& [axis, curve] : curves) {
      double lo = 1e300;
      double hi = -1e300;
      for (int i = 0; i <= 60; ++i) {  // the value range the graph scales to
        const double v = *curve.value(length * i / 60);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      benchmark::DoNotOptimize(lo + hi);
      for (int i = 0; i < 640; ++i)
        benchmark::DoNotOptimize(curve.value(length * i / 639));  // one pixel column each
      for (int i = 1; i <= 400; ++i) {                            // the stepped run's frame directions
        benchmark::DoNotOptimize(travel_direction(curve, length * (i - 1) / 400, length * i / 400, length));
      }
      for (int i = 0; i <= 200; ++i)
        benchmark::DoNotOptimize(curve.value(length * i / 200));  // the limit check
    }
    const RtPlan plan = rt_plan(keys, gear.units, gear.rig);
    benchmark::DoNotOptimize(rt_problems(plan));
    benchmark::DoNotOptimize(rt_stretch(keys, plan));
  }
}
BENCHMARK(BM_GraphEditBundle)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_RtPlan(benchmark::State& state) {
  const MotionKeys keys = six_keys();
  const Gear gear;
  for (auto _ : state) benchmark::DoNotOptimize(rt_plan(keys, gear.units, gear.rig));
}
BENCHMARK(BM_RtPlan)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

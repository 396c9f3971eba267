// The axis model's figures on a tuned 20-point record: the mover's control
// loop asks rate, coast and run_on every tick, planners ask speed_for per
// segment. Goals: speed_for under 5 us, rate + coast + run_on under 1 us.

#include <benchmark/benchmark.h>

#include "app/motion/axis_model.h"

namespace {

// 20 rate points and 20 carry-on points per side, as a thorough tuning leaves
// them, and learned run-on at a few speeds on both sides.
pivotta::Json tuned_record() {
  pivotta::Json rates = pivotta::Json::array();
  pivotta::Json pos = pivotta::Json::array();
  pivotta::Json neg = pivotta::Json::array();
  for (int i = 1; i <= 20; ++i) {
    const double speed = 0.01 * i;
    rates.push_back(pivotta::Json::array({speed, 15.5 * speed + 0.002 * i * i}));
    pos.push_back(pivotta::Json::array({speed, 0.7 * 15.5 * speed}));
    neg.push_back(pivotta::Json::array({speed, 0.75 * 15.5 * speed}));
  }
  return {{"rates", rates}, {"coasts_pos", pos}, {"coasts_neg", neg}, {"coasts", neg}, {"latency", 0.62}};
}

pivotta::Model& model() {
  static pivotta::Model m("pan", tuned_record());
  static const bool learned = [] {
    m.set_extra(1.0, {{0.02, 0.12}, {0.06, -0.05}, {0.2, 0.3}});
    m.set_extra(-1.0, {{0.02, 0.08}, {0.06, 0.02}});
    return true;
  }();
  (void)learned;
  return m;
}

void BM_SpeedFor(benchmark::State& state) {
  const pivotta::Model& m = model();
  double rate = 0.3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.speed_for(rate));
    rate = rate < 3.0 ? rate + 0.01 : 0.3;
  }
}
BENCHMARK(BM_SpeedFor);

// One tick of the drive loop's questions: the rate, the carry-on without a
// side (the larger, as the limit margin asks it) and the run-on.
void BM_RateCoastRunOn(benchmark::State& state) {
  const pivotta::Model& m = model();
  double speed = 0.015;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.rate(speed));
    benchmark::DoNotOptimize(m.coast(speed));
    benchmark::DoNotOptimize(m.run_on(speed, 1.0));
    speed = speed < 0.19 ? speed + 0.005 : 0.015;
  }
}
BENCHMARK(BM_RateCoastRunOn);

}  // namespace

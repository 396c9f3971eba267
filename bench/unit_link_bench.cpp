// The unit link's calls on hot paths: the soft limits ask limits_for of every
// driven axis on every pass of a jog (with taught tilt limits, the heaviest
// case), and the window's jog timer calls set_jog on every link every 100 ms.
// Goals: each under 1 us.

#include <benchmark/benchmark.h>

#include <memory>

#include "app/link/unit_link.h"
#include "app/sim/sim_world.h"
#include "tests/support/app/recording_bridge.h"

namespace {

struct Bench {
  Bench() {
    link->set_connected(pivotta::Json::object(), {{"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}}, true,
                        true);
    link->set_roles({{"pan", "TURN"}, {"tilt", "TILT"}},
                    pivotta::Json::parse(R"({"tilt": {"rates": [[0.02, 0.33], [0.2, 3.3]], "err_max": 0.4},
                                             "slide": {"ends": [0.1, 79.9]}})"),
                    "Rig",
                    pivotta::Json::parse(R"({"tilt": {"level": 0.0, "lowest": 40.0, "highest": -30.0}})"));
    link->unwrapped("tilt", 10.0);
    link->unwrapped("slide", 12.0);
  }

  pivotta::testing::RecordingBridge bridge;
  std::shared_ptr<pivotta::SimBackend> backend = std::make_shared<pivotta::SimBackend>();
  std::shared_ptr<pivotta::UnitLink> link = std::make_shared<pivotta::UnitLink>(
      backend, pivotta::ScanRow{.mac = "02:5A:11:00:00:A1", .id = "00:A1"}, bridge, "Rig",
      pivotta::real_clock());
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_LimitsForTaughtTilt(benchmark::State& state) {
  pivotta::UnitLink& link = *bench().link;
  for (auto _ : state) benchmark::DoNotOptimize(link.limits_for("tilt", std::nullopt));
}
BENCHMARK(BM_LimitsForTaughtTilt);

void BM_LimitsForSliderEnds(benchmark::State& state) {
  pivotta::UnitLink& link = *bench().link;
  for (auto _ : state) benchmark::DoNotOptimize(link.limits_for("slide", std::nullopt));
}
BENCHMARK(BM_LimitsForSliderEnds);

// Two held axes, as the jog timer gives them.
void BM_SetJog(benchmark::State& state) {
  pivotta::UnitLink& link = *bench().link;
  const pivotta::AxisSpeeds speeds{{"pan", 0.3125}, {"tilt", -0.05}};
  for (auto _ : state) link.set_jog(speeds);
}
BENCHMARK(BM_SetJog);

}  // namespace

// The jog's soft limits on every pass of a jog (a pass is 5 ms): three driven
// axes, each near its limit with a full history of 60 speeds sent, so every
// axis walks its history and bisects its speed. Goal: under 50 us a call.

// The scripted device first: Qt's slots and emit macros, which the hub's
// header brings in, would rename its members.
#include "tests/support/app/scripted_unit_device.h"
#include "tests/support/app/scripted_backend.h"

#include <benchmark/benchmark.h>

#include <memory>

#include "app/link/unit_link.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/recording_bridge.h"

namespace {

using pivotta::testing::ScriptedUnitDevice;

struct Bench {
  Bench() {
    dev->tune_readings([](pivotta::testing::SimReadings& r) { r.joystick_call_s = 0.0; });
    // Fresh readings standing close to each limit.
    dev->readings_from([](double now) {
      daderuvid::DeviceStatus s;
      s.at = now;
      s.pose.pan_deg = 10.0;
      s.pose.tilt_deg = 36.0;
      s.pose.slide_cm = 77.0;
      return s;
    });
    link->set_connected(pivotta::Json::object(), {{"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}}, true,
                        true);
    link->set_roles({{"pan", "TURN"}, {"tilt", "TILT"}},
                    pivotta::Json::parse(R"({"tilt": {"rates": [[0.02, 0.33], [0.2, 3.3]], "err_max": 0.4},
                                             "pan": {"rates": [[0.02, 0.33], [0.2, 3.3]]},
                                             "slide": {"rates": [[1.0, 2.2]], "ends": [0.1, 79.9]}})"),
                    "Rig", pivotta::Json::parse(R"({"tilt": {"level": 0.0, "lowest": 40.0, "highest": -30.0},
                                                    "pan": {"level": 0.0, "lowest": 12.0, "highest": -30.0}})"));
    // Sixty jog ticks fill the histories; each tick is 5 ms apart.
    for (int i = 0; i < 60; ++i) {
      link->set_jog(speeds);
      link->jog_step(*dev);
      clock->advance(0.005);
    }
  }

  std::shared_ptr<pivotta::testing::VirtualClock> clock = std::make_shared<pivotta::testing::VirtualClock>();
  std::shared_ptr<ScriptedUnitDevice> dev = std::make_shared<ScriptedUnitDevice>(clock);
  pivotta::testing::RecordingBridge bridge;
  std::shared_ptr<pivotta::UnitLink> link = std::make_shared<pivotta::UnitLink>(
      std::make_shared<pivotta::testing::ScriptedBackend>(), pivotta::ScanRow{.mac = "02:5A:11:00:00:A1"},
      bridge, "Rig", clock);
  const pivotta::AxisSpeeds speeds{{"pan", 0.2}, {"tilt", 0.2}, {"slide", 1.0}};
};

void BM_SoftLimitsThreeAxesFullHistory(benchmark::State& state) {
  static Bench b;
  for (auto _ : state) {
    pivotta::AxisSpeeds speeds = b.speeds;
    b.link->apply_soft_limits(*b.dev, speeds);
    benchmark::DoNotOptimize(speeds);
  }
}
BENCHMARK(BM_SoftLimitsThreeAxesFullHistory);

}  // namespace

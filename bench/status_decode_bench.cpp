// The head's general status, the frame every poll brings: its 120 cells through
// the codec's status_parse alone, and the whole intake of the frame (reply type,
// cells, parse and the store into the unit's state) as the session runs it.

#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "daderuvid/devices/models.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/session/family.h"
#include "daderuvid/session/responses.h"
#include "daderuvid/session/state.h"
#include "tests/support/virtual_unit.h"

namespace {

using namespace daderuvid;

// A status frame as a head sends it, the virtual head's, with a moving pose.
Bytes status_frame() {
  auto unit = testing::VirtualUnit::create(testing::VirtualFamily::HEAD);
  testing::VirtualModel model = unit->model();
  model.moving = true;
  model.pose.pan_deg = 123.4;
  model.pose.tilt_deg = -12.5;
  model.battery_percent = 64;
  model.keypose_slots = 0b1011;
  Bytes frame = unit->status_reply(model);
  unit->shutdown();
  return frame;
}

void BM_HeadStatusParse(benchmark::State& state) {
  const Bytes frame = status_frame();
  const std::vector<std::int64_t> cells(frame.begin(), frame.end() - 2);  // without the checksum
  LibHeadModule lib;
  LibHeadModuleMk2Status record;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lib.status_parse(std::span<const std::int64_t>(cells), record));
    benchmark::ClobberMemory();
  }
  state.counters["cells"] = static_cast<double>(cells.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeadStatusParse);

void BM_HeadStatusIntake(benchmark::State& state) {
  const Bytes frame = status_frame();
  const DeviceLibraries libs = DeviceLibraries::of(RIRE_VEDO_V3());
  const auto unit_state = DeviceState::for_family(libs);
  const ParseContext context{libs, false};
  const FamilyCodec& codec = FamilyCodec::for_family(libs.family());
  for (auto _ : state) {
    benchmark::DoNotOptimize(codec.apply(frame, *unit_state, context));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeadStatusIntake);

}  // namespace

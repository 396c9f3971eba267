// One pass of a simulated unit's clock: a linked rig of pan head, tilt head and
// slider steps its three axes (two under speed commands, one on a planned
// move) and publishes a fresh status and its modules' batteries, as its clock
// thread does about a hundred times a second. The goal is at most 2 us a pass.
// Also the pass without a publication, and a publication alone.

#include <memory>

#include <benchmark/benchmark.h>

#include "app/sim/sim_device.h"
#include "app/sim/sim_world.h"

namespace {

using namespace pivotta;

struct Rig {
  Rig() {
    const SimWorld& world = context->world;
    world.find(SimWorld::PAN_HEAD)->axis->command(0.7, 0.0, 0.0);
    world.find(SimWorld::TILT_HEAD)->axis->command(-0.4, 0.0, 0.0);
    world.find(SimWorld::SLIDER)->axis->replan([](double pos) {
      return std::optional<SimPlan>(SimPlan{0.0, pos, 5.0, 0.5, 1.0});
    });
    for (const std::int64_t slot : {0, 1, 3})
      core.slot_table[slot] = {{"pan", 1.0}, {"tilt", 2.0}, {"slide", 3.0}};
  }
  std::shared_ptr<detail::SimContext> context =
      std::make_shared<detail::SimContext>(real_clock(), SimDrive::Stepped, nullptr, std::nullopt);
  detail::SimUnitCore core{context,
                           *context->world.find(SimWorld::PAN_HEAD),
                           {std::string(SimWorld::TILT_HEAD), std::string(SimWorld::SLIDER)},
                           1,
                           2};
};

void BM_RigClockPassWithPublication(benchmark::State& state) {
  Rig rig;
  double now = 0.0;
  for (auto _ : state) {
    now += 0.01;
    // Due again, and with fresh positions: the dearest pass there is.
    rig.core.last_publication.reset();
    rig.core.next_pose = 0.0;
    benchmark::DoNotOptimize(rig.core.tick(0.01, now, 1.7e9 + now));
  }
}
BENCHMARK(BM_RigClockPassWithPublication);

void BM_RigClockPassWithoutPublication(benchmark::State& state) {
  Rig rig;
  double now = 0.0;
  rig.core.last_publication = 1e12;
  for (auto _ : state) {
    now += 0.01;
    benchmark::DoNotOptimize(rig.core.tick(0.01, now, 1.7e9 + now));
  }
}
BENCHMARK(BM_RigClockPassWithoutPublication);

void BM_RigPublication(benchmark::State& state) {
  Rig rig;
  double wall = 1.7e9;
  for (auto _ : state) {
    wall += 0.25;
    rig.core.publish(true, wall);
  }
}
BENCHMARK(BM_RigPublication);

}  // namespace

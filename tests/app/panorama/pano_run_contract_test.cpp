// The run contract on the panorama: one row of four positions on a pan head
// and a tilt head, without a camera.

#include "tests/support/app/run_contract.h"

#include "app/panorama/pano_run.h"

namespace pivotta::testing {
namespace {

struct PanoSubject {
  static constexpr const char* DONE = "pano_done";
  static std::shared_ptr<Run> make(RunWorld& world) {
    PanoPlan plan;
    plan.out_folder = world.out.path().string();
    plan.session = "pano";
    plan.zenith = false;
    std::vector<Shot> shots;
    for (int i = 0; i < 4; ++i) shots.push_back({1, i + 1, 90.0 * i, 0.0, "row", 4});
    return std::make_shared<PanoRun>(world.bridge, plan,
                                     RunAxes{{"YAW", {world.first, "pan"}}, {"PITCH", {world.second, "tilt"}}},
                                     nullptr, shots, std::nullopt, world.clock);
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Pano, RunContract, ::testing::Types<PanoSubject>);

}  // namespace
}  // namespace pivotta::testing

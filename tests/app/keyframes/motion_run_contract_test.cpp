// The run contract on the keyed motion: a goto of a pan head and a slider to
// one pose, which writes no folder.

#include "tests/support/app/run_contract.h"

#include "app/keyframes/motion_run.h"

namespace pivotta::testing {
namespace {

struct MotionSubject {
  static constexpr const char* DONE = "motion_done";
  static std::shared_ptr<Run> make(RunWorld& world) {
    return std::make_shared<MotionRun>(world.bridge, "goto", Json::object(),
                                       MotionAxes{{"PAN", {world.first, "pan"}}, {"SLIDE", {world.second, "slide"}}},
                                       MotionKeys{}, nullptr, AxisValues{{"PAN", 30.0}, {"SLIDE", 12.0}}, std::nullopt,
                                       world.clock);
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Motion, RunContract, ::testing::Types<MotionSubject>);

}  // namespace
}  // namespace pivotta::testing

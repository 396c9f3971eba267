// The run contract on the turntable capture: a four-stop sweep of the
// turntable alone, without a camera.

#include "tests/support/app/run_contract.h"

#include "app/runs/capture_run.h"

namespace pivotta::testing {
namespace {

struct CaptureSubject {
  static constexpr const char* DONE = "run_done";
  static std::shared_ptr<Run> make(RunWorld& world) {
    const Json plan = {{"session", "pot"}, {"out_folder", world.out.path().string()},
                       {"stops", 4},       {"rings", 1},
                       {"shots", 1},       {"direction", 1},
                       {"precise", true},  {"settle", 0.0},
                       {"engine", "none"}, {"return_to_start", false}};
    return std::make_shared<CaptureRun>(world.bridge, plan, RunAxes{{"TURN", {world.first, "pan"}}}, nullptr,
                                        std::nullopt, false, world.clock);
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Capture, RunContract, ::testing::Types<CaptureSubject>);

}  // namespace
}  // namespace pivotta::testing

// The run contract on the focus stack: four positions on the slider, without
// a camera.

#include "tests/support/app/run_contract.h"

#include "app/stack/stack_run.h"

namespace pivotta::testing {
namespace {

struct StackSubject {
  static constexpr const char* DONE = "stack_done";
  static std::shared_ptr<Run> make(RunWorld& world) {
    StackPlan plan;
    plan.out_folder = world.out.path().string();
    plan.session = "bug";
    plan.engine = "none";
    plan.positions = {50.0, 51.0, 52.0, 53.0};
    return std::make_shared<StackRun>(
        StackRun::Setup{.bridge = world.bridge, .plan = plan, .link = world.second, .sdk = "slide", .clock = world.clock});
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Stack, RunContract, ::testing::Types<StackSubject>);

}  // namespace
}  // namespace pivotta::testing

// The unit contract on simulated units: a head alone, the slider and a linked
// rig, each stepped on a virtual clock.

#include "tests/support/app/unit_device_contract.h"

#include "tests/app/sim/sim_fixture.h"

namespace pivotta::testing {
namespace {

// A simulated unit; its motion is one joystick call, which lapses by itself.
template <class Shape>
class SimSubject {
 public:
  static constexpr double TICK = 0.05;

  SimSubject() : unit_(Shape::open(sim_)) {}
  UnitDevice& unit() { return *unit_; }
  void pass(double seconds) { sim_.run(seconds); }
  double wall() { return sim_.clock()->wall(); }
  void start_motion() { unit_->joystick(Shape::motion()); }

 private:
  SimStepped sim_;
  std::shared_ptr<SimDevice> unit_;
};

struct HeadAlone {
  static std::shared_ptr<SimDevice> open(SimStepped& sim) { return sim.connect(PAN_MAC); }
  static daderuvid::JoystickSpeeds motion() { return {.pan = 0.6}; }
};

struct SliderAlone {
  static std::shared_ptr<SimDevice> open(SimStepped& sim) { return sim.connect(SLIDER_MAC); }
  static daderuvid::JoystickSpeeds motion() { return {.slide = -0.8}; }
};

struct LinkedRig {
  static std::shared_ptr<SimDevice> open(SimStepped& sim) { return sim.rig(); }
  static daderuvid::JoystickSpeeds motion() { return {.pan = -0.3, .tilt = 0.4, .slide = 0.5}; }
};

using Subjects = ::testing::Types<SimSubject<HeadAlone>, SimSubject<SliderAlone>, SimSubject<LinkedRig>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, UnitDeviceContract, Subjects);

}  // namespace
}  // namespace pivotta::testing

// RealUnitDevice's shutter calls at the wire: a library Device on the fake radio
// with a virtual unit on the far side, one table of units and calls with the
// frames the unit received or the library's refusal.

#include "app/core/real_unit_device.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/daderuvid/facade/facade_fixture.h"

namespace pivotta {
namespace {

using daderuvid::testing::UnitSpec;
using daderuvid::testing::VirtualFamily;
using Names = std::vector<std::string>;

// Puts a RealUnitDevice on top of the base fixture's library Device. A test calls open() first,
// since unit_dev_ is null until then.
class ShutterWireTest : public daderuvid::testing::DeviceTest {
 public:
  void TearDown() override {
    // The wrapper is built from dev_, so it is let go before the base fixture takes down what lies
    // beneath it.
    unit_dev_.reset();
    DeviceTest::TearDown();
  }
  void open(const UnitSpec& spec) {
    open_unit(spec);
    unit_dev_ = std::make_unique<RealUnitDevice>(dev_);
    // Gives the library's own commands the labels that frames() reports. The label holds 250
    // because the wire carries milliseconds: a call with 0.25 s must match this very command.
    name("length(250)", [&] { return session_->commands().settings().trigger_duration_ms(250); });
    name("trigger", [&] { return session_->commands().settings().trigger_test(); });
  }
  std::unique_ptr<RealUnitDevice> unit_dev_;
};

struct ShutterCall {
  // Also becomes the test's name through the suite's name generator, so it must be unique and hold
  // only letters and digits.
  const char* name;
  UnitSpec unit;
  std::function<void(RealUnitDevice&)> call;
  Names frames;       // what reached the unit
  const char* error;  // the refusal's text; empty: none
};

class ShutterCallTest : public ShutterWireTest, public ::testing::WithParamInterface<ShutterCall> {};

TEST_P(ShutterCallTest, ReachesTheUnitOrIsRefusedByTheLibrary) {
  const ShutterCall& c = GetParam();
  open(c.unit);
  EXPECT_TRUE(unit_dev_->has_shutter()) << "the library offers the shutter calls on every unit";
  // Taken after open(), so that frames exchanged while connecting are not counted as the call's.
  const std::size_t from = mark();
  if (*c.error) {
    try {
      c.call(*unit_dev_);
      // Records the failure without leaving the test, so the frames are still compared below.
      ADD_FAILURE() << "not refused";
    } catch (const daderuvid::Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  } else {
    c.call(*unit_dev_);
  }
  // Runs for refusals too: their rows list no frames, so a call that sent something before
  // throwing fails here.
  EXPECT_EQ(frames(from), c.frames);
}

// The two units differ only in their model, so the gimbal's refusals come from the model and not
// from the family or the reports.
const UnitSpec HEAD{.model = &daderuvid::RIRE_VEDO_V3(), .family = VirtualFamily::HEAD,
                    .reports = daderuvid::DdvSetup::PAN_TILT};
const UnitSpec GIMBAL{.model = &daderuvid::GIMBAL_MODULE_V1(), .family = VirtualFamily::HEAD,
                      .reports = daderuvid::DdvSetup::PAN_TILT};

INSTANTIATE_TEST_SUITE_P(
    Units, ShutterCallTest,
    ::testing::Values(
        ShutterCall{"Length", HEAD, [](RealUnitDevice& d) { d.shutter_duration(0.25); }, {"length(250)"}, ""},
        ShutterCall{"Fire", HEAD, [](RealUnitDevice& d) { d.fire_shutter(); }, {"trigger"}, ""},
        ShutterCall{"LengthOutOfRange", HEAD, [](RealUnitDevice& d) { d.shutter_duration(20.0); }, {},
                    "bad_argument: seconds must be from 0.01 to 9.999, got 20.0 (settings.shutter_duration)"},
        ShutterCall{"GimbalLength", GIMBAL, [](RealUnitDevice& d) { d.shutter_duration(0.25); }, {},
                    "unsupported: the shutter signal is not offered on the Vizura Redazu V1 in this release: it has "
                    "no camera port and works the camera through the gimbal (settings.shutter_duration)"},
        ShutterCall{"GimbalFire", GIMBAL, [](RealUnitDevice& d) { d.fire_shutter(); }, {},
                    "unsupported: the shutter signal is not offered on the Vizura Redazu V1 in this release: it has "
                    "no camera port and works the camera through the gimbal (settings.fire_shutter)"}),
    [](const ::testing::TestParamInfo<ShutterCall>& info) { return std::string(info.param.name); });

// Looks at the far side's state rather than the frame: 0.25 s x 1000 is stored as 250 ms.
TEST_F(ShutterWireTest, TheUnitKeepsTheLengthItWasGiven) {
  open(HEAD);
  unit_dev_->shutter_duration(0.25);
  EXPECT_EQ(unit_->model().trigger_duration_ms, 250);
}

}  // namespace
}  // namespace pivotta

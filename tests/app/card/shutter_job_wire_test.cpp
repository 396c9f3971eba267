// The shutter job at the wire: a library Device on the fake radio behind
// RealUnitDevice, with a virtual unit on the far side. The first job on a link
// asks for the signal length and fires, the next one only fires; a unit
// without a camera port refuses both, and the refused length is warned of once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/card/card_engine.h"
#include "app/core/palette.h"
#include "app/core/real_unit_device.h"
#include "tests/daderuvid/facade/facade_fixture.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta {
namespace {

using daderuvid::testing::UnitSpec;
using daderuvid::testing::VirtualFamily;
using Names = std::vector<std::string>;

class ShutterJobWireTest : public daderuvid::testing::DeviceTest {
 public:
  void TearDown() override {
    unit_dev_.reset();
    DeviceTest::TearDown();
  }
  void open(const daderuvid::DaderuvidDeviceModel& model) {
    open_unit({.model = &model, .family = VirtualFamily::HEAD, .reports = daderuvid::DdvSetup::PAN_TILT});
    unit_dev_ = std::make_unique<RealUnitDevice>(dev_);
    name("length(250)", [&] { return session_->commands().settings().trigger_duration_ms(250); });
    name("trigger", [&] { return session_->commands().settings().trigger_test(); });
  }
  Json job() { return job_fire_shutter(link_, *unit_dev_, CARD_HOLD_S); }

  std::shared_ptr<testing::VirtualClock> clock_ = std::make_shared<testing::VirtualClock>(1000.0, 1.7e9);
  testing::ScriptedLink link_{clock_};
  std::unique_ptr<RealUnitDevice> unit_dev_;
};

TEST_F(ShutterJobWireTest, TheFirstJobAsksForTheLengthAndTheNextOnlyFires) {
  open(daderuvid::RIRE_VEDO_V3());
  std::size_t from = mark();
  EXPECT_EQ(job(), (Json{{"at", 1.7e9}}));
  EXPECT_EQ(frames(from), (Names{"length(250)", "trigger"}));
  EXPECT_EQ(unit_->model().trigger_duration_ms, 250);
  from = mark();
  job();
  EXPECT_EQ(frames(from), (Names{"trigger"}));
  EXPECT_EQ(link_.count("log"), 0U);
}

TEST_F(ShutterJobWireTest, AUnitWithoutACameraPortRefusesAndIsWarnedOfOnce) {
  open(daderuvid::GIMBAL_MODULE_V1());
  const std::size_t from = mark();
  EXPECT_THROW(job(), daderuvid::Error);
  EXPECT_THROW(job(), daderuvid::Error);
  EXPECT_EQ(frames(from), Names{});
  const auto logs = link_.calls("log");
  ASSERT_EQ(logs.size(), 1U);
  EXPECT_EQ(logs[0].args[0],
            "the shutter signal length was not accepted (NotSupported: unsupported: the shutter signal is not "
            "offered on the Vizura Redazu V1 in this release: it has no camera port and works the camera through "
            "the gimbal (settings.shutter_duration)); the unit keeps its own.");
  EXPECT_EQ(logs[0].args[1], std::string(C_WARN));
}

}  // namespace
}  // namespace pivotta

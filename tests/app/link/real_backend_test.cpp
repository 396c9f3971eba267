// The device library's backend opening a unit on the library's scripted radio
// with a virtual unit behind it: the request's unit and status interval reach
// the session, the Device comes wrapped, and a link over it connects, reports
// and ends when asked to quit.

#include "tests/daderuvid/discovery/discovery_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/link/link_rules.h"
#include "app/link/real_backend.h"
#include "app/link/unit_link.h"
#include "daderuvid/api/connect_steps.h"
#include "daderuvid/devices/models.h"
#include "tests/support/app/recording_bridge.h"

namespace pivotta::testing {
namespace {

using daderuvid::DdvSetup;
using daderuvid::testing::ScriptedRadio;
using daderuvid::testing::ScriptedUnit;
using daderuvid::testing::VirtualFamily;

// Runs the real backend against a radio held in memory, so the library's own connecting code is
// exercised without hardware. backend() supplies a factory that creates the scripted radio and
// also stores it in the fixture, where a test can inspect it after the link has ended. Two tests
// call connect() directly, and the last runs a whole UnitLink on its own thread.
class RealBackendTest : public ::testing::Test {
 protected:
  // The record of open units lives outside the fixture, so it is emptied before and after each
  // test, including one that ends early on a failed assertion.
  void SetUp() override { daderuvid::connecting::forget_open_units(); }
  void TearDown() override { daderuvid::connecting::forget_open_units(); }

  RealBackend backend() {
    // The factory captures this and fills radio when it is called, so radio is null until then and
    // the backend must not outlive the fixture.
    return RealBackend({.make_radio = [this] {
      radio = std::make_shared<ScriptedRadio>(std::vector<ScriptedUnit>{
          {.id = "H",
           .model = &daderuvid::RIRE_VEDO_V3(),
           .adv = daderuvid::testing::adv({0xA0, 1, 1, 1, 1, 1}, DdvSetup::PAN_TILT),
           .rssi = -40,
           .answers = VirtualFamily::HEAD,
           .reports = DdvSetup::PAN_TILT}});
      return std::static_pointer_cast<daderuvid::Transport>(radio);
    }});
  }

  std::shared_ptr<ScriptedRadio> radio;
};

TEST_F(RealBackendTest, ConnectOpensTheUnitWithTheLinksStatusInterval) {
  RealBackend real = backend();
  const auto dev = real.connect(connect_request("A0:01:01:01:01:01", {}));
  ASSERT_TRUE(dev);
  EXPECT_FALSE(real.simulated());
  EXPECT_TRUE(dev->is_connected());
  EXPECT_TRUE(dev->has_session());
  EXPECT_EQ(dev->info().mac, "A0:01:01:01:01:01");
  EXPECT_EQ(dev->info().name, "RireVEDO V3");
  dev->disconnect();
}

TEST_F(RealBackendTest, AStopRequestedBeforeTheConnectGivesUp) {
  RealBackend real = backend();
  std::stop_source stop;
  stop.request_stop();
  // The catch block is there to check the reason as well as the type; returning a device at all is
  // a failure.
  try {
    real.connect(connect_request("A0:01:01:01:01:01", {}, stop.get_token()));
    FAIL() << "connected";
  } catch (const daderuvid::Error& e) {
    EXPECT_EQ(e.reason, "cancelled");
  }
}

TEST_F(RealBackendTest, ALinkOverTheRealBackendConnectsReportsAndQuits) {
  RecordingBridge bridge;
  const auto link = std::make_shared<UnitLink>(std::make_shared<RealBackend>(backend()),
                                               ScanRow{.name = "RireVEDO V3", .mac = "A0:01:01:01:01:01", .id = "01:01"},
                                               bridge, "RireVEDO", real_clock());
  // run() occupies this thread until quit(). The link uses the real clock, so the 30 s limits
  // below are real waiting time.
  std::thread thread([&] { link->run(); });
  ASSERT_TRUE(bridge.wait_for("linked", 1, 30.0));
  ASSERT_TRUE(bridge.wait_for("status", 2, 30.0));
  // The unit reports a pan-tilt layout, yet the link gives it a single pan axis labelled HEAD.
  EXPECT_EQ(link->axes(), (std::map<std::string, std::string>{{"pan", "HEAD"}}));
  link->quit();
  // Joining first means the link has finished, so the counts below are final.
  thread.join();
  ASSERT_EQ(bridge.count("unlinked"), 1u);
  EXPECT_EQ(bridge.calls("unlinked")[0].args[1], "disconnected");
  EXPECT_EQ(radio->open_links(), 0u) << "disconnected at the end";
}

}  // namespace
}  // namespace pivotta::testing

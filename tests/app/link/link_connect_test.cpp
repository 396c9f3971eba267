// The link's thread from start to end on a scripted backend: the connection
// with its one retry and its final failures, quit at each moment, a failing
// set-up, jobs queued on a link that never came up, and the axis map.

#include "tests/app/link/thread_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/abort.h"
#include "app/core/palette.h"

namespace pivotta::testing {
namespace {

using Names = std::vector<std::string>;

std::exception_ptr failure(const std::string& text) {
  return std::make_exception_ptr(RuntimeError(text));
}

constexpr const char* ADVICE =
    " -- the units could not be linked. Power them all off and on (batteries out for a few seconds), then "
    "connect again.";

class LinkConnect : public ThreadFixture {
 protected:
  // The unit drops its link at the first pass, so a connected run ends.
  void unit_drops() {
    dev->script([](DeviceScript& s) { s.connected = false; });
  }
};

TEST_F(LinkConnect, AFirstFailureIsRetriedOnceAfterTwoSecondsWithAWarning) {
  backend->connect_fails(failure("no answer"));
  backend->connect_gives(dev);
  unit_drops();
  make()->run();
  EXPECT_EQ(hub_signals(), (Names{"linked", "unlinked"}));
  EXPECT_EQ(bridge.calls("unlinked")[0].args[1], "the Bluetooth link was lost");
  ASSERT_FALSE(bridge.calls("log").empty());
  EXPECT_EQ(bridge.calls("log")[0].args,
            Json::array({"Pan ZudaREZ: no answer on the first try (RuntimeError: no answer); trying again.",
                         std::string(C_WARN)}));
  EXPECT_EQ(backend->connects().size(), 2u);
  EXPECT_EQ(clock->sleeps().front(), 2.0);
  // A unit alone: 20 s, the link's status interval, no modules.
  EXPECT_EQ(backend->connects()[0].timeout, 20.0);
  EXPECT_EQ(backend->connects()[0].status_interval, 0.5);
  EXPECT_FALSE(backend->connects()[0].with_modules);
}

TEST_F(LinkConnect, FinalFailuresEndAtOnceAndOthersAfterTheSecondAttempt) {
  const struct {
    const char* name;
    bool rig;
    Names texts;
    std::size_t attempts;
    std::string failed;
  } cases[] = {
      {"rig layout", true, {"Layout mismatch"}, 1, std::string("RuntimeError: Layout mismatch") + ADVICE},
      {"rig refused", true, {"the unit REFUSED"}, 1, std::string("RuntimeError: the unit REFUSED") + ADVICE},
      {"unit alone refused is retried", false, {"refused", "refused"}, 2, "RuntimeError: refused"},
      {"a module of", false, {"D2:4F is a module of AA:BB"}, 1, "RuntimeError: D2:4F is a module of AA:BB"},
      {"rig module with layout", true, {"is a module of x, layout"}, 1,
       std::string("RuntimeError: is a module of x, layout") + ADVICE},
      {"two plain failures", false, {"one", "two"}, 2, "RuntimeError: two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bridge.clear();
    backend = std::make_shared<ScriptedBackend>();
    for (const auto& text : c.texts) backend->connect_fails(failure(text));
    make();
    if (c.rig) link->set_link_with({"AA:BB:CC:DD:EE:01", "AA:BB:CC:DD:EE:02"});
    link->run();
    EXPECT_EQ(hub_signals(), (Names{"link_failed"}));
    EXPECT_EQ(bridge.calls("link_failed")[0].args, Json::array({link->mac(), c.failed}));
    EXPECT_EQ(backend->connects().size(), c.attempts);
    if (c.rig) {
      EXPECT_EQ(backend->connects()[0].timeout, 40.0);
      EXPECT_EQ(*backend->connects()[0].with_modules, (Names{"AA:BB:CC:DD:EE:01", "AA:BB:CC:DD:EE:02"}));
    }
  }
}

TEST_F(LinkConnect, QuitDuringTheFirstAttemptOrThePause) {
  // Failing first attempt: no second one.
  backend->on_connect([&](const ConnectRequest&) { link->quit(); });
  backend->connect_fails(failure("no answer"));
  make()->run();
  EXPECT_EQ(hub_signals(), (Names{"link_failed"}));
  EXPECT_EQ(backend->connects().size(), 1u);

  // Succeeding first attempt: set up, linked, then the first pass ends it.
  bridge.clear();
  backend = std::make_shared<ScriptedBackend>();
  backend->on_connect([&](const ConnectRequest&) { link->quit(); });
  backend->connect_gives(dev);
  make()->run();
  EXPECT_EQ(hub_signals(), (Names{"linked", "unlinked"}));
  EXPECT_EQ(bridge.calls("unlinked")[0].args[1], "disconnected");
  EXPECT_EQ(dev->calls("stop").back().args, Json::array({1.5}));
  EXPECT_EQ(dev->count("disconnect"), 1u);

  // Quit in the pause: the second attempt is still made.
  bridge.clear();
  backend = std::make_shared<ScriptedBackend>();
  backend->connect_fails(failure("no answer"));
  backend->connect_fails(failure("still none"));
  bridge.on_record([&](const BridgeCall& call) {
    if (call.signal == "log") link->quit();
  });
  make()->run();
  bridge.on_record({});
  EXPECT_EQ(backend->connects().size(), 2u);
  EXPECT_EQ(bridge.calls("link_failed")[0].args[1], "RuntimeError: still none");
}

// An identity that cannot be read leaves its fields unknown ("?") and the link
// comes up all the same, its axes from the unit's kind alone.
TEST_F(LinkConnect, AnIdentityThatCannotBeReadGivesUnknownFields) {
  backend->connect_gives(dev);
  dev->fail("info", failure("broken identity"), -1);
  unit_drops();
  make(row_named("RireVEDO V2"))->run();
  ASSERT_EQ(hub_signals(), (Names{"linked", "unlinked"}));
  EXPECT_EQ(bridge.calls("linked")[0].args[1], Json::parse(R"({"axes": {"pan": "HEAD"}, "sdk_axes": [],
      "firmware": "?", "layout": "?", "modules": [], "rig": false, "rig_tilt": false})"));
  EXPECT_EQ(dev->count("disconnect"), 1u);
  EXPECT_EQ(dev->calls("poll_position")[0].args, Json::array({0.5}));
}

// A set-up that fails (here the hub, as the link is announced) still stops the
// unit, disconnects it and ends with the failure.
TEST_F(LinkConnect, ASetUpFailureStillStopsAndDisconnects) {
  backend->connect_gives(dev);
  bridge.on_record([](const BridgeCall& call) {
    if (call.signal == "linked") throw std::runtime_error("hub gone");
  });
  make()->run();
  bridge.on_record({});
  EXPECT_EQ(bridge.calls("unlinked").back().args[1], "RuntimeError: hub gone");
  EXPECT_EQ(dev->calls("stop").back().args, Json::array({1.5}));
  EXPECT_EQ(dev->count("disconnect"), 1u);
}

TEST_F(LinkConnect, JobsOnALinkThatNeverConnectedAreAnswered) {
  backend->connect_fails(failure("gone"));
  backend->connect_fails(failure("gone"));
  make();
  const JobFuture queued = link->submit("where", [](ILink&, UnitDevice&) { return Json(1); });
  link->run();
  ASSERT_TRUE(queued.done());
  try {
    queued.get();
    FAIL() << "the job ran";
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "stopped");
  }
  const JobFuture later = link->submit("where", [](ILink&, UnitDevice&) { return Json(1); });
  EXPECT_TRUE(later.refused());
  try {
    later.get();
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "the unit disconnected (RuntimeError: gone)");
  }
}

TEST_F(LinkConnect, TheLinkRecordAndTheBeepsBeforeLinked) {
  backend->connect_gives(dev);
  dev->script([](DeviceScript& s) {
    s.info.firmware = "0.116";
    s.info.layout = daderuvid::DdvSetup::PAN_TILT;
    s.info.modules = {"ZudaREZ V2"};
    s.info.axes = {daderuvid::RigAxis::PAN, daderuvid::RigAxis::TILT};
    s.connected = false;
  });
  make(row_named("RireVEDO V2"));
  link->set_mute(true);
  link->set_link_with({"AA:BB:CC:DD:EE:01"});
  link->commands().drain();  // the beep record of set_mute; the set-up sends its own
  link->run();
  const Json info = bridge.calls("linked")[0].args[1];
  EXPECT_EQ(info, Json::parse(R"({"axes": {"pan": "PAN", "tilt": "TILT"}, "sdk_axes": ["PAN", "TILT"],
      "firmware": "0.116", "layout": "pan_tilt", "modules": ["ZudaREZ V2"], "rig": true, "rig_tilt": true})"));
  EXPECT_EQ(link->unit().joined_with, (Names{"ZudaREZ V2"}));
  // One copy of the record: calls() returns a new one each time.
  const std::vector<BridgeCall> calls = bridge.calls();
  const auto muted = std::find_if(calls.begin(), calls.end(), [](const BridgeCall& c) {
    return c.signal == "log" && c.args[0] == "Pan ZudaREZ: beeps muted.";
  });
  const auto linked = std::find_if(calls.begin(), calls.end(), [](const BridgeCall& c) { return c.signal == "linked"; });
  ASSERT_NE(muted, calls.end());
  ASSERT_NE(linked, calls.end());
  EXPECT_LT(muted, linked);
  EXPECT_EQ(dev->calls("buzzer")[0].args, Json::array({true}));
}

// The firmware of a unit that advertises none, or an empty one, is told apart
// from a version.
TEST_F(LinkConnect, TheRecordsFirmwareOfAUnitWithoutOne) {
  for (const auto& [firmware, shown] : {std::pair{"0.0", "?"}, std::pair{"", "None"}, std::pair{"1.4", "1.4"}}) {
    SCOPED_TRACE(firmware);
    bridge.clear();
    backend = std::make_shared<ScriptedBackend>();
    dev = std::make_shared<ScriptedUnitDevice>(clock);
    backend->connect_gives(dev);
    dev->script([f = std::string(firmware)](DeviceScript& s) { s.info.firmware = f; });
    unit_drops();
    make()->run();
    ASSERT_EQ(bridge.calls("linked").size(), 1u);
    EXPECT_EQ(bridge.calls("linked")[0].args[1]["firmware"], shown);
  }
}

TEST_F(LinkConnect, TheAxisMapOfEachKindOfUnit) {
  using daderuvid::RigAxis;
  const struct {
    const char* name;
    std::vector<std::string> joined;
    std::vector<RigAxis> axes;
    std::map<std::string, std::string> want;
    bool rig, rig_tilt;
  } cases[] = {
      {"ZudaREZ V2", {}, {RigAxis::PAN, RigAxis::TILT}, {{"pan", "HEAD"}}, false, false},
      {"ZudaREZ V2", {}, {}, {{"pan", "HEAD"}}, false, false},
      {"ZudaREZ V2", {}, {RigAxis::TILT}, {{"tilt", "HEAD"}}, false, false},
      {"ZudaREZ V2", {"ZuvovaZUV V3"}, {RigAxis::PAN, RigAxis::TILT, RigAxis::SLIDE},
       {{"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}}, true, true},
      {"ZudaREZ V2", {"ZuvovaZUV V3"}, {RigAxis::PAN, RigAxis::SLIDE}, {{"pan", "PAN"}, {"slide", "SLIDE"}}, true,
       false},
      {"ZuvovaZUV V3", {}, {RigAxis::SLIDE}, {{"slide", "SLIDE"}}, false, false},
      {"ZuvovaZUV V3", {}, {}, {{"slide", "SLIDE"}}, false, false},
      {"Somebody's gadget", {}, {}, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.axes.size()));
    ScanRow row = row_named(c.name);
    row.joined_with = c.joined;
    make(row);
    dev->script([&](DeviceScript& s) { s.info.axes = c.axes; });
    link->map_axes(*dev);
    EXPECT_EQ(link->axes(), c.want);
    EXPECT_EQ(link->rig(), c.rig);
    EXPECT_EQ(link->rig_tilt(), c.rig_tilt);
  }
}

}  // namespace
}  // namespace pivotta::testing

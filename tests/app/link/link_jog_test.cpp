// The jog tick and its soft limits, played on the test thread: letting go,
// the dead-man lapse, the trip after a STOP, a stored-position move cancelled
// by the joystick, axes the link does not drive, and the speeds near a tuned
// slider's end against figures worked out once by data/soft_limit_speeds.py.

#include "tests/app/link/thread_fixture.h"

#include <gtest/gtest.h>

#include "app/core/palette.h"

namespace pivotta::testing {
namespace {

using Names = std::vector<std::string>;

class LinkJogTick : public ThreadFixture {
 protected:
  // A clock from 0, so that 0.6 s and 1.2 s after a moment are exactly that.
  LinkJogTick() {
    clock = std::make_shared<VirtualClock>(0.0, 1.7e9);
    dev = std::make_shared<ScriptedUnitDevice>(clock);
  }
  void SetUp() override {
    dev->tune_readings([](SimReadings& r) { r.joystick_call_s = 0.0; });
    // A fresh reading at every call, so the watchdog never sees them stop.
    dev->readings_from([this](double now) {
      daderuvid::DeviceStatus s;
      s.at = frozen_at.value_or(now);
      s.pose.pan_deg = 10.0;
      s.pose.tilt_deg = 5.0;
      s.pose.slide_cm = position;
      return s;
    });
  }
  void tick() { link->jog_step(*dev); }
  std::vector<Json> sent() const {
    std::vector<Json> out;
    for (const auto& call : dev->calls("joystick")) out.push_back(call.args[0]);
    return out;
  }
  std::vector<double> stops() const {
    std::vector<double> out;
    for (const auto& call : dev->calls("stop")) out.push_back(call.args[0].get<double>());
    return out;
  }

  double position = 70.0;
  std::optional<double> frozen_at;  // the readings stop renewing from this stamp
};

TEST_F(LinkJogTick, LettingGoStopsOnceSilentlyAndAnIdleLinkSendsNothing) {
  connected({{"pan", "HEAD"}});
  link->set_jog({{"pan", 0.0001}});
  tick();
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(stops().empty());
  link->set_jog({{"pan", 0.5}});
  tick();
  EXPECT_TRUE(link->jogging());
  link->release();
  tick();
  tick();
  EXPECT_FALSE(link->jogging());
  EXPECT_EQ(stops(), (std::vector<double>{1.0}));
  EXPECT_TRUE(lines().empty());
}

TEST_F(LinkJogTick, AStaleSignalHaltsOnceAndFreshSpeedsResume) {
  connected({{"pan", "HEAD"}});
  link->set_jog({{"pan", 0.5}});
  tick();
  clock->advance(0.6);
  tick();
  EXPECT_TRUE(link->jogging()) << "exactly 0.6 s is still fresh";
  clock->advance(0.01);
  tick();
  tick();
  EXPECT_FALSE(link->jogging());
  EXPECT_EQ(lines(), (Names{"Pan ZudaREZ: the joystick signal stopped -- stopped."}));
  EXPECT_EQ(bridge.calls("log")[0].args[1], std::string(C_WARN));
  EXPECT_EQ(sent().size(), 2u);
  link->set_jog({{"pan", 0.5}});
  tick();
  EXPECT_TRUE(link->jogging());
  EXPECT_EQ(sent().size(), 3u);
}

TEST_F(LinkJogTick, AfterReadingsStopTheJoystickDrivesOnlyOnceLetGo) {
  connected({{"pan", "HEAD"}});
  frozen_at = clock->now();
  link->set_jog({{"pan", 0.5}});
  tick();
  clock->advance(1.2);
  link->set_jog({{"pan", 0.5}});
  tick();
  EXPECT_TRUE(link->jogging()) << "exactly 1.2 s without a new reading is not yet stale";
  clock->advance(0.05);
  link->set_jog({{"pan", 0.5}});
  tick();
  EXPECT_TRUE(link->tripped());
  EXPECT_EQ(lines(), (Names{"Pan ZudaREZ: no position readings for 1.2 s -- stopped."}));
  frozen_at.reset();
  const std::size_t before = sent().size();
  link->set_jog({{"pan", 0.5}});
  tick();
  tick();
  EXPECT_EQ(sent().size(), before) << "held after the trip";
  link->release();
  tick();
  EXPECT_FALSE(link->tripped());
  link->set_jog({{"pan", 0.5}});
  tick();
  EXPECT_EQ(sent().size(), before + 1);
}

TEST_F(LinkJogTick, TheJoystickCancelsAWatchedMoveAndJogsInTheSameTick) {
  connected({{"pan", "HEAD"}});
  link->set_slot_routines({.go = [](ILink&, UnitDevice&, std::int64_t, const daderuvid::MoveStyle&) {
    return std::string("plain");
  }});
  link->go(3, 0.5, 0.2);
  link->next_command(*dev);
  ASSERT_EQ(link->watched_slot(), 3);
  // Only an axis this link does not drive is deflected: it still counts.
  link->set_jog({{"slide", 0.5}});
  tick();
  EXPECT_EQ(link->watched_slot(), std::nullopt);
  EXPECT_EQ(lines(), (Names{"Pan ZudaREZ: P4 move cancelled by the joystick."}));
  EXPECT_EQ(stops(), (std::vector<double>{1.0}));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0], Json::object()) << "every axis sent as 0";
  EXPECT_EQ(bridge.count("move_done"), 0u);
}

TEST_F(LinkJogTick, NearATunedEndTheSpeedFallsAsComputedThenStopsWithOneNote) {
  connected({{"slide", "SLIDE"}});
  link->set_roles({}, Json::parse(R"({"slide": {"rates": [[1.0, 10.0]], "coasts": [[1.0, 3.0]],
      "ends": [0.0, 80.0], "latency": 0.5}})"), "ZuvovaZUV", std::nullopt);
  // data/soft_limit_speeds.py
  const double want[] = {0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.7272720336914064, 0.5950408935546876,
                         0.4868515014648437, 0.39833297729492184, 0.32590942382812504, 0.2666526794433594,
                         0.21817092895507811, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  const double t0 = clock->now();
  for (int k = 0; k < 20; ++k) {
    clock->advance(t0 + 0.1 * k - clock->now());
    link->set_jog({{"slide", 0.8}});
    tick();
  }
  const auto got = sent();
  ASSERT_EQ(got.size(), 20u) << Json(lines()).dump();
  // Within two steps of the bisection (0.8 / 2^20 each): a time that differs in
  // its last bit may move one comparison of the search.
  for (int k = 0; k < 20; ++k) EXPECT_NEAR(got[k].value("slide", 0.0), want[k], 2e-6) << "tick " << k;
  EXPECT_EQ(lines(), (Names{"ZuvovaZUV: SLIDE is at the end of its tuned travel."}));

  // Driving away from the end is not slowed by it.
  link->release();
  tick();
  link->set_jog({{"slide", -0.8}});
  tick();
  EXPECT_EQ(sent().back().value("slide", 0.0), -0.8);
}

TEST_F(LinkJogTick, BeyondALimitDrivingOutIsZeroAtOnceAndEachAxisNotesOnce) {
  connected({{"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}});
  link->set_roles({{"tilt", "TILT"}}, Json::parse(R"({"slide": {"rates": [[1.0, 10.0]], "coasts": [[1.0, 3.0]],
      "ends": [0.0, 80.0]}})"), "Rig", Json::parse(R"({"tilt": {"level": 0.0, "lowest": 30.0, "highest": -2.0}})"));
  position = 85.0;  // beyond the slider's end
  for (int i = 0; i < 3; ++i) {
    link->set_jog({{"slide", 0.5}, {"tilt", 0.5}, {"pan", 0.3}});
    tick();
    clock->advance(0.05);
  }
  EXPECT_EQ(sent().back().value("slide", 0.0), 0.0);
  EXPECT_EQ(sent().back().value("pan", 0.0), 0.3);
  const Names notes = lines();
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "Rig: SLIDE is at the end of its tuned travel."), 1);
  link->set_jog({{"slide", -0.5}});
  tick();
  EXPECT_EQ(sent().back().value("slide", 0.0), -0.5) << "driving back in";
}

}  // namespace
}  // namespace pivotta::testing

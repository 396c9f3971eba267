// The status report: the battery filter for a momentary 0 %, the low-battery
// warnings, a linked rig's module batteries, a single-motor head's angle in
// the other field, and restarting stopped pollers.

#include "tests/app/link/thread_fixture.h"

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "tests/support/app/json_keys.h"

namespace pivotta::testing {
namespace {

using Names = std::vector<std::string>;

// Feeds a link with scripted device readings and checks what it makes of them: the report it
// returns, its JSON form, and the lines and reports that reach the bridge. Except in the filter
// test, which calls checked_battery() directly, the path is connected() with a map from device
// axis to label, then dev->script() to set the reading, then report(). The link remembers things
// between reports, such as the angle last seen and the warnings already given, so the number and
// order of report() calls is part of what is checked.
class LinkReport : public ThreadFixture {};

// A 0 after 86 is held back until it has lasted 30 s, counted from the first 0. With that 0 at 1
// s, a reading at 30 s is 29 s old and shows nothing, while one at 31 s shows 0. A 0 after 14 is
// believed at once, and so is a 0 with no level before it.
TEST_F(LinkReport, TheBatteryFilter) {
  const struct {
    const char* name;
    std::vector<std::pair<double, std::optional<double>>> readings;  // (seconds after the start, level)
    std::vector<std::optional<double>> shown;
    Names lines;
  } cases[] = {
      {"86 then 0 for 29 s",
       {{0, 86}, {1, 0}, {30, 0}},
       {86, std::nullopt, std::nullopt},
       {"Pan ZudaREZ: reported 0 % battery right after 86 % -- shown as no reading until it is confirmed."}},
      {"86 then 0 for 30 s",
       {{0, 86}, {1, 0}, {31, 0}, {32, 0}},
       {86, std::nullopt, 0, 0},
       {"Pan ZudaREZ: reported 0 % battery right after 86 % -- shown as no reading until it is confirmed."}},
      {"86, 0, 85",
       {{0, 86}, {1, 0}, {5, 85}},
       {86, std::nullopt, 85},
       {"Pan ZudaREZ: reported 0 % battery right after 86 % -- shown as no reading until it is confirmed.",
        "Pan ZudaREZ: battery reads 85 % again -- the 0 % before was a momentary reading."}},
      {"14 then 0", {{0, 14}, {1, 0}}, {14, 0}, {}},
      {"0 first", {{0, 0}}, {0}, {}},
      {"no level", {{0, std::nullopt}}, {std::nullopt}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // lines() is compared whole, so the previous case's lines must go first, and the expected
    // levels hold only for a link that has seen no reading yet.
    bridge.clear();
    make();
    const double t0 = clock->now();
    std::vector<std::optional<double>> shown;
    for (const auto& [at, level] : c.readings) {
      // The table's times count from t0, so the clock moves by the difference: for readings at 1
      // and 30 s it advances 1 s, then 29 s.
      clock->advance(t0 + at - clock->now());
      shown.push_back(link->checked_battery(level));
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(lines(), c.lines);
  }
}

// The limit is strict: 15.0 gives no warning and 14.9 gives one. The line still says 15 % because
// the level is rounded for display.
TEST_F(LinkReport, LowBatteryWarningsComeOncePerLinkAndOnlyBelowFifteen) {
  const struct {
    double level;
    std::size_t warnings;
  } cases[] = {{15.0, 0}, {14.9, 1}};
  for (const auto& c : cases) {
    bridge.clear();
    connected({{"pan", "HEAD"}});
    dev->script([&](DeviceScript& s) { s.status.battery_percent = c.level; });
    link->report(*dev);
    // The second report has the same low level and must add no line.
    link->report(*dev);
    EXPECT_EQ(lines().size(), c.warnings) << c.level;
  }
  // Holds the 14.9 case alone, since the bridge was cleared at the top of that pass.
  EXPECT_EQ(lines(), (Names{"Pan ZudaREZ: battery at 15 % -- charge or swap it before a long capture."}));
}

TEST_F(LinkReport, ARigsModuleBatteriesWhenKnownAndItsAxesHaveThem) {
  connected({{"pan", "PAN"}, {"tilt", "TILT"}});
  dev->script([](DeviceScript& s) { s.batteries = {.slide = 12.0, .tilt = 0.0}; });
  // Both levels are dropped for different reasons: 12 belongs to an axis this rig lacks, and a
  // module level of 0 counts as unknown.
  EXPECT_TRUE(link->report(*dev).module_battery.empty()) << "no slide axis, and a tilt level of 0";
  connected({{"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}});
  dev->script([](DeviceScript& s) { s.batteries = {.slide = 12.0, .tilt = 40.0}; });
  const StatusReport r = link->report(*dev);
  EXPECT_EQ(r.module_battery, (std::vector<std::pair<std::string, double>>{{"slide", 12.0}, {"tilt", 40.0}}));
  link->report(*dev);
  // Two reports give one line: 12 is below the warning limit, 40 is not, and the repeat is silent.
  EXPECT_EQ(lines(), (Names{"Pan ZudaREZ: the linked slider's battery is at 12 % -- charge or swap it before a "
                            "long capture."}));
  EXPECT_EQ(reports().back()["module_battery"], Json::parse(R"({"slide": 12.0, "tilt": 40.0})"));
}

TEST_F(LinkReport, PositionsUnwrappedWoundAndTheOtherAngleOfASingleMotorHead) {
  connected({{"pan", "HEAD"}});
  // With one motor labelled HEAD, the pan axis takes its angle from tilt_deg. This first angle,
  // 170, becomes the origin that "wound" counts from, hence 0 below.
  dev->script([](DeviceScript& s) { s.status.pose.tilt_deg = 170.0; });
  EXPECT_EQ(link->report(*dev).to_json()["wound"], Json::parse(R"({"pan": 0.0})"));
  // From 170 to -175 the short way is 15 degrees forward, so the unwrapped angle is 170 + 15 = 185
  // and the winding is 185 - 170 = 15. "pos" keeps the raw -175.
  dev->script([](DeviceScript& s) { s.status.pose.tilt_deg = -175.0; s.status.stored_pose_slots = {0, 3}; });
  const Json r = link->report(*dev).to_json();
  EXPECT_EQ(r.at("pos"), Json::parse(R"({"pan": -175.0})"));
  EXPECT_EQ(r.at("upos"), Json::parse(R"({"pan": 185.0})"));
  EXPECT_EQ(r.at("wound"), Json::parse(R"({"pan": 15.0})"));
  EXPECT_EQ(r.at("slots"), Json::parse("[0, 3]"));
  const Names keys = json_keys(r);
  // Compared as a list, so a key that is added, missing or out of order fails here.
  EXPECT_EQ(keys, (Names{"battery", "pos", "upos", "wound", "module_battery", "moving", "slots", "busy"}));
}

// Each device axis is read from its own field of the reading; the angles are
// followed across the half turn, the slider's centimetres never are.
TEST_F(LinkReport, EachAxisFromItsOwnFieldAndOnlyTheAnglesUnwrapped) {
  connected({{"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}});
  dev->script([](DeviceScript& s) {
    s.status.pose.pan_deg = 170.0;
    s.status.pose.tilt_deg = -20.0;
    s.status.pose.slide_cm = 170.0;
  });
  Json r = link->report(*dev).to_json();
  EXPECT_EQ(r.at("pos"), Json::parse(R"({"pan": 170.0, "tilt": -20.0, "slide": 170.0})"));
  // Pan and slide make the same jump from 170 to -175, so only the kind of axis can explain 185
  // for one and -175 for the other. Tilt is not set again and stays at -20.
  dev->script([](DeviceScript& s) {
    s.status.pose.pan_deg = -175.0;
    s.status.pose.slide_cm = -175.0;
  });
  r = link->report(*dev).to_json();
  EXPECT_EQ(r.at("pos"), Json::parse(R"({"pan": -175.0, "tilt": -20.0, "slide": -175.0})"));
  EXPECT_EQ(r.at("upos"), Json::parse(R"({"pan": 185.0, "tilt": -20.0, "slide": -175.0})"));
}

TEST_F(LinkReport, StoppedPollersAreRestartedWithOneTealLine) {
  connected({{"pan", "HEAD"}});
  dev->script([](DeviceScript& s) {
    s.session = true;
    s.restart_readings = true;
  });
  link->report(*dev);
  link->set_status_paused(true);
  link->report(*dev);
  // Both restarts are counted, although only the first is announced.
  EXPECT_EQ(link->readings_restarted(), 2);
  EXPECT_EQ(bridge.calls("log").size(), 1u);
  EXPECT_EQ(bridge.calls("log")[0].args,
            Json::array({"Pan ZudaREZ: position readings had stopped -- started them again.", std::string(C_TEAL)}));
  const auto asked = dev->calls("restart_stopped_readings");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].args, Json::array({true}));
  EXPECT_EQ(asked[1].args, Json::array({false})) << "a paused status poller is left alone";

  // A link that is down, or a unit without the library's pollers, is not asked.
  dev->script([](DeviceScript& s) { s.connected = false; });
  link->report(*dev);
  // The connection is put back so that the absent session is the sole reason not to ask.
  dev->script([](DeviceScript& s) {
    s.connected = true;
    s.session = false;
  });
  link->report(*dev);
  EXPECT_EQ(dev->count("restart_stopped_readings"), 2u);
}

}  // namespace
}  // namespace pivotta::testing

#include "app/motion/axis_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pivotta {
namespace {

// A pan axis whose rate at joystick speed 0.1 is exactly 1 degree per second
// and whose start delay is the untuned one: the guard's lag is 1.3 s.
std::shared_ptr<const Model> one_per_second(const char* sdk = "pan") {
  return std::make_shared<const Model>(sdk, Json::parse(R"({"rates": [[0.1, 1.0]]})"));
}

const std::string NO_START =
    "PAN did not start moving -- it may be at the end of its travel, blocked, or the motor did not wake";

// Readings (time, raw) fed in order.
void feed(AxisGuard& guard, const std::vector<std::pair<double, double>>& readings) {
  for (const auto& [t, raw] : readings) guard.reading(t, raw);
}

TEST(AxisGuard, IdleAnswersNothingAndIgnoresReadings) {
  AxisGuard guard("PAN", one_per_second());
  EXPECT_EQ(guard.sign, 0);
  guard.reading(1.0, 5.0);
  EXPECT_EQ(guard.value(), std::nullopt);
  EXPECT_EQ(guard.check(100.0), "");

  guard.command(0.0, 0.1);
  guard.reading(0.5, 0.0);
  guard.reset(0);
  EXPECT_EQ(guard.check(100.0), "");
  EXPECT_TRUE(guard.samples.empty());

  guard.reset(1);
  EXPECT_EQ(guard.sign, 1);
  EXPECT_EQ(guard.t0, 0.0);
  EXPECT_TRUE(guard.cmds.empty());
  EXPECT_TRUE(guard.samples.empty());
  EXPECT_EQ(guard.start, std::nullopt);
  EXPECT_EQ(guard.moved_at, std::nullopt);
}

TEST(AxisGuard, CommandsKeepTheirDirectionsStartAndSixSecondsOfHistory) {
  AxisGuard guard("PAN", one_per_second());
  guard.command(1.0, 0.1);
  guard.command(2.0, 0.05);  // slower, same direction: the watch goes on
  EXPECT_EQ(guard.t0, 1.0);
  EXPECT_EQ(guard.cmds.size(), 2u);
  guard.command(7.0, 0.1);  // the entry at 1.0 is exactly 6.0 s older: kept
  EXPECT_EQ(guard.cmds.front().first, 1.0);
  guard.command(7.5, 0.1);
  EXPECT_EQ(guard.cmds.front().first, 2.0);

  guard.command(8.0, 0.0);  // stop: idle
  EXPECT_EQ(guard.sign, 0);
  EXPECT_TRUE(guard.cmds.empty());
  guard.command(9.0, 0.1);  // same direction as before the stop: a fresh watch
  EXPECT_EQ(guard.sign, 1);
  EXPECT_EQ(guard.t0, 9.0);

  guard.reading(9.5, 3.0);
  guard.command(10.0, -0.2);  // reversal
  EXPECT_EQ(guard.sign, -1);
  EXPECT_EQ(guard.t0, 10.0);
  EXPECT_EQ(guard.start, std::nullopt);
  EXPECT_EQ(guard.cmds.back(), std::make_pair(10.0, 0.2));  // magnitudes
}

TEST(AxisGuard, AngularReadingsUnwrapAcrossTheTurnAndTheSlideDoesNot) {
  AxisGuard pan("PAN", one_per_second("pan"));
  pan.command(0.0, 0.1);
  feed(pan, {{0.5, 179.9}, {1.0, -179.9}});
  EXPECT_NEAR(*pan.value(), 180.1, 1e-9);

  AxisGuard slide("SLIDE", one_per_second("slide"));
  slide.command(0.0, -0.1);
  feed(slide, {{0.5, 179.9}, {1.0, -179.9}});
  EXPECT_NEAR(*slide.value(), -179.9, 1e-9);

  AxisGuard turn("PAN", one_per_second("pan"));
  turn.command(0.0, 0.1);
  feed(turn, {{0.5, 0.0}, {1.0, 180.0}});  // a step of exactly 180 is not folded
  EXPECT_EQ(*turn.value(), 180.0);
  turn.reading(1.5, 0.0);
  EXPECT_EQ(*turn.value(), 0.0);
}

TEST(AxisGuard, MovementIsSeenBeyondThreeResolutionStepsTheCommandedWay) {
  const double res = sdk_axis("pan").res;
  AxisGuard guard("PAN", one_per_second());
  guard.command(0.0, 0.1);
  feed(guard, {{0.5, 0.0}, {0.9, 3 * res}});
  EXPECT_EQ(guard.moved_at, std::nullopt);
  guard.reading(1.0, -1.0);  // against the command
  EXPECT_EQ(guard.moved_at, std::nullopt);
  guard.reading(1.1, 0.07);
  EXPECT_EQ(guard.moved_at, 1.1);
  guard.reading(1.2, std::nullopt);  // a status without a value changes nothing
  EXPECT_EQ(guard.samples.size(), 4u);
}

TEST(AxisGuard, NoStartIsJudgedFromTheGraceOnAndOnlyAfterAReading) {
  AxisGuard guard("PAN", one_per_second());
  guard.command(0.0, 0.1);
  guard.reading(0.5, 10.0);
  EXPECT_EQ(guard.check(2.49), "");
  EXPECT_EQ(guard.check(STARTUP_GRACE), NO_START);  // 0.7 x 1.0 x (2.5 - 1.3) = 0.84
  EXPECT_EQ(guard.check(3.0), NO_START);

  AxisGuard unread("PAN", one_per_second());
  for (int i = 0; i <= 100; ++i) unread.command(i * 0.1, 0.1);
  EXPECT_EQ(unread.check(10.0), "");

  // Too slow to be expected to show movement yet: 0.7 x 0.1 x 1.2 = 0.084 at
  // speed 0.01 is judged, at 0.005 (0.042) it is not.
  AxisGuard slow("PAN", one_per_second());
  slow.command(0.0, 0.005);
  slow.reading(0.5, 10.0);
  EXPECT_EQ(slow.check(2.5), "");
}

// The guard's stall window: moving since 1.0 s, so judged from 2.1 s on, over
// the readings of the last second.
struct Window {
  const char* name;
  std::vector<std::pair<double, double>> readings;  // after the first two
  bool stall;
};

TEST(AxisGuard, AStallNeedsThreeReadingsSpanningSevenTenthsOfTheWindow) {
  const std::vector<Window> cases = {
      {"three still readings over 0.7 s", {{2.0, 0.1}, {2.35, 0.1}, {2.7, 0.1}}, true},
      {"two readings", {{2.0, 0.1}, {2.7, 0.1}}, false},
      {"three readings over 0.6 s", {{2.0, 0.1}, {2.3, 0.1}, {2.6, 0.1}}, false},
      {"enough progress", {{2.0, 0.1}, {2.35, 0.15}, {2.7, 0.18}}, false},
      {"moving on", {{2.0, 0.1}, {2.35, 0.5}, {2.7, 0.8}}, false},
  };
  for (const Window& c : cases) {
    AxisGuard guard("PAN", one_per_second());
    guard.command(0.0, 0.1);
    feed(guard, {{0.5, 0.0}, {1.0, 0.1}});
    feed(guard, c.readings);
    EXPECT_EQ(!guard.check(3.0).empty(), c.stall) << c.name << ": " << guard.check(3.0);
  }
}

// The limits of a stall at their values and just either side: readings that
// span exactly 0.7 of the window are judged, and progress of exactly 0.15 of
// the expected travel (0.7 of 1 degree in 1 s) is no stall.
TEST(AxisGuard, TheStallLimitsAtTheirValues) {
  for (const auto& [last, stall] : {std::pair{1.99, false}, {2.0, true}, {2.01, true}}) {
    AxisGuard guard("PAN", one_per_second());
    guard.command(0.0, 0.1);
    feed(guard, {{0.5, 0.0}, {1.0, 0.1}, {1.3, 0.1}, {1.65, 0.1}, {last, 0.1}});
    EXPECT_EQ(!guard.check(2.3).empty(), stall) << "readings up to " << last << ": " << guard.check(2.3);
  }
  for (const auto& [moved, stall] : {std::pair{0.104, true}, {0.15 * 0.7, false}, {0.106, false}}) {
    AxisGuard guard("PAN", one_per_second());
    guard.command(0.0, 0.1);
    feed(guard, {{0.5, -0.1}, {1.0, 0.0}, {2.0, 0.0}, {2.5, moved / 2.0}, {3.0, moved}});
    EXPECT_EQ(!guard.check(3.0).empty(), stall) << "moved " << moved << ": " << guard.check(3.0);
  }
}

TEST(AxisGuard, NoStallIsJudgedBeforeTheContactSkip) {
  AxisGuard guard("PAN", one_per_second());
  guard.command(0.0, 0.1);
  feed(guard, {{0.5, 0.0}, {1.0, 0.1}, {1.35, 0.1}, {1.7, 0.1}, {2.1, 0.1}});
  EXPECT_EQ(guard.check(2.09), "");  // less than 0.8 s after 1.3 s
  EXPECT_NE(guard.check(2.1), "");
}

TEST(AxisGuard, TheTwoReasonsReadAsTheUserSeesThem) {
  AxisGuard pan("PAN", one_per_second());
  pan.command(0.0, 0.1);
  feed(pan, {{0.5, 0.0}, {1.0, 0.1}, {2.0, 0.1}, {2.35, 0.1}, {2.7, 0.1}});
  EXPECT_EQ(pan.check(3.0),
            "PAN stopped moving (expected about 0.49 ° in 0.7 s, moved 0.00) -- end of travel, a jam or too much "
            "load");

  AxisGuard slide("SLIDE", one_per_second("slide"));
  slide.command(0.0, 0.1);
  feed(slide, {{0.5, 0.0}, {1.0, 0.1}, {2.0, 1.0}, {2.5, 0.99}, {3.0, 0.95}});
  EXPECT_EQ(slide.check(3.0),
            "SLIDE stopped moving (expected about 0.70 cm in 1.0 s, moved -0.05) -- end of travel, a jam or too "
            "much load");
}

// Slowing down within one direction: the slowest speed in force over the
// window, the one commanded before it (less 0.9 s) included, sets what is
// expected.
TEST(AxisGuard, SlowingDownGivesNoFalseStall) {
  const auto run = [](bool slowed) {
    AxisGuard guard("PAN", one_per_second());
    guard.command(0.0, 0.1);
    if (slowed) guard.command(2.0, 0.01);  // 0.1 degree per second from about 2.9 s
    guard.command(3.9, 0.1);
    feed(guard, {{0.5, 0.0}, {1.0, 0.5}, {2.0, 1.5}, {3.0, 2.01}, {3.5, 2.06}, {4.0, 2.11}});
    return guard.check(4.0);
  };
  EXPECT_EQ(run(true), "");  // 0.7 x 0.1 x 1.0 = 0.07: too little to judge
  EXPECT_NE(run(false), "");  // the same readings at full speed are a stall
}

// A reversal while the axis still carries on the old way: the carry-on counts
// as movement against the command.
TEST(AxisGuard, AReversalWhileCoastingCountsOnlyTheNewWay) {
  AxisGuard guard("PAN", one_per_second());
  guard.command(0.0, 0.1);
  feed(guard, {{0.5, 0.0}, {1.0, 9.0}});
  guard.command(5.0, -0.1);
  feed(guard, {{5.2, 10.0}, {5.6, 10.1}, {6.0, 10.05}, {6.4, 9.96}});
  EXPECT_EQ(guard.moved_at, std::nullopt);
  guard.reading(6.8, 9.9);
  EXPECT_EQ(guard.moved_at, 6.8);
}

}  // namespace
}  // namespace pivotta

#include "daderuvid/timebase.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/virtual_clock.h"

namespace daderuvid {
namespace {

TEST(Timebase, DefaultsAreTheMonotonicClockAndAThreadSleep) {
  const Timebase time;
  double last = time.now();
  for (int i = 0; i < 1000; ++i) {
    const double now = time.now();
    EXPECT_GE(now, last);
    last = now;
  }
  // Pauses that are not positive return at once (nan included).
  time.sleep(0.0);
  time.sleep(-5.0);
  time.sleep(std::numeric_limits<double>::quiet_NaN());
  const double before = time.now();
  time.sleep(0.002);
  EXPECT_GE(time.now() - before, 0.002 * 0.5);
}

TEST(Timebase, EitherOperationCanBeReplacedByName) {
  std::vector<double> pauses;
  const Timebase only_sleep({.sleep = [&](double s) { pauses.push_back(s); }});
  only_sleep.sleep(3.5);
  EXPECT_EQ(pauses, std::vector<double>{3.5});
  EXPECT_GT(only_sleep.now(), 0.0);  // the default clock

  const Timebase only_now({.now = [] { return 42.0; }});
  EXPECT_EQ(only_now.now(), 42.0);
}

TEST(Timebase, AWaitIsTheBlockForTheGivenTimeUnlessTheTimeBaseSaysOtherwise) {
  std::vector<double> blocked;
  const BlockFn block = [&](double seconds) {
    blocked.push_back(seconds);
    return seconds > 1.0;  // "the event came" only within a long enough wait
  };
  const Timebase plain;
  EXPECT_FALSE(plain.wait(0.5, block));
  EXPECT_TRUE(plain.wait(2.0, block));
  EXPECT_EQ(blocked, (std::vector<double>{0.5, 2.0}));

  // A time base of its own decides how the event is waited for: here it never
  // blocks longer than 3 s and gives up at once on a zero time.
  blocked.clear();
  const Timebase own({.wait = [](double seconds, const BlockFn& b) { return seconds > 0.0 && b(3.0); }});
  EXPECT_TRUE(own.wait(0.5, block));
  EXPECT_FALSE(own.wait(0.0, block));
  EXPECT_EQ(blocked, std::vector<double>{3.0});
}

TEST(Timebase, AHolderWithoutOneGetsADefaultAndAGivenOneIsShared) {
  const TimebaseRef given = std::make_shared<const Timebase>();
  EXPECT_EQ(timebase_or_default(given), given);
  const TimebaseRef made = timebase_or_default(nullptr);
  ASSERT_TRUE(made);
  EXPECT_NE(timebase_or_default(nullptr), made);  // each holder its own default
}

TEST(VirtualClock, SleepOnlyAdvancesTheCounterSoAWaitEndsAtItsDeadline) {
  testing::VirtualClock clock(10.0);
  const TimebaseRef time = clock.timebase();
  // The pattern of every wait: deadline once, test, pause, give up once now()
  // is no longer below the deadline.
  const double deadline = time->now() + 1.0;
  int tests = 0;
  while (time->now() < deadline) {
    ++tests;  // a test that never succeeds
    time->sleep(0.15);
  }
  EXPECT_EQ(tests, 7);
  EXPECT_EQ(clock.sleep_count(), 7u);
  EXPECT_NEAR(time->now(), 11.05, 1e-9);
  EXPECT_EQ(clock.sleeps().front(), 0.15);
}

TEST(VirtualClock, TheHookSeesTheNewTimeAndTheTimebaseOutlivesTheClockObject) {
  TimebaseRef time;
  std::vector<double> seen;
  {
    testing::VirtualClock clock(0.0);
    clock.on_sleep([&](double now) { seen.push_back(now); });
    time = clock.timebase();
  }
  time->sleep(0.5);
  time->sleep(-1.0);  // recorded, advances nothing
  EXPECT_EQ(seen, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(time->now(), 0.5);
}

}  // namespace
}  // namespace daderuvid

// The application's clocks: the library reads them through timebase(), the
// default wait slices through sleep(), and the test clocks keep their promises.

#include "app/core/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

#include "app/core/capture_clock.h"
#include "app/core/errors.h"
#include "tests/support/app/app_virtual_clock.h"

namespace pivotta {
namespace {

using testing::VirtualClock;
using testing::WarpClock;

// A clock that only counts: its wait is the base class's.
class CountingClock final : public Clock {
 public:
  double now() const override { return t_; }
  double wall() const override { return 1.7e9 + t_; }
  // Time moves only here, so a wait that polled without sleeping would never reach its limit. The
  // method is const, as are the readings, hence the mutable fields.
  void sleep(double seconds) const override {
    sleeps_.push_back(seconds);
    t_ += seconds;
    // Runs after the time has moved on, so a hook that reads t_ sees the end of the slice.
    if (hook_) hook_();
  }
  mutable double t_ = 0.0;
  mutable std::vector<double> sleeps_;
  std::function<void()> hook_;
};

TEST(Clock, TheDefaultWaitSleepsInShortSlicesUntilTheLimit) {
  const auto clock = std::make_shared<CountingClock>();
  daderuvid::Signal never;
  EXPECT_FALSE(clock->wait(never, 0.035));
  EXPECT_NEAR(clock->now(), 0.035, 1e-9);
  // 0.035 s in slices of at most 0.01 s takes at least four: three full ones and a rest of 0.005.
  // Rounding may add another, so the count is a lower bound.
  EXPECT_GE(clock->sleeps_.size(), 4U);
  for (const double slice : clock->sleeps_) EXPECT_LE(slice, 0.01 + 1e-12);
  const std::size_t slices = clock->sleeps_.size();
  EXPECT_FALSE(clock->wait(never, 0.0));
  // Comparisons with NaN are false, so a loop that slept until such a limit was passed might never
  // end; it counts as no time.
  EXPECT_FALSE(clock->wait(never, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(clock->sleeps_.size(), slices) << "a wait without time only looks";
}

TEST(Clock, TheDefaultWaitEndsWhenTheSignalIsSet) {
  const auto clock = std::make_shared<CountingClock>();
  daderuvid::Signal done;
  clock->hook_ = [&] {
    // Set during the slice that reaches 0.05, and noticed when the wait looks again. The bound of
    // 0.07 leaves room for one more slice, far short of the 10 s limit.
    if (clock->t_ >= 0.05) done.set();
  };
  EXPECT_TRUE(clock->wait(done, 10.0));
  EXPECT_LT(clock->now(), 0.07);
  // Even with no time to wait, a signal already set gives true.
  EXPECT_TRUE(clock->wait(done, 0.0));
}

TEST(Clock, TheLibraryReadsAndSleepsThroughItsTimeBase) {
  const auto clock = std::make_shared<VirtualClock>(500.0);
  const daderuvid::TimebaseRef time = clock->timebase();
  EXPECT_EQ(time->now(), 500.0);
  time->sleep(2.5);
  EXPECT_EQ(clock->now(), 502.5);
  // A sleep through the time base is logged by the clock like a direct one.
  EXPECT_EQ(clock->sleeps(), std::vector<double>{2.5});
}

TEST(Clock, ATimeBaseKeepsItsClockAlive) {
  daderuvid::TimebaseRef time;
  {
    const auto clock = std::make_shared<VirtualClock>(7.0);
    time = clock->timebase();
  }
  // The block's own reference to the clock is gone, so the time base must share ownership; it
  // still moves the clock on from 7.0 to 8.0.
  time->sleep(1.0);
  EXPECT_EQ(time->now(), 8.0);
}

TEST(Clock, AClockNotHeldByAClockRefHasNoTimeBase) {
  const VirtualClock loose;
  // A clock on the stack has no shared owner for the time base to hold on to, so it is refused
  // rather than left to dangle.
  EXPECT_THROW(loose.timebase(), RuntimeError);
}

TEST(RealClock, ReadsTheSystemsClocksAndWakesOnTheSignal) {
  const ClockRef clock = real_clock();
  const double a = clock->now();
  EXPECT_LE(a, clock->now());
  // std::time counts whole seconds and the two clocks are read one after the other, hence the wide
  // tolerance.
  EXPECT_NEAR(clock->wall(), static_cast<double>(std::time(nullptr)), 5.0);
  daderuvid::Signal set;
  set.set();
  EXPECT_TRUE(clock->wait(set, 3600.0)) << "a set signal ends the wait at once";
  daderuvid::Signal unset;
  EXPECT_FALSE(clock->wait(unset, 0.0));
  std::thread setter([&] { unset.set(); });
  // An infinite limit leaves the signal as the only way out. The result is true whether the setter
  // runs before or during the wait.
  EXPECT_TRUE(clock->wait(unset, std::numeric_limits<double>::infinity()));
  setter.join();
}

TEST(VirtualClock, SleepAndAdvanceMoveOnAndCallTheHookWithTheNewTime) {
  const auto clock = std::make_shared<VirtualClock>(10.0, 1000.0);
  std::vector<double> seen;
  clock->on_advance([&](double now) { seen.push_back(now); });
  clock->sleep(1.5);
  clock->advance(0.5);
  clock->sleep(-3.0);
  clock->sleep(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(clock->now(), 12.0);
  EXPECT_EQ(clock->wall(), 1002.0);
  // The hook gets 10.0 + 1.5, then 0.5 more. The negative and the NaN sleep leave the time at 12.0
  // but still call the hook and count as pauses.
  EXPECT_EQ(seen, (std::vector<double>{11.5, 12.0, 12.0, 12.0}));
  EXPECT_EQ(clock->sleeps().size(), 3U) << "advance is not a pause";
}

TEST(VirtualClock, AWaitMovesOnInStepsUntilTheHookSetsTheSignal) {
  const auto clock = std::make_shared<VirtualClock>(0.0);
  clock->set_wait_step(0.25);
  daderuvid::Signal ready;
  clock->on_advance([&](double now) {
    if (now >= 1.0) ready.set();
  });
  EXPECT_TRUE(clock->wait(ready, 5.0));
  // Four steps of 0.25 reach exactly 1.0, where the hook sets the signal. These values are exact
  // in binary, so plain equality holds.
  EXPECT_EQ(clock->now(), 1.0);
  daderuvid::Signal never;
  EXPECT_FALSE(clock->wait(never, 0.6));
  // Two steps of 0.25 and a last one cut to 0.1: the wait ends at its limit, not at 1.75.
  EXPECT_DOUBLE_EQ(clock->now(), 1.6);
  // The log holds the limits asked for, not the steps taken.
  EXPECT_EQ(clock->waits(), (std::vector<double>{5.0, 0.6}));
  EXPECT_THROW(clock->set_wait_step(0.0), ValueError);
}

TEST(VirtualClock, AWaitWithoutLimitWaitsForTheSignalItself) {
  const auto clock = std::make_shared<VirtualClock>(0.0);
  daderuvid::Signal done;
  std::thread setter([&] { done.set(); });
  EXPECT_TRUE(clock->wait(done, std::numeric_limits<double>::infinity()));
  setter.join();
  // The wait was for the real signal from the other thread, so no virtual time passed.
  EXPECT_EQ(clock->now(), 0.0);
}

TEST(WarpClock, RunsFasterThanRealTimeByItsFactor) {
  const auto clock = std::make_shared<WarpClock>(1e4, 100.0);
  const double start = clock->now();
  EXPECT_GE(start, 100.0);
  daderuvid::Signal never;
  // 0.5 s of the clock's time is 50 microseconds of real time.
  EXPECT_FALSE(clock->wait(never, 0.5));
  // Only a lower bound: the system may wake the thread late, and the factor turns each real
  // millisecond into 10 s of clock time.
  EXPECT_GE(clock->now() - start, 0.5);
  const double before = clock->now();
  clock->sleep(0.5);
  EXPECT_GE(clock->now() - before, 0.5);
  daderuvid::Signal set;
  set.set();
  // 1e9 s at this factor is still 1e5 s of real time, over a day, so only the signal can end this
  // wait.
  EXPECT_TRUE(clock->wait(set, 1e9));
}

TEST(WarpClock, RefusesAFactorThatIsNotAPositiveNumber) {
  for (const double bad :
       {0.0, -2.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    // The braces matter: WarpClock(bad) as a statement would declare a new variable named bad
    // instead of passing the factor.
    EXPECT_THROW(WarpClock{bad}, ValueError) << bad;
  }
}


// The camera engines read and pause through the application's clock itself.
TEST(CaptureClock, ReadsAndPausesThroughTheApplicationsClock) {
  auto clock = std::make_shared<VirtualClock>(50.0, 1.7e9);
  // The engines' clock holds no time of its own: a sleep through it moves the application's clock
  // from 50.0 to 52.5, and both then read the same.
  const capture::ClockRef engines = capture_clock(clock);
  engines->sleep(2.5);
  EXPECT_DOUBLE_EQ(clock->now(), 52.5);
  EXPECT_DOUBLE_EQ(engines->now(), 52.5);
  EXPECT_DOUBLE_EQ(engines->wall(), clock->wall());
  EXPECT_THROW(capture_clock(nullptr), RuntimeError);
}

}  // namespace
}  // namespace pivotta

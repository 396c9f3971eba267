// The simulated axis's physics, ticked by hand: planned moves on their
// trapezoid, speed commands with their latency, lapse, wake-up hold, braking
// and travel limits.

#include "app/sim/sim_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace pivotta {
namespace {

// The step length is built into the expected figures below: at 108 degrees per second squared, one
// tick changes a head's speed by 108 * 0.01 = 1.08. It must also match the k / 100 times that
// Ticker hands out.
constexpr double TICK = 0.01;

// A command of 1.0 asks for 18 degrees per second. The overshoot of 1.0 is the only difference
// from tilt_spec, and it makes the axis brake more gently to a stop: 0.648 per tick instead of
// 1.08.
SimAxisSpec pan_spec() {
  return {.pos = 0.0, .rate_per_speed = 18.0, .overshoot = 1.0};
}
SimAxisSpec tilt_spec() {
  return {.pos = 0.0, .rate_per_speed = 18.0};
}
// Full speed is 2.2 cm/s. This is the only spec here with travel limits and a wake-up hold, so the
// limit and hold tests all start from it at 12.0 cm.
SimAxisSpec slider_spec() {
  return {.pos = 12.0, .rate_per_speed = 2.2, .lo = 0.12, .hi = 19.88, .wake = 0.9};
}

// Ticks at k / 100 seconds for k in [from, to], each 0.01 after the last.
class Ticker {
 public:
  // Only a reference is kept, so the axis has to outlive its Ticker.
  explicit Ticker(SimAxis& axis) : axis_(axis) {}
  // Ticks up to and including time k / 100; answers the last tick's time.
  double to(int k) {
    // k_ carries over between calls, so to(100) followed by to(101) makes exactly one step, and a
    // k already passed makes none. Each time is divided afresh from a whole number instead of
    // summed, which is why tests can compare tick times such as 4.63 and 1.25 for equality.
    for (; k_ <= k; ++k_) axis_.step(TICK, k_ / 100.0);
    return (k_ - 1) / 100.0;
  }
  // Moves the clock without stepping the axis, so the next call to to() begins at k with the
  // skipped ticks never run.
  void start_at(int k) { k_ = k; }

 private:
  SimAxis& axis_;
  int k_ = 0;
};

void set_plan(SimAxis& axis, const SimPlan& plan) {
  // The number handed to the callable is ignored, so the plan is installed just as given, even
  // when its x0 differs from where the axis stands.
  axis.replan([&](double) { return std::optional<SimPlan>(plan); });
}

// ---------------------------------------------------------------- durations and profiles

TEST(TrapezoidS, TriangleAndTrapezoid) {
  struct Case {
    double dist, v, acc, seconds;
  };
  // Up to a distance of v * v / acc the move is a triangle lasting 2 * sqrt(dist / acc): 10 at 40
  // gives 2 * 0.5 = 1.0 s. Beyond that it lasts dist / v + v / acc: 100 / 25 + 25 / 40 = 4.625 s.
  // The sign of the distance does not matter.
  const Case cases[] = {
      {10.0, 2.0, 1.0, 7.0},
      {1.0, 2.0, 1.0, 2.0},
      {100.0, 25.0, 40.0, 4.625},
      {-10.0, 25.0, 40.0, 1.0},
      {-100.0, 25.0, 40.0, 4.625},
      {0.0, 25.0, 40.0, 0.0},
      // exactly reaching the top speed counts as a triangle: the same figure either way
      {4.0, 2.0, 1.0, 4.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(trapezoid_s(c.dist, c.v, c.acc), c.seconds, 1e-12) << c.dist << " " << c.v << " " << c.acc;
  }
  // A move that could never finish has an infinite duration, not an error or a negative time.
  EXPECT_TRUE(std::isinf(trapezoid_s(1.0, 0.0, 1.0)));
  EXPECT_TRUE(std::isinf(trapezoid_s(1.0, 1.0, -1.0)));
}

TEST(PlanPos, TheWorkedTrapezoid) {
  const SimPlan plan{.t0 = 0.0, .x0 = 5.0, .dist = 100.0, .v = 25.0, .acc = 40.0};
  struct Case {
    double t, pos, vel;
  };
  // The ramp takes 25 / 40 = 0.625 s and covers 7.8125, so cruising starts at 12.8125 and lasts
  // until 4.0 s. At 2.0 s that gives 12.8125 + 1.375 * 25 = 47.1875. At 4.3125 s, 0.3125 s before
  // the end, 20 * 0.3125 * 0.3125 = 1.953125 is still missing from 105.
  const Case cases[] = {
      {-1.0, 5.0, 0.0},       {0.0, 5.0, 0.0},      {0.3125, 6.953125, 12.5},
      {0.625, 12.8125, 25.0}, {2.0, 47.1875, 25.0}, {4.3125, 103.046875, 12.5},
  };
  for (const Case& c : cases) {
    const auto at = plan_pos(plan, c.t);
    ASSERT_TRUE(at) << c.t;
    EXPECT_NEAR(at->first, c.pos, 1e-9) << c.t;
    EXPECT_NEAR(at->second, c.vel, 1e-9) << c.t;
  }
  // The end is exclusive: at 4.625 s there is no position any more, so whoever follows the plan
  // has to set the goal itself.
  EXPECT_FALSE(plan_pos(plan, 4.625));
  EXPECT_TRUE(plan_pos(plan, 4.624));
}

TEST(PlanPos, AShortMoveIsATriangleThatNeverReachesItsTopSpeed) {
  // Reaching 25 would need 25 * 25 / 40 = 15.625 of distance, and only 10 is there. Half the move
  // takes sqrt(10 / 40) = 0.5 s and peaks at 40 * 0.5 = 20, with the sign of the distance.
  const SimPlan plan{.t0 = 2.0, .x0 = 0.0, .dist = -10.0, .v = 25.0, .acc = 40.0};
  const auto half = plan_pos(plan, 2.5);
  ASSERT_TRUE(half);
  EXPECT_NEAR(half->first, -5.0, 1e-9);
  EXPECT_NEAR(half->second, -20.0, 1e-9);
  EXPECT_TRUE(plan_pos(plan, 2.999));
  EXPECT_FALSE(plan_pos(plan, 3.0));
}

TEST(PlanPos, APlanWithoutDistanceOrWithoutSpeedIsOverAtOnce) {
  // Asked ten seconds before its start, a plan without distance is already over; it does not wait
  // at x0 as a real move would.
  EXPECT_FALSE(plan_pos({.t0 = 10.0, .x0 = 1.0, .dist = 0.0, .v = 1.0, .acc = 1.0}, 0.0));
  EXPECT_FALSE(plan_pos({.t0 = 0.0, .x0 = 1.0, .dist = 2.0, .v = 0.0, .acc = 1.0}, 0.5));
  // Comparisons with NaN are false, so a plain test for acc <= 0 would let this plan through.
  EXPECT_FALSE(plan_pos({.t0 = 0.0, .x0 = 1.0, .dist = 2.0, .v = 1.0, .acc = std::nan("")}, 0.5));
}

// ---------------------------------------------------------------- planned moves on the axis

TEST(SimAxisPlan, TheAxisFollowsItsPlanAndEndsExactlyOnTheGoalAtRest) {
  SimAxis axis(pan_spec());
  set_plan(axis, {.t0 = 0.0, .x0 = 5.0, .dist = 100.0, .v = 25.0, .acc = 40.0});
  Ticker ticks(axis);
  ticks.to(462);  // 4.62 s: still on the way
  EXPECT_TRUE(axis.has_plan());
  EXPECT_LT(axis.pos(), 105.0);
  ticks.to(463);  // the first tick at or after 4.625 s
  EXPECT_FALSE(axis.has_plan());
  // Exact equality holds because the axis is set to x0 + dist at the end, not left at the last
  // evaluated point.
  EXPECT_EQ(axis.pos(), 105.0);
  EXPECT_EQ(axis.vel(), 0.0);
  // Idling counts from the tick that noticed the end, 4.63, not from the computed end at 4.625.
  EXPECT_EQ(axis.state().idle_since, 4.63);
  EXPECT_FALSE(axis.moving());
}

TEST(SimAxisPlan, BeforeItsStartTheAxisStandsAtTheStartAtRestButIsNotIdle) {
  SimAxis axis(pan_spec());
  // The axis is first brought up to speed, so that both the jump back and the loss of speed show
  // once the plan is set.
  axis.command(1.0, 0.0, 0.0);
  Ticker ticks(axis);
  ticks.to(50);
  ASSERT_GT(axis.vel(), 10.0);
  const double x0 = axis.pos();
  set_plan(axis, {.t0 = 1.0, .x0 = x0 - 3.0, .dist = 10.0, .v = 25.0, .acc = 40.0});
  ticks.to(60);
  EXPECT_EQ(axis.pos(), x0 - 3.0);  // put back to the plan's start
  EXPECT_EQ(axis.vel(), 0.0);
  // A waiting plan keeps the axis from counting as idle even at zero speed, and moving() therefore
  // answers true before anything has moved.
  EXPECT_FALSE(axis.state().idle_since);
  EXPECT_TRUE(axis.moving());
}

TEST(SimAxisPlan, APlanIsEvaluatedAtTheTickTimeNotByCountingTicks) {
  SimAxis axis(pan_spec());
  set_plan(axis, {.t0 = 0.0, .x0 = 5.0, .dist = 100.0, .v = 25.0, .acc = 40.0});
  // A single step of two seconds lands on the same point as the worked trapezoid, and the next
  // one, far past 4.625 s, still ends on the goal and not beyond it.
  axis.step(2.0, 2.0);
  EXPECT_NEAR(axis.pos(), 47.1875, 1e-9);
  axis.step(5.0, 7.0);
  EXPECT_EQ(axis.pos(), 105.0);
  EXPECT_FALSE(axis.has_plan());
}

TEST(SimAxisPlan, ACommandThatHasNotLapsedIsFollowedAgainOnceThePlanEnds) {
  SimAxis axis(tilt_spec());
  axis.command(0.5, 0.0, 0.0);
  Ticker ticks(axis);
  ticks.to(1);
  // The command took effect on the tick at 0.0, before this plan was set, so it does not end the
  // plan. It stays valid until 1.5 s and is picked up once the plan is over.
  set_plan(axis, {.t0 = 0.01, .x0 = 0.0, .dist = 1.0, .v = 25.0, .acc = 40.0});
  ticks.to(33);  // the plan of 0.316 s ends on the tick at 0.33
  EXPECT_EQ(axis.pos(), 1.0);
  EXPECT_EQ(axis.vel(), 0.0);
  ticks.to(34);
  EXPECT_GT(axis.vel(), 0.0);  // speed control again, under the command of 0.0 s
}

TEST(SimAxisPlan, APlanIsNotHeldByTravelLimitsAndTheTickAfterItsEndPutsItOnTheLimit) {
  SimAxis axis(slider_spec());
  set_plan(axis, {.t0 = 0.0, .x0 = 12.0, .dist = 10.0, .v = 2.5, .acc = 5.0});
  // The whole move takes 10 / 2.5 + 2.5 / 5 = 4.5 s. With 0.3 s to go the axis is 0.5 * 5 * 0.09 =
  // 0.225 short of 22.0, already beyond the limit of 19.88.
  axis.step(4.2, 4.2);
  ASSERT_TRUE(axis.has_plan());
  EXPECT_NEAR(axis.pos(), 21.775, 1e-9);
  const double end = trapezoid_s(10.0, 2.5, 5.0);
  axis.step(end - 4.2, end);
  EXPECT_FALSE(axis.has_plan());
  EXPECT_EQ(axis.pos(), 22.0);
  // Limits belong to speed control, which takes over again on this tick and pulls the axis back
  // from 22.0.
  axis.step(TICK, end + TICK);
  EXPECT_EQ(axis.pos(), 19.88);
  EXPECT_EQ(axis.vel(), 0.0);
}

TEST(SimAxisPlan, AFreezeCutsARunningPlanWhereItStandsAndLeavesAnUnstartedOneAtItsStart) {
  SimAxis running(pan_spec());
  set_plan(running, {.t0 = 0.0, .x0 = 5.0, .dist = 100.0, .v = 25.0, .acc = 40.0});
  // No tick has run yet, so the freeze itself must evaluate the plan at the given time. It keeps
  // the speed of 25 as well as the position, which leaves the axis still to be braked by later
  // ticks.
  running.freeze_plan(0.625);
  EXPECT_FALSE(running.has_plan());
  EXPECT_NEAR(running.pos(), 12.8125, 1e-9);
  EXPECT_NEAR(running.vel(), 25.0, 1e-9);

  SimAxis waiting(pan_spec());
  set_plan(waiting, {.t0 = 1.0, .x0 = 7.0, .dist = 100.0, .v = 25.0, .acc = 40.0});
  // The axis goes to the plan's x0 of 7.0, not back to the 0.0 it was built with.
  waiting.freeze_plan(0.5);
  EXPECT_EQ(waiting.pos(), 7.0);
  EXPECT_EQ(waiting.vel(), 0.0);
}

// ---------------------------------------------------------------- speed commands

TEST(SimAxisCommand, ACommandTakesEffectAtTheFirstTickAtOrAfterItsDueTime) {
  SimAxis axis(tilt_spec());
  Ticker ticks(axis);
  ticks.to(100);
  // Without a third argument the latency is 0.25 s; most tests here pass 0.0 to leave it out.
  axis.command(0.5, 1.0);  // due at 1.25
  ticks.to(124);
  EXPECT_EQ(axis.vel(), 0.0);
  EXPECT_EQ(axis.state().queued, 1U);
  ticks.to(125);
  EXPECT_NEAR(axis.vel(), 1.08, 1e-12);  // one tick of 108 degrees per second squared
  EXPECT_EQ(axis.state().cmd_at, 1.25);
}

TEST(SimAxisCommand, AStopQueuedJustAfterASpeedTakesEffectWithItSoTheSpeedIsNeverFollowed) {
  SimAxis axis(tilt_spec());
  Ticker ticks(axis);
  ticks.to(100);
  axis.command(0.8, 1.0);         // due at 1.25
  axis.command(0.0, 1.05, 0.15);  // due at 1.20, behind the first
  // Commands leave the queue in the order they were given, so the stop due at 1.20 waits behind
  // the speed until 1.25. Both are then taken on one tick and the last one counts. Every tick is
  // checked because following the speed for just one would show as 1.08.
  for (int k = 101; k <= 160; ++k) {
    ticks.to(k);
    EXPECT_EQ(axis.vel(), 0.0) << k;
  }
  EXPECT_EQ(axis.state().cmd, 0.0);
  EXPECT_EQ(axis.state().queued, 0U);
}

TEST(SimAxisCommand, ACommandLapsesAfterOneAndAHalfSecondsWhileItsValueStays) {
  SimAxis axis(tilt_spec());
  axis.command(1.0, 0.0, 0.0);
  Ticker ticks(axis);
  ticks.to(150);  // 1.5 s after it took effect at 0.0: still wanted
  EXPECT_NEAR(axis.vel(), 18.0, 1e-9);
  ticks.to(151);
  EXPECT_LT(axis.vel(), 18.0);
  ticks.to(300);
  EXPECT_EQ(axis.vel(), 0.0);
  // cmd keeps the last value after the lapse, so it does not tell whether the axis is still being
  // driven.
  EXPECT_EQ(axis.state().cmd, 1.0);
  EXPECT_TRUE(axis.state().idle_since);
}

struct RunOnCase {
  const char* name;
  SimAxisSpec spec;
  double run_on;      // after a stop from 18 degrees per second
  double brake_step;  // velocity lost per tick
};

class RunOn : public ::testing::TestWithParam<RunOnCase> {};

TEST_P(RunOn, AStopFromFullSpeedRunsOnByTheBrakingAcceleration) {
  const RunOnCase& c = GetParam();
  SimAxis axis(c.spec);
  axis.command(1.0, 0.0, 0.0);
  Ticker ticks(axis);
  ticks.to(100);
  ASSERT_NEAR(axis.vel(), 18.0, 1e-9);
  // The tick at 1.00 has already run, so the stop is taken on the one at 1.01, and at_stop is the
  // position just before braking begins.
  axis.command(0.0, 1.0, 0.0);
  const double at_stop = axis.pos();
  ticks.to(101);
  EXPECT_NEAR(axis.vel(), 18.0 - c.brake_step, 1e-9);
  ticks.to(200);
  EXPECT_EQ(axis.vel(), 0.0);
  // Each tick lowers the speed first and then moves by the new speed. For the tilt head that sums
  // 18 - 1.08 * n over 16 ticks, 141.12 * 0.01 = 1.41; for the pan head 18 - 0.648 * n over 27
  // ticks gives 2.41.
  EXPECT_NEAR(axis.pos() - at_stop, c.run_on, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Heads, RunOn,
                         ::testing::Values(RunOnCase{"PanWithOvershoot", pan_spec(), 2.41, 0.648},
                                           RunOnCase{"Tilt", tilt_spec(), 1.41, 1.08}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimAxisCommand, SlowingToASmallerSpeedOrReversingUsesTheFullAcceleration) {
  // The pan head is used because its overshoot softens only a stop to zero. Towards 9 or -18
  // degrees per second it must lose 1.08 per tick, not 0.648.
  for (const double next : {0.5, -1.0}) {
    SimAxis axis(pan_spec());
    axis.command(1.0, 0.0, 0.0);
    Ticker ticks(axis);
    ticks.to(100);
    axis.command(next, 1.0, 0.0);
    ticks.to(101);
    EXPECT_NEAR(axis.vel(), 18.0 - 1.08, 1e-9) << next;
  }
}

TEST(SimAxisCommand, AnIdleSliderWaitsBeforeItStartsAndASingleCommandDrivesOnlyTheRestOfItsLapse) {
  SimAxis axis(slider_spec());
  Ticker ticks(axis);
  ticks.start_at(400);
  ticks.to(499);  // at rest since 0.0: idle for more than 3 s
  axis.command(0.5, 5.0, 0.0);
  ticks.to(589);  // the hold lasts 0.9 s from 5.0
  EXPECT_EQ(axis.vel(), 0.0);
  EXPECT_EQ(axis.pos(), 12.0);
  ticks.to(595);
  EXPECT_GT(axis.vel(), 0.0);
  ticks.to(645);
  EXPECT_NEAR(axis.vel(), 1.1, 1e-9);  // 0.5 of 2.2 cm/s
  ticks.to(700);                       // lapsed at 6.5: 0.6 s of driving
  EXPECT_EQ(axis.vel(), 0.0);
  // The lapse counts from 5.0, when the command took effect, not from the end of the hold at 5.9.
  // That leaves 6.5 - 5.9 = 0.6 s at 1.1 cm/s; the tolerance covers the ramps.
  EXPECT_NEAR(axis.pos(), 12.0 + 1.1 * 0.6, 0.02);
}

TEST(SimAxisCommand, AFurtherCommandDuringTheHoldDoesNotExtendIt) {
  SimAxis axis(slider_spec());
  Ticker ticks(axis);
  ticks.start_at(400);
  ticks.to(499);
  axis.command(0.5, 5.0, 0.0);
  // Were the hold to start again here it would last until 6.4, and the axis would still be
  // standing at 5.95.
  axis.command(0.5, 5.5, 0.0);
  ticks.to(589);
  EXPECT_EQ(axis.vel(), 0.0);
  ticks.to(595);
  EXPECT_GT(axis.vel(), 0.0);
}

TEST(SimAxisCommand, ANewSlidersFirstCommandWaitsOnceTheClockReadsMoreThanThreeSeconds) {
  // No tick runs before the command, so a new axis has been idle since 0.0 and the clock alone
  // decides: 2.5 s is too short for a hold, 3.5 s is long enough.
  for (const auto& [at, held] : {std::pair{2.5, false}, std::pair{3.5, true}}) {
    SimAxis axis(slider_spec());
    axis.command(0.5, at, 0.0);
    axis.step(TICK, at);
    axis.step(TICK, at + TICK);
    EXPECT_EQ(axis.vel() == 0.0, held) << at;
  }
}

TEST(SimAxisCommand, UnderSpeedControlTheSliderNeverPassesItsLimits) {
  for (const double speed : {-1.0, 1.0}) {
    SimAxis axis(slider_spec());
    Ticker ticks(axis);
    int at_limit = 0;
    // From 12.0 the upper limit is 7.88 cm away, about 3.6 s at 2.2 cm/s, and the lower one 11.88
    // cm, about 5.4 s. Eight seconds leave well over 100 ticks at either limit.
    for (int k = 0; k <= 800; ++k) {
      if (k % 100 == 0) axis.command(speed, k / 100.0, 0.0);  // renewed before it lapses
      ticks.to(k);
      EXPECT_GE(axis.pos(), 0.12);
      EXPECT_LE(axis.pos(), 19.88);
      if (axis.pos() == 0.12 || axis.pos() == 19.88) {
        ++at_limit;
        EXPECT_EQ(axis.vel(), 0.0) << k;
      }
    }
    EXPECT_GT(at_limit, 100) << speed;  // driven into the limit for the last seconds
  }
}

TEST(SimAxisCommand, ALongGapBetweenTicksIsOneTick) {
  struct Case {
    SimAxisSpec spec;
    double speed, dt, vel;
  };
  const Case cases[] = {
      {tilt_spec(), 1.0, 1.0, 18.0},  // the step of 108 is capped by the wanted speed
      {tilt_spec(), 1.0, 0.1, 10.8},  // 6 * 18 * 0.1
      {slider_spec(), -1.0, 0.5, -2.2},
  };
  for (const Case& c : cases) {
    SimAxis axis(c.spec);
    const double start = axis.pos();
    axis.command(c.speed, 1.0, 0.0);
    axis.step(c.dt, 1.0);
    EXPECT_NEAR(axis.vel(), c.vel, 1e-9);
    // The new speed applies to the whole gap, with no smaller steps in between: 10.8 * 0.1 = 1.08
    // degrees in the second case.
    EXPECT_NEAR(axis.pos(), start + c.vel * c.dt, 1e-9);
  }
}

TEST(SimAxisCommand, ASpeedCommandEndsAPlanAndGoesOnFromThePlansPositionAndSpeed) {
  SimAxis axis(pan_spec());
  set_plan(axis, {.t0 = 0.0, .x0 = 5.0, .dist = 100.0, .v = 25.0, .acc = 40.0});
  Ticker ticks(axis);
  // At 1.0 s the plan is cruising at 25, faster than the 18 any command can ask for, so the
  // takeover has to slow the axis down.
  ticks.to(100);
  const double pos = axis.pos();
  axis.command(1.0, 1.0, 0.0);
  ticks.to(101);
  EXPECT_FALSE(axis.has_plan());
  EXPECT_NEAR(axis.vel(), 25.0 - 1.08, 1e-9);  // from the plan's 25 down towards 18
  EXPECT_NEAR(axis.pos(), pos + (25.0 - 1.08) * TICK, 1e-9);
}

TEST(SimAxisPlace, PuttingAnAxisSomewhereLeavesItAtRestWithNothingQueued) {
  SimAxis axis(tilt_spec());
  // With the default latency this command is due at 0.25 and still queued when place() is called,
  // so there is something to clear.
  axis.command(1.0, 0.0);
  set_plan(axis, {.t0 = 0.0, .x0 = 0.0, .dist = 5.0, .v = 1.0, .acc = 1.0});
  axis.place(190.0, 3.0);
  const SimAxisState s = axis.state();
  EXPECT_EQ(s.pos, 190.0);
  EXPECT_EQ(s.queued, 0U);
  EXPECT_FALSE(s.plan);
  EXPECT_EQ(s.idle_since, 3.0);
}

}  // namespace
}  // namespace pivotta

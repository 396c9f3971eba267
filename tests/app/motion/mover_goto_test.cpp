// go_to and nudge on a simulated axis, on a virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/core/abort.h"
#include "app/core/helpers.h"
#include "tests/app/motion/mover_fixture.h"

namespace pivotta {
namespace {

using testing::SimAxis;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double CREEP = 0.02;
// The untuned pan axis's landing tolerance at creep 0.02: half its carry-on
// (0.272) plus the tolerance 0.08.
constexpr double TOL = 0.216;

std::set<std::string> phases(const Mover& mover) {
  std::set<std::string> out;
  for (const TraceRow& row : *mover.trace) out.insert(row.phase);
  return out;
}

// The stop rows of one phase.
std::vector<TraceRow> stops_in(const Mover& mover, const std::string& phase) {
  std::vector<TraceRow> out;
  for (const TraceRow& row : *mover.trace) {
    if (row.kind == "stop" && row.phase == phase) out.push_back(row);
  }
  return out;
}

TEST_F(MoverTest, AFastMoveDrivesOneTierAndLandsWithinATickOfTravel) {
  Mover mover = make();
  mover.trace.emplace();
  dev.simulate("pan", SimAxis{.start = 0.0});
  const GotoResult out = mover.go_to(30.0);
  EXPECT_EQ(out.reason, "target");
  ASSERT_TRUE(out.final);
  // The tolerance of a fast move's own tier: half its carry-on plus the
  // tolerance, which the loop's tick and a reading's age stay within.
  EXPECT_NEAR(*out.final, 30.0, 0.5 * mover.model->coast(FAST_SPEED, 1.0) + sdk_axis("pan").eps);
  EXPECT_EQ(out.error, r3(*out.final - 30.0));
  EXPECT_EQ(out.first, out.final);
  EXPECT_EQ(out.first_speed, FAST_SPEED);
  EXPECT_FALSE(out.retried);
  EXPECT_FALSE(out.nudged);
  for (const auto& call : dev.calls("joystick")) EXPECT_EQ(call.args[0].at("pan"), FAST_SPEED);
  EXPECT_EQ(stops_in(mover, "approach").size(), 1u);
  EXPECT_EQ(phases(mover), (std::set<std::string>{"approach"}));
  EXPECT_TRUE(link.carries().empty());  // a fast move learns nothing
  EXPECT_EQ(out.to_json().size(), 9u);
}

struct Approach {
  double start;
  double approach;
  bool backs_off;
  double side;
};

TEST_F(MoverTest, APreciseMoveEndsItsLastApproachFromTheApproachSide) {
  for (const Approach& c : std::vector<Approach>{
           {40.0, 1.0, true, 1.0},
           {20.0, 1.0, false, 1.0},
           {20.0, -1.0, true, -1.0},
           {40.0, -1.0, false, -1.0},
           {40.0, 0.0, false, -1.0},  // the way of travel
           {20.0, 0.0, false, 1.0},
       }) {
    testing::ScriptedUnitDevice unit(clock);
    testing::FakeMoverLink fresh;
    Mover mover(fresh, unit, "pan", "PAN", std::make_shared<Model>("pan"), clock);
    mover.trace.emplace();
    unit.simulate("pan", SimAxis{.start = c.start, .backlash = 0.6});
    const GotoResult out = mover.go_to(30.0, {.creep = CREEP, .approach = c.approach});
    const std::string name = std::to_string(c.start) + " approach " + std::to_string(c.approach);
    ASSERT_TRUE(out.final) << name;
    EXPECT_NEAR(*out.final, 30.0, TOL) << name;
    EXPECT_EQ(!stops_in(mover, "back-off").empty(), c.backs_off) << name;
    const std::vector<TraceRow> approach = stops_in(mover, "approach");
    ASSERT_FALSE(approach.empty()) << name;
    for (const TraceRow& stop : approach) EXPECT_EQ(stop.speed[0], c.side > 0 ? '+' : '-') << name;
    EXPECT_EQ(approach.back().speed, c.side > 0 ? "+0.020" : "-0.020") << name;  // creep last
    EXPECT_EQ(out.first_speed, CREEP) << name;
    EXPECT_NEAR(unit.position("pan"), *out.final, 0.001) << name;
  }
}

TEST_F(MoverTest, AnOvershootIsReapproachedAimingShort) {
  Mover mover = make();
  mover.trace.emplace();
  dev.simulate("pan", SimAxis{.start = 29.5, .overshoot = 0.35});
  const GotoResult out = mover.go_to(30.0, {.creep = CREEP});
  EXPECT_TRUE(out.retried);
  ASSERT_TRUE(out.first && out.final);
  EXPECT_GT(*out.first - 30.0, TOL);
  EXPECT_NEAR(*out.final, 30.0, TOL);
  EXPECT_TRUE(phases(mover).count("re-approach 1"));
  // The creep stop of the re-approach goes out short of the first one's.
  EXPECT_LT(std::stod(stops_in(mover, "re-approach 1").back().pos), std::stod(stops_in(mover, "approach").back().pos));

  // Without re-approaches the overshoot is accepted and reported.
  testing::ScriptedUnitDevice unit(clock);
  testing::FakeMoverLink fresh;
  Mover turntable(fresh, unit, "pan", "PAN", std::make_shared<Model>("pan"), clock);
  unit.simulate("pan", SimAxis{.start = 29.5, .overshoot = 0.35});
  const GotoResult kept = turntable.go_to(30.0, {.creep = CREEP, .reapproach = false});
  EXPECT_FALSE(kept.retried);
  ASSERT_TRUE(kept.error);
  EXPECT_GT(*kept.error, TOL);
}

// Judged against a position 10 degrees below the target, every landing looks
// 10 past it: the aim moves short by at most 3 backlashes (4.5 degrees), four
// times at the most. The error is still taken against the target.
TEST_F(MoverTest, ReapproachesAreAtMostFourAndTheirAllowanceAtMostThreeBacklashes) {
  Mover mover = make();
  mover.trace.emplace();
  dev.simulate("pan", SimAxis{.start = 20.0});
  const GotoResult out = mover.go_to(30.0, {.creep = CREEP, .judge = 20.0});
  EXPECT_TRUE(out.retried);
  const std::set<std::string> seen = phases(mover);
  for (const char* phase : {"re-approach 1", "re-approach 2", "re-approach 3", "re-approach 4"}) {
    EXPECT_TRUE(seen.count(phase)) << phase;
  }
  EXPECT_FALSE(seen.count("re-approach 5"));
  EXPECT_FALSE(out.nudged);
  ASSERT_TRUE(out.final);
  EXPECT_NEAR(*out.final, 30.0 - 3.0 * sdk_axis("pan").backlash, TOL);
  EXPECT_NEAR(*out.error, *out.final - 30.0, 0.0011);
}

TEST_F(MoverTest, AShortLandingIsFinishedWithNudges) {
  struct Case {
    double short_tol;
    std::size_t nudges;
  };
  for (const Case& c : std::vector<Case>{{0.0, 1}, {0.001, 3}}) {
    testing::ScriptedUnitDevice unit(clock);
    testing::FakeMoverLink fresh;
    Mover mover(fresh, unit, "pan", "PAN", std::make_shared<Model>("pan"), clock);
    mover.trace.emplace();
    // No run-on at all: every stop lands a whole carry-on short.
    unit.simulate("pan", SimAxis{.start = 20.0, .run_on = 0.0});
    const GotoResult out = mover.go_to(30.0, {.creep = CREEP, .short_tol = c.short_tol});
    EXPECT_TRUE(out.nudged) << c.short_tol;
    EXPECT_FALSE(out.retried) << c.short_tol;
    EXPECT_EQ(stops_in(mover, "nudge").size(), c.nudges) << c.short_tol;
    ASSERT_TRUE(out.first && out.final);
    EXPECT_LT(*out.first, 30.0 - TOL);
    EXPECT_GT(*out.final, *out.first);
    EXPECT_EQ(out.reason, "target");  // the approach's, not the nudge's
  }
}

TEST_F(MoverTest, ATargetOutsideTheSafeTravelMovesNothing) {
  Mover mover = make("pan", Limits{0.0, 100.0});
  dev.simulate("pan", SimAxis{.start = 50.0});
  const GotoResult out = mover.go_to(120.0, {.creep = CREEP});
  EXPECT_EQ(out.to_json().dump(),
            R"({"target":120.0,"final":50.0,"error":null,"reason":"outside the safe travel","seconds":0.0,)"
            R"("retried":false})");
  EXPECT_EQ(dev.count("joystick"), 0u);
  EXPECT_EQ(dev.count("stop"), 0u);
  EXPECT_EQ(dev.count("read_position"), 0u);

  // The ends themselves are inside.
  const GotoResult edge = mover.go_to(100.0);
  EXPECT_FALSE(edge.refused);
  EXPECT_NE(edge.reason, "outside the safe travel");
}

TEST_F(MoverTest, AMoveWithoutAnyReadingEndsNamingTheAxis) {
  Mover mover = make();
  for (const GotoOptions& options : {GotoOptions{}, GotoOptions{.creep = CREEP}}) {
    const double before = clock->now();
    try {
      mover.go_to(30.0, options);
      ADD_FAILURE() << "no Abort";
    } catch (const Abort& abort) {
      EXPECT_STREQ(abort.what(), "PAN: no position reading");
    }
    EXPECT_GE(clock->now() - before, 1.5);  // the fresh reading was waited for
  }
  EXPECT_EQ(dev.count("joystick"), 0u);
}

// ---------------------------------------------------------------- learning from the stop

TEST_F(MoverTest, TheCarryAfterAPreciseStopIsTaughtToTheLink) {
  Mover mover = make();
  mover.trace.emplace();
  dev.simulate("pan", SimAxis{.start = 29.5});
  const GotoResult out = mover.go_to(30.0, {.creep = CREEP});
  const std::vector<TraceRow> approach = stops_in(mover, "approach");
  ASSERT_EQ(approach.size(), 1u);  // only the creep tier had anything to do
  const std::vector<testing::CarryCall> carries = link.carries();
  ASSERT_EQ(carries.size(), 1u);
  EXPECT_EQ(carries[0].sdk, "pan");
  EXPECT_EQ(carries[0].side, 1.0);
  EXPECT_EQ(carries[0].speed, CREEP);
  ASSERT_TRUE(carries[0].carried);
  EXPECT_NEAR(*carries[0].carried, *out.final - std::stod(approach[0].pos), 0.0011);
  EXPECT_NEAR(*carries[0].carried, 0.8 * 17.0 * CREEP, 0.05);  // the simulated run-on
  EXPECT_TRUE(link.pushes().empty());
}

TEST_F(MoverTest, AFigureBeyondACarryOnIsAPushAndNotLearned) {
  struct Case {
    double overshoot;
    double moved;
  };
  // The bound at creep: max(1.0, 4 x 0.272); a fall back beyond -0.5.
  for (const Case& c : std::vector<Case>{{1.5, 0.272 + 1.5}, {-0.9, 0.272 - 0.9}}) {
    testing::ScriptedUnitDevice unit(clock);
    testing::FakeMoverLink fresh;
    Mover mover(fresh, unit, "pan", "PAN", std::make_shared<Model>("pan"), clock);
    unit.simulate("pan", SimAxis{.start = 29.5, .overshoot = c.overshoot});
    mover.go_to(30.0, {.creep = CREEP, .finish = false, .reapproach = false});
    EXPECT_TRUE(fresh.carries().empty()) << c.overshoot;
    const std::vector<testing::PushCall> pushes = fresh.pushes();
    ASSERT_EQ(pushes.size(), 1u) << c.overshoot;
    EXPECT_EQ(pushes[0].sdk, "pan");
    EXPECT_NEAR(pushes[0].moved, c.moved, 0.05) << c.overshoot;
  }
}

TEST_F(MoverTest, WhatTheLinkLearnsIsNotAllowedForTwice) {
  // A link that learns: every carry beyond the tuned one lengthens the run-on.
  link.on_learn_carry([](const testing::CarryCall& call, Model& model) {
    const double rate = model.rate(call.speed);
    const double extra = (*call.carried - model.coast(call.speed, call.side, {.tuned = true})) / rate;
    model.set_extra(call.side, {{call.speed, extra}});
  });
  Mover mover = make();
  mover.trace.emplace();
  dev.simulate("pan", SimAxis{.start = 29.5, .overshoot = 0.3});
  const GotoResult out = mover.go_to(30.0, {.creep = CREEP});
  EXPECT_GT(mover.model->extra_for(CREEP, 1.0), 0.5);
  // The 0.3 overshoot is now expected of the creep stop: the re-approach aims
  // short by 0.8 x (overshoot - growth), near nothing, and its own stop comes
  // earlier by the learned carry.
  EXPECT_TRUE(out.retried);
  ASSERT_TRUE(out.final);
  EXPECT_NEAR(*out.final, 30.0, TOL);
}

// ---------------------------------------------------------------- nudge

TEST_F(MoverTest, ANudgeTimesItsPulseFromTheGainAndTheRate) {
  struct Case {
    std::optional<double> gain;
    double speed;
    double seconds;
  };
  // 2 degrees: speed_for(2 / (k x 1.6)) capped at MID_SPEED (rate 1.02),
  // the pulse 2 / (k x rate), no run-on beyond the start delay.
  for (const Case& c : std::vector<Case>{{5.0, 0.029, 1.6},  // counts as 2.5
                                         {1.0, 0.06, 1.961},
                                         {0.1, 0.06, 4.902},  // counts as 0.4
                                         {std::nullopt, 0.06, 1.961},
                                         {0.0, 0.06, 1.961}}) {
    testing::ScriptedUnitDevice unit(clock);
    testing::FakeMoverLink fresh;
    Mover mover(fresh, unit, "pan", "PAN", std::make_shared<Model>("pan"), clock);
    unit.simulate("pan", SimAxis{.start = 28.0});
    const NudgeResult out = mover.nudge(30.0, {.gain = c.gain});
    EXPECT_EQ(out.speed, c.speed) << c.gain.value_or(-1.0);
    EXPECT_EQ(out.seconds, c.seconds) << c.gain.value_or(-1.0);
    ASSERT_TRUE(out.moved && out.final);
    EXPECT_GT(*out.moved, 0.0);
    EXPECT_EQ(*out.final, r3(unit.position("pan")));
    ASSERT_TRUE(out.gain);
    EXPECT_NEAR(*out.gain, *out.moved / (mover.model->rate(*out.speed) * *out.seconds), 0.03);
    EXPECT_EQ(mover.phase, "");  // a nudge on its own leaves the phase alone
  }
}

TEST_F(MoverTest, AShortPulseIsMadeSlowerAndLastsAtLeastFifteenHundredths) {
  // A long run-on (3 s) and almost no start delay: 2 s of run-on counted.
  Mover mover = make("pan", std::nullopt, Json::parse(R"({"latency": 0.01, "coasts": [[0.001, 10.0]]})"));
  dev.simulate("pan", SimAxis{.start = 28.0});
  const NudgeResult out = mover.nudge(28.05);
  EXPECT_EQ(out.speed, MIN_SPEED);
  EXPECT_EQ(out.seconds, 0.15);
}

TEST_F(MoverTest, ANudgeWithNothingToDoMovesNothing) {
  Mover blind = make();
  EXPECT_EQ(blind.nudge(30.0), NudgeResult{});  // no reading

  dev.simulate("pan", SimAxis{.start = 28.0});
  const NudgeResult there = make().nudge(28.01);
  EXPECT_EQ(there.to_json().dump(), R"({"final":28.0,"gain":null,"moved":0.0})");

  const NudgeResult limited = make("pan", Limits{-INF, 28.8}).nudge(30.0);
  EXPECT_EQ(limited.to_json().dump(), R"({"final":28.0,"gain":null,"moved":0.0,"reason":"limit"})");
  EXPECT_EQ(dev.count("joystick"), 0u);
}

}  // namespace
}  // namespace pivotta

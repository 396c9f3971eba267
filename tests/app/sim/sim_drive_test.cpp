// The simulated drive: joystick speeds and the current slot, the rig's numeric
// moves, and the stop with its run-on and fresh readings.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "tests/app/sim/sim_fixture.h"

namespace pivotta::testing {
namespace {

// The time from now until the axis's plan ends, or until it stops moving.
double time_to_rest(SimStepped& sim, SimAxis& axis, double limit = 20.0) {
  // The result is simulated time in steps of 0.01, so it can exceed the true moment of rest by up
  // to one step. An axis that never rests gives roughly the limit instead of looping for ever.
  const double t0 = sim.now();
  while (axis.moving() && sim.now() - t0 < limit) sim.run(0.01);
  return sim.now() - t0;
}

// ---------------------------------------------------------------- joystick

TEST(SimJoystick, ASpeedOfAtLeastAFiftiethLeavesTheCurrentSlotACreepDoesNot) {
  struct Case {
    double pan;
    std::int64_t aim;
  };
  // The slot survives 0.04 and is left at 0.05, alike in both directions; a speed of zero keeps it
  // too.
  const Case cases[] = {{0.04, 2}, {-0.04, 2}, {0.05, SLOT_NONE}, {-0.05, SLOT_NONE}, {0.0, 2}};
  for (const Case& c : cases) {
    SimStepped sim;
    const auto dev = sim.connect(PAN_MAC);
    ASSERT_TRUE(dev->store(2));
    ASSERT_EQ(dev->aim_slot(), 2);
    dev->joystick({.pan = c.pan});
    EXPECT_EQ(dev->aim_slot(), c.aim) << c.pan;
    sim.run(0.26);
    // Keeping the slot does not mean that a creep is ignored: its speed reaches the axis
    // unchanged.
    EXPECT_EQ(sim.axis(PAN_MAC).state().cmd, c.pan);
  }
  // The creep of 0.04 turns the head at 0.72 degrees per second.
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  dev->joystick({.pan = 0.04});
  sim.run(1.0);
  EXPECT_NEAR(sim.axis(PAN_MAC).vel(), 0.72, 1e-9);
}

TEST(SimJoystick, AnyOfTheSevenSpeedsLeavesTheSlotEvenOnAnAxisTheUnitLacks) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  ASSERT_TRUE(dev->store(1));
  // A pan head has no such axis, so the speed drives nothing, yet the slot is left: the decision
  // looks at the speeds given, not at the axes the unit has.
  dev->joystick({.jib_tilt = 0.5});
  EXPECT_EQ(dev->aim_slot(), SLOT_NONE);
  sim.run(1.0);
  EXPECT_FALSE(sim.axis(PAN_MAC).moving());
}

TEST(SimJoystick, ARigsUnnamedAxesAreCommandedToZeroAtTheSameDueTime) {
  SimStepped sim;
  const auto dev = sim.rig();
  const double t0 = sim.now();
  dev->joystick({.slide = 0.5});
  // The call itself takes 0.2 s on a rig, and the usual latency of 0.25 s follows. The speeds are
  // therefore due 0.45 s after the call began: still queued at 0.44, taken by 0.46.
  EXPECT_NEAR(sim.now() - t0, 0.2, 1e-9);
  sim.run(0.24);
  EXPECT_EQ(sim.axis(SLIDER_MAC).state().queued, 1U);
  sim.run(0.02);
  const SimAxisState pan = sim.axis(PAN_MAC).state();
  const SimAxisState tilt = sim.axis(TILT_MAC).state();
  const SimAxisState slide = sim.axis(SLIDER_MAC).state();
  EXPECT_EQ(slide.cmd, 0.5);
  EXPECT_EQ(pan.cmd, 0.0);
  EXPECT_EQ(tilt.cmd, 0.0);
  // Taken at the first tick at or after 0.45 s from the call.
  EXPECT_EQ(pan.cmd_at, slide.cmd_at);
  EXPECT_EQ(tilt.cmd_at, slide.cmd_at);
  // Commands are taken only on ticks, so the moment may be up to one tick of 0.01 s late.
  EXPECT_NEAR(slide.cmd_at - t0, 0.45, 0.011);
}

TEST(SimJoystick, ARigsTiltIsDrivenMirroredSoItsReadingRisesAsOnAHead) {
  SimStepped sim;
  const auto dev = sim.rig();
  dev->joystick({.tilt = 0.3});
  sim.run(0.5);
  // 0.3 * 18 = 5.4, with the sign turned on the way to the axis. The reading turns it back, so a
  // positive tilt speed still raises the tilt angle.
  EXPECT_NEAR(sim.axis(TILT_MAC).vel(), -5.4, 1e-9);
  dev->refresh();
  EXPECT_GT(*dev->status().pose.tilt_deg, 0.0);
  // On a head alone tilt names no axis: its one axis gets zero.
  const auto head = sim.connect(TILT_MAC);
  const double before = sim.axis(TILT_MAC).pos();
  // The rig's command took effect 0.45 s into the test and lapses 1.5 s later. Without this wait
  // the axis would still be carried along by it, and the lone head's zero could not be told apart.
  sim.run(2.0);  // the rig's command lapses
  const double resting = sim.axis(TILT_MAC).pos();
  head->joystick({.tilt = 0.3});
  sim.run(1.0);
  EXPECT_EQ(sim.axis(TILT_MAC).pos(), resting);
  EXPECT_NE(before, resting);
}

TEST(SimJoystick, ASpeedThatIsNoNumberIsRefusedBeforeAnythingHappens) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  ASSERT_TRUE(dev->store(1));
  const double t0 = sim.now();
  // The check comes before the slot is left, the clock moves on or a command is queued, so a
  // refused call leaves no trace.
  EXPECT_THROW(dev->joystick({.pan = std::nan("")}), ValueError);
  EXPECT_THROW(dev->joystick({.angular = INFINITY}), ValueError);
  EXPECT_EQ(sim.now(), t0);
  EXPECT_EQ(dev->aim_slot(), 1);
  EXPECT_EQ(sim.axis(PAN_MAC).state().queued, 0U);
}

// ---------------------------------------------------------------- numeric moves

struct NumericCase {
  const char* name;
  std::string kind;
  std::string mac;
  double start;    // the axis's own position
  double value;    // in the reading frame
  double goal;     // in the axis's position
  double spread;   // landing spread
  double seconds;  // after the 0.3 s start delay
};

class SimNumeric : public ::testing::TestWithParam<NumericCase> {};

TEST_P(SimNumeric, ARigAxisLandsNearTheValueInTheTimeOfItsTrapezoid) {
  const NumericCase& c = GetParam();
  SimStepped sim;
  sim.place(c.mac, c.start);
  const auto dev = sim.rig();
  // A slot must be current first, or SLOT_NONE after the move would prove nothing.
  ASSERT_TRUE(dev->store(4));
  SimAxis& axis = sim.axis(c.mac);
  dev->numeric_move(c.kind, c.value);
  EXPECT_EQ(dev->aim_slot(), SLOT_NONE);
  // The plan counts as movement from the moment of the call, although the axis stands still during
  // its start delay.
  EXPECT_TRUE(*dev->is_moving());
  const auto plan = axis.state().plan;
  ASSERT_TRUE(plan);
  EXPECT_NEAR(plan->x0 + plan->dist, c.goal, c.spread);
  // The landing spread changes the distance and so the duration a little, hence the spread in the
  // tolerance beside the rounding of the listed seconds.
  EXPECT_NEAR(trapezoid_s(plan->dist, plan->v, plan->acc), c.seconds, 0.005 + c.spread);
  // Just short of the 0.3 s start delay. The time measured below therefore includes the last 0.01
  // s of standing, which its tolerance covers.
  sim.run(0.29);
  EXPECT_EQ(axis.pos(), c.start);
  EXPECT_TRUE(*dev->is_moving());
  const double moving = time_to_rest(sim, axis);
  EXPECT_NEAR(moving, c.seconds, 0.03);
  EXPECT_FALSE(*dev->is_moving());
  EXPECT_NEAR(axis.pos(), c.goal, c.spread);
  dev->refresh();
  const daderuvid::RigPose pose = dev->status().pose;
  const double reading = c.kind == "pan" ? *pose.pan_deg : c.kind == "tilt" ? *pose.tilt_deg : *pose.slide_cm;
  // Readings are rounded to three decimals, which can add up to 0.0005 to the landing error.
  EXPECT_NEAR(reading, c.value, c.spread + 0.0005);
}

// Heads move at 25 with an acceleration of 40, the slider at 2.5 with 5. Pan from 10 to 100 takes
// 90 / 25 + 0.625 = 4.225 s, and the slide of 3 cm takes 3 / 2.5 + 0.5 = 1.7 s. One degree is too
// short to reach top speed: 2 * sqrt(1 / 40) = 0.316 s.
INSTANTIATE_TEST_SUITE_P(
    Moves, SimNumeric,
    ::testing::Values(NumericCase{"PanTo100", "pan", PAN_MAC, 10.0, 100.0, 100.0, 0.02, 4.225},
                      NumericCase{"PanOneDegree", "pan", PAN_MAC, 10.0, 11.0, 11.0, 0.02, 0.316},
                      NumericCase{"TiltTo20IsMirrored", "tilt", TILT_MAC, 0.0, 20.0, -20.0, 0.02, 1.425},
                      NumericCase{"SlideTo15", "slide", SLIDER_MAC, 12.0, 15.0, 15.0, 0.008, 1.7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimNumericMove, AMoveToWhereTheAxisStandsMovesItOnlyByTheSpreadAndStillLeavesTheSlot) {
  SimStepped sim;
  const auto dev = sim.rig();
  ASSERT_TRUE(dev->store(0));
  dev->numeric_move("slide", 12.0);
  EXPECT_EQ(dev->aim_slot(), SLOT_NONE);
  // Ample time for the 0.3 s start delay and a move of at most 0.008 cm, which takes under 0.1 s.
  sim.run(2.0);
  EXPECT_NEAR(sim.axis(SLIDER_MAC).pos(), 12.0, 0.008);
}

TEST(SimNumericMove, OnlyALinkedRigsOwnAxesMoveByNumber) {
  struct Case {
    std::string mac;
    std::vector<std::string> modules;
    std::string kind;
  };
  // A single unit refuses even the axis it has. A rig refuses an axis with no unit behind it and a
  // kind it does not know.
  const Case cases[] = {{PAN_MAC, {}, "pan"},
                        {SLIDER_MAC, {}, "slide"},
                        {PAN_MAC, {SLIDER_MAC}, "tilt"},
                        {PAN_MAC, {TILT_MAC}, "focus"}};
  for (const Case& c : cases) {
    SimStepped sim;
    const auto dev = sim.connect(c.mac, c.modules);
    ASSERT_TRUE(dev->store(1));
    // Caught by hand instead of with EXPECT_THROW, because the exact text that describe_error
    // makes of it matters too.
    try {
      dev->numeric_move(c.kind, 5.0);
      ADD_FAILURE() << c.kind;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(describe_error(e), "RuntimeError: SIM: no numeric move for " + c.kind);
    }
    // The refusal comes before the slot is left, unlike a successful numeric move, which always
    // leaves it.
    EXPECT_EQ(dev->aim_slot(), 1);
    EXPECT_FALSE(*dev->is_moving());
  }
  SimStepped sim;
  const auto dev = sim.rig();
  // The axis is a valid one here, so the value alone is at fault and the error is of another type.
  EXPECT_THROW(dev->numeric_move("pan", std::nan("")), ValueError);
  EXPECT_FALSE(*dev->is_moving());
}

// ---------------------------------------------------------------- stop

TEST(SimStop, AStopAtRestTakesItsFirstWaitAndPublishesFreshReadings) {
  for (const double settle : {0.0, 2.0}) {
    SimStepped sim;
    const auto dev = sim.rig();
    sim.run(0.3);
    sim.place(PAN_MAC, 33.0);  // not yet shown: the rig renews at random moments
    const double t0 = sim.now();
    dev->stop(settle);
    // The axes are already at rest, so the settle time adds nothing: 0.4 s either way.
    EXPECT_NEAR(sim.now() - t0, 0.4, 1e-9) << settle;
    EXPECT_EQ(dev->status().pose.pan_deg, 33.0);
    EXPECT_EQ(dev->status().at, sim.clock()->wall());
  }
}

TEST(SimStop, ASettleOfZeroReturnsAfterTheFirstWaitWhateverTheAxesDo) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  dev->joystick({.pan = 1.0});
  sim.run(0.5);
  const double t0 = sim.now();
  dev->stop(0.0);
  EXPECT_NEAR(sim.now() - t0, 0.4, 1e-9);
  // The stop takes effect 0.15 s after the call, so when it returns at 0.4 s the head has braked
  // for about 0.25 s. That takes off 64.8 * 0.25 = 16.2 of its 18 degrees per second, and it is
  // still turning.
  EXPECT_TRUE(*dev->is_moving());
}

TEST(SimStop, AStopFromFullSpeedCarriesOnAndWaitsForRest) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  dev->joystick({.pan = 1.0});
  sim.run(0.8);
  ASSERT_NEAR(sim.axis(PAN_MAC).vel(), 18.0, 1e-9);
  const double at_call = sim.axis(PAN_MAC).pos();
  const double t0 = sim.now();
  dev->stop(2.0);
  EXPECT_GT(sim.now() - t0, 0.4);
  // The settle time is an upper bound on the wait after the first 0.4 s; the call returns earlier
  // once the axes are at rest.
  EXPECT_LT(sim.now() - t0, 0.4 + 2.0);
  EXPECT_FALSE(*dev->is_moving());
  // 0.15 s at full speed, then braking at 64.8 degrees per second squared.
  EXPECT_NEAR(sim.axis(PAN_MAC).pos() - at_call, 18.0 * 0.15 + 2.41, 0.25);
  EXPECT_EQ(dev->status().pose.pan_deg, r3(sim.axis(PAN_MAC).pos()));
}

TEST(SimStop, AStopRightAfterAJoystickCallKeepsItsSpeedFromEverBeingFollowed) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  dev->joystick({.pan = 1.0});
  // The speed is due at 0.25 s and the stop, with its shorter latency, at 0.05 + 0.15 = 0.20 s.
  // Queued behind the speed, it is taken on the same tick and replaces it, so the head never
  // leaves -12.0.
  sim.run(0.05);
  dev->stop(1.0);
  EXPECT_EQ(sim.axis(PAN_MAC).pos(), -12.0);
  EXPECT_EQ(sim.axis(PAN_MAC).state().cmd, 0.0);
}

TEST(SimStop, AStopCutsANumericMoveWhereItStands) {
  SimStepped sim;
  sim.place(PAN_MAC, 10.0);
  const auto dev = sim.rig();
  dev->numeric_move("pan", 100.0);
  // After the 0.3 s delay the plan has run for 1.7 s and is cruising at 25 near 44.7 degrees. The
  // stop ends the plan but not the speed, so the head still runs on a few degrees, far short of
  // 90.
  sim.run(2.0);
  const double mid = sim.axis(PAN_MAC).pos();
  dev->stop(2.0);
  EXPECT_FALSE(*dev->is_moving());
  EXPECT_GT(sim.axis(PAN_MAC).pos(), mid);
  EXPECT_LT(sim.axis(PAN_MAC).pos(), 90.0);
}

TEST(SimStop, AStopBeforeANumericMoveStartsLeavesTheAxisWhereItWas) {
  SimStepped sim;
  sim.place(PAN_MAC, 10.0);
  const auto dev = sim.rig();
  dev->numeric_move("pan", 100.0);
  // Still inside the 0.3 s start delay. The plan has to be cut during the call itself: waiting out
  // the stop's 0.15 s latency would end at 0.35 s, after the move had begun.
  sim.run(0.2);
  dev->stop(1.0);
  EXPECT_EQ(sim.axis(PAN_MAC).pos(), 10.0);
  EXPECT_EQ(sim.axis(PAN_MAC).vel(), 0.0);
  EXPECT_FALSE(*dev->is_moving());
}

TEST(SimStop, AStopLeavesTheCurrentSlot) {
  SimStepped sim;
  const auto dev = sim.connect(SLIDER_MAC);
  ASSERT_TRUE(dev->store(3));
  // A stop does not aim the unit anywhere else, so the slot stays current, whereas a real joystick
  // speed or a numeric move leaves it.
  dev->stop(0.5);
  EXPECT_EQ(dev->aim_slot(), 3);
}

}  // namespace
}  // namespace pivotta::testing

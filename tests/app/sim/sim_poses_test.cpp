// Stored poses on a simulated unit: the slot table's delete rules, the current
// slot and its tolerances, read-back, the duration estimates, the route rules
// and their messages, and the timing of the moves.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "tests/app/sim/sim_fixture.h"

namespace pivotta::testing {
namespace {

using Slots = std::vector<std::int64_t>;
using daderuvid::MoveStyle;

// Stores every slot of `slots` with the unit standing at the same place.
void hold(SimDevice& dev, const Slots& slots) {
  // In-place stores leave the other slots alone, so the order of the list does not matter. A
  // missing answer counts as a failure. A failed ASSERT leaves this helper only; the calling test
  // carries on.
  for (const std::int64_t s : slots) ASSERT_TRUE(dev.store_in_place(s).value_or(false));
}

// ---------------------------------------------------------------- the slot table

TEST(SimSlots, ADeleteTakesEveryLaterSlotAndAStoreOverAHeldSlotDeletesFirst) {
  struct Case {
    const char* name;
    Slots held;
    std::function<void(SimDevice&)> act;
    Slots after;
  };
  // Storing over a held slot acts like clear and then store: store(3) on {0, 3, 4} drops 3 and 4
  // and puts 3 back. An empty slot differs between the two calls: store(2) on {0, 4} keeps 4,
  // while clear(1) on {0, 2, 5} still takes 2 and 5.
  const Case cases[] = {
      {"InPlaceKeepsTheOthers",
       {0, 3, 4},
       [](SimDevice& d) { EXPECT_EQ(d.store_in_place(3), true); },
       {0, 3, 4}},
      {"StoreDeletesFirst", {0, 3, 4}, [](SimDevice& d) { EXPECT_TRUE(d.store(3)); }, {0, 3}},
      {"StoreOfAnEmptySlotKeepsAll", {0, 4}, [](SimDevice& d) { EXPECT_TRUE(d.store(2)); }, {0, 2, 4}},
      {"StoreOverTheLowestLeavesItAlone", {2, 3, 4}, [](SimDevice& d) { d.store(2); }, {2}},
      {"ClearOfAnEmptySlotTakesTheLaterOnes", {0, 2, 5}, [](SimDevice& d) { d.clear(1); }, {0}},
      {"ClearOfTheHighest", {0, 2, 5}, [](SimDevice& d) { d.clear(5); }, {0, 2}},
      {"ClearBeyondAllChangesNothing", {0, 2, 5}, [](SimDevice& d) { d.clear(7); }, {0, 2, 5}},
      {"AnySlotNumberIsTaken", {}, [](SimDevice& d) { d.store(40); }, {40}},
  };
  for (const Case& c : cases) {
    // Each row gets a simulator of its own, so no slots or positions leak from one case into the
    // next.
    SimStepped sim;
    const auto dev = sim.connect(PAN_MAC);
    hold(*dev, c.held);
    c.act(*dev);
    EXPECT_EQ(dev->stored_slots(), c.after) << c.name;
  }
}

TEST(SimSlots, AStoreTakesItsWaitAndKeepsEveryAxisRaw) {
  SimStepped sim;
  // A full turn and 40 degrees, so the read-back below has something to fold: 400 comes back as
  // 40.
  sim.place(PAN_MAC, 400.0);
  sim.place(TILT_MAC, 20.0);
  const auto dev = sim.rig();
  const double t0 = sim.now();
  // One call stores all three axes, and its wait of 0.15 s is spent once, not per module.
  ASSERT_EQ(dev->store_in_place(1), true);
  EXPECT_NEAR(sim.now() - t0, 0.15, 1e-9);
  // Read back: angles within one turn and in the reading's sign, the slide as stored.
  EXPECT_EQ(dev->pose_in_slot(1), (daderuvid::RigPose{.pan_deg = 40.0, .tilt_deg = -20.0, .slide_cm = 12.0}));
  EXPECT_EQ(dev->pose_in_slot(2), std::nullopt);
}

TEST(SimSlots, ReadBackBringsEachStoredAngleIntoOneTurn) {
  // The range is half open, from -180 up to but not including 180: 370 loses a turn and reads 10,
  // -190 gains one and reads 170, and 180 itself reads -180.
  const std::pair<double, double> cases[] = {
      {370.0, 10.0}, {180.0, -180.0}, {-190.0, 170.0}, {-180.0, -180.0}};
  for (const auto& [stored, read] : cases) {
    SimStepped sim;
    sim.place(TILT_MAC, stored);
    const auto dev = sim.connect(TILT_MAC);
    dev->store(0);
    // A unit on its own reports its angle as pan_deg, even a tilt head, and without the sign
    // change a rig applies to tilt: 370 reads 10 here, not -10.
    EXPECT_EQ(dev->pose_in_slot(0), (daderuvid::RigPose{.pan_deg = read})) << stored;
  }
}

TEST(SimSlots, ANewConnectionStartsWithNoSlots) {
  SimStepped sim;
  EXPECT_TRUE(sim.connect(PAN_MAC)->stored_slots().empty());
  const auto dev = sim.connect(PAN_MAC);
  dev->store(0);
  // The slots belong to the connection: dev has just stored one, yet a new connection to the same
  // head lists none.
  EXPECT_TRUE(sim.connect(PAN_MAC)->stored_slots().empty());
}

// ---------------------------------------------------------------- the current slot

TEST(SimOnPose, StoringMakesTheSlotCurrentUnlessTheUnitSitsOnAnother) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  EXPECT_EQ(dev->on_pose(), std::nullopt);
  dev->store(1);
  // The head still stands on slot 1, so storing 3 at the same place leaves 1 current.
  dev->store_in_place(3);
  EXPECT_EQ(dev->aim_slot(), 1);
  EXPECT_EQ(dev->on_pose(), 1);
  dev->store_in_place(1);
  EXPECT_EQ(dev->aim_slot(), 1);
  // Away from both stored places, so the next store has no slot under the unit to defer to and 4
  // becomes current.
  sim.place(PAN_MAC, 50.0);
  dev->store_in_place(4);
  EXPECT_EQ(dev->aim_slot(), 4);
  EXPECT_EQ(dev->current_slot_raw(), 4);
}

TEST(SimOnPose, TwoSlotsAtOnePlaceAnswerTheCurrentOneElseTheLower) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  dev->store(2);
  // Slot 4 lies 62 degrees away from slots 2 and 3, so it cannot be the answer once the head is
  // back at -12.
  sim.place(PAN_MAC, 50.0);
  dev->store(4);
  sim.place(PAN_MAC, -12.0);
  dev->store(3);  // sits on 2: 2 stays current
  EXPECT_EQ(dev->aim_slot(), 2);
  EXPECT_EQ(dev->on_pose(), 2);
  // The head already stands at slot 3's place, so this changes which slot is current without any
  // travel.
  dev->start_move_to(3, std::nullopt, std::nullopt);
  EXPECT_EQ(dev->on_pose(), 3);  // now the current slot
  // The delete also takes slot 4, which leaves 2 as the sole slot held.
  dev->clear(3);
  EXPECT_EQ(dev->on_pose(), 2);  // the lowest it sits on
}

TEST(SimOnPose, TheUnitSitsOnASlotWithinATenthOfADegreeOrFifteenThousandthsOfACentimetre) {
  struct Case {
    std::string mac;
    double off;
    bool on;
  };
  // The last row is a full turn away: the head points the same way, but the raw positions 380 and
  // 20 are compared unfolded, so it does not sit on the slot.
  const Case cases[] = {{SLIDER_MAC, 0.01, true}, {SLIDER_MAC, -0.01, true}, {SLIDER_MAC, 0.02, false},
                        {PAN_MAC, 0.05, true},    {PAN_MAC, -0.05, true},    {PAN_MAC, 0.2, false},
                        {PAN_MAC, 360.0, false}};
  for (const Case& c : cases) {
    SimStepped sim;
    // The offset is applied to the position the slot was stored at, so c.off is exactly the
    // distance from the pose.
    const double base = c.mac == SLIDER_MAC ? 10.0 : 20.0;
    sim.place(c.mac, base);
    const auto dev = sim.connect(c.mac);
    dev->store(0);
    sim.place(c.mac, base + c.off);
    EXPECT_EQ(dev->on_pose().has_value(), c.on) << c.mac << " " << c.off;
  }
}

// ---------------------------------------------------------------- estimates

TEST(SimEstimates, AUnitAloneAnswersItsNewestFigureAtOnce) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  const double t0 = sim.now();
  // With no move sent there is no figure, but the question still costs 0.15 s of virtual time.
  EXPECT_EQ(dev->estimated_duration(), std::nullopt);
  EXPECT_NEAR(sim.now() - t0, 0.15, 1e-9);
  dev->store(0);
  sim.place(PAN_MAC, 78.0);  // 90 degrees away
  dev->start_move_to(0, std::nullopt, std::nullopt);
  // 90 degrees at 16.85 deg/s with a ramp of 5.4 deg/s²: 90 / 16.85 + 16.85 / 5.4 = 5.3412 +
  // 3.1204 s. The default style thus gives the same time as the explicit 0.5 / 0.25 in the plan
  // test below.
  EXPECT_NEAR(*dev->estimated_duration(), 8.4616, 1e-4);
}

TEST(SimEstimates, ALinkedRigAnswersThePreviousFigureForAMomentAfterANewMove) {
  SimStepped sim;
  const auto dev = sim.rig();
  dev->store(0);
  sim.place(PAN_MAC, 78.0);
  dev->store(1);
  dev->start_move_to(0, std::nullopt, std::nullopt);
  // The rig's figure for the same 90 degrees is shorter than a lone head's 8.4616, because a rig
  // plans with a higher speed and ramp: 90 / 18.5915 + 18.5915 / 5.562.
  const double first = 8.1835;
  EXPECT_EQ(dev->estimated_duration(), std::nullopt);  // no move before this one
  sim.run(0.8);
  EXPECT_NEAR(*dev->estimated_duration(), first, 1e-4);
  // Long enough for the 8.18 s move to end, so the second one starts from rest on slot 0.
  sim.run(10.0);
  // Full speed makes the new figure clearly smaller than the first, so the checks can tell which
  // of the two was answered.
  dev->start_move_to(1, MoveStyle{.speed = 1.0, .acceleration = 0.0}, std::nullopt);
  EXPECT_NEAR(*dev->estimated_duration(), first, 1e-4);  // 0.15 s in: still the last move's
  // Together with the two questions' 0.15 s each this makes 1.0 s after the move was sent, by
  // which time the new figure must have replaced the old.
  sim.run(0.7);
  const double second = *dev->estimated_duration();
  EXPECT_LT(second, first);
  EXPECT_GT(second, 0.0);
}

// ---------------------------------------------------------------- route rules and their messages

struct RefusalCase {
  // Also becomes the suffix of the test's name through the generator below, so it must be unique
  // and made of letters, digits or underscores.
  const char* name;
  Slots held;                         // stored at distinct places, slot s at 10 * s degrees
  std::optional<std::int64_t> stand;  // the slot the unit stands on, if any
  std::int64_t slot;
  // No value leaves the move to the default style.
  std::optional<MoveStyle> style;
  // The start slot handed to the call. It is accepted as the target itself or as a stored
  // neighbour of the target.
  std::optional<std::int64_t> start;
  std::string message;  // empty: accepted
};

class SimRoute : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SimRoute, AMoveIsRefusedBeforeAnythingChangesOrSentStraight) {
  const RefusalCase& c = GetParam();
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  for (const std::int64_t s : c.held) {
    sim.place(PAN_MAC, 10.0 * static_cast<double>(s));
    ASSERT_TRUE(dev->store(s));
  }
  // Slot s lies at 10 * s degrees, so -55.5 is far from every place a case stores and the unit
  // stands on no slot.
  sim.place(PAN_MAC, c.stand ? 10.0 * static_cast<double>(*c.stand) : -55.5);
  if (c.stand) {
    ASSERT_EQ(dev->on_pose(), c.stand);
  }
  // Read after the last store and placement, so that any change seen in the catch block comes from
  // the refused move.
  const std::int64_t aim_before = dev->aim_slot();
  try {
    dev->start_move_to(c.slot, c.style, c.start);
    // Reached when the move was accepted: a case that expected a refusal fails here, because its
    // message is not empty.
    EXPECT_EQ(c.message, "") << c.name;
    EXPECT_EQ(dev->aim_slot(), c.slot);
  } catch (const ValueError& e) {
    EXPECT_EQ(describe_error(e), "ValueError: " + c.message) << c.name;
    EXPECT_EQ(dev->aim_slot(), aim_before);
    // A refusal must come before any state changes: no plan on the axis, no new aim and no
    // duration to report.
    EXPECT_FALSE(sim.axis(PAN_MAC).has_plan());
    EXPECT_EQ(dev->estimated_duration(), std::nullopt);
  }
}

// Speed must lie above 0 and up to 1, acceleration from 0 to 1 inclusive. Without a start, a move
// between stored slots needs nothing between them. Empty gaps are reported ahead of stored ones: 0
// to 3 with {0, 2, 3} names slot 1 and not the held 2. A start lifts the bar on passing stored
// poses, so 0 to 3 with start 2 is sent, but the gap up to the start is still checked: start 3 for
// target 4 fails on the empty 1 and 2. From no slot there is no gap to check.
INSTANTIATE_TEST_SUITE_P(
    Messages, SimRoute,
    ::testing::Values(
        RefusalCase{"NotHeld", {0, 1}, std::nullopt, 3, std::nullopt, std::nullopt, "slot 3 holds no pose"},
        RefusalCase{"SpeedZero",
                    {0},
                    std::nullopt,
                    0,
                    MoveStyle{.speed = 0.0},
                    std::nullopt,
                    "speed / acceleration out of range"},
        RefusalCase{"SpeedNotANumber",
                    {0},
                    std::nullopt,
                    0,
                    MoveStyle{.speed = std::nan("")},
                    std::nullopt,
                    "speed / acceleration out of range"},
        RefusalCase{"AccelerationAboveOne",
                    {0},
                    std::nullopt,
                    0,
                    MoveStyle{.acceleration = 1.5},
                    std::nullopt,
                    "speed / acceleration out of range"},
        RefusalCase{"FullSpeedAndBothEndsOfTheRamp",
                    {0},
                    std::nullopt,
                    0,
                    MoveStyle{.speed = 1.0, .acceleration = 0.0},
                    std::nullopt,
                    ""},
        RefusalCase{"RampOne", {0}, std::nullopt, 0, MoveStyle{.acceleration = 1.0}, std::nullopt, ""},
        RefusalCase{"EmptySlotsBetween",
                    {0, 2, 3},
                    0,
                    3,
                    std::nullopt,
                    std::nullopt,
                    "slots 1 between pose 0 and pose 3 are empty"},
        RefusalCase{"StoredPosesBetween",
                    {0, 1, 2, 3},
                    0,
                    3,
                    std::nullopt,
                    std::nullopt,
                    "SIM: the move from pose 0 to pose 3 would pass through the stored poses [1, 2]"},
        RefusalCase{"DownwardsToo",
                    {0, 1, 2, 3},
                    3,
                    0,
                    std::nullopt,
                    std::nullopt,
                    "SIM: the move from pose 3 to pose 0 would pass through the stored poses [1, 2]"},
        RefusalCase{"NeighbourGoesStraight", {0, 1}, 0, 1, std::nullopt, std::nullopt, ""},
        RefusalCase{"FromNoSlotGoesStraight", {0, 5}, std::nullopt, 5, std::nullopt, std::nullopt, ""},
        RefusalCase{"StartIsTheTarget", {0, 1, 2, 3}, 0, 3, std::nullopt, 3, ""},
        RefusalCase{"StartANeighbour", {0, 1, 2, 3}, 0, 3, std::nullopt, 2, ""},
        RefusalCase{"StartTwoAway",
                    {0, 1, 2, 3},
                    0,
                    3,
                    std::nullopt,
                    1,
                    "start slot 1 is not a stored neighbour of 3"},
        RefusalCase{
            "StartNotHeld", {0, 3}, 0, 3, std::nullopt, 2, "start slot 2 is not a stored neighbour of 3"},
        RefusalCase{"EmptyBetweenTheStart",
                    {0, 3, 4},
                    0,
                    4,
                    std::nullopt,
                    3,
                    "slots between pose 0 and the start 3 are empty"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimRoute, ASendKeyposeIsTheSameMove) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  hold(*dev, {0, 1, 2, 3});
  // The third argument is the start slot and follows the same rule as in start_move_to: 1 is not
  // next to 3, while 2 in the following call is.
  EXPECT_THROW(dev->send_keypose(3, {}, 1), ValueError);
  dev->send_keypose(3, {}, 2);
  EXPECT_EQ(dev->aim_slot(), 3);
}

// ---------------------------------------------------------------- a single unit's moves

TEST(SimPoseMove, ASingleHeadGetsThePlanOfTheUnitTable) {
  SimStepped sim;
  sim.place(PAN_MAC, 0.0);
  const auto dev = sim.connect(PAN_MAC);
  // The target is stored at 90 and the head put back to 0, so the distance is exactly 90 degrees.
  sim.place(PAN_MAC, 90.0);
  dev->store(0);
  sim.place(PAN_MAC, 0.0);
  const double t0 = sim.now();
  dev->start_move_to(0, MoveStyle{.speed = 0.5, .acceleration = 0.25}, std::nullopt);
  const SimPlan plan = *sim.axis(PAN_MAC).state().plan;
  EXPECT_NEAR(plan.v, 16.85, 1e-12);
  EXPECT_NEAR(plan.acc, 5.4, 1e-12);
  // A lone unit waits 0.8 s after the command before it turns; a linked rig, further down, waits
  // 0.4 s.
  EXPECT_EQ(plan.t0, t0 + 0.8);
  EXPECT_EQ(plan.dist, 90.0);
  // The unit counts as moving from the command on, although the axis stands still for the whole
  // start delay.
  EXPECT_TRUE(*dev->is_moving());
  sim.run(0.79);
  EXPECT_EQ(sim.axis(PAN_MAC).pos(), 0.0);
  // The end is due 0.8 + 8.4616 = 9.2616 s after the command. With the 0.79 s already run this
  // reaches 9.2716, just past it.
  sim.run(8.4616 + 0.02);
  EXPECT_EQ(sim.axis(PAN_MAC).pos(), 90.0);
  EXPECT_FALSE(*dev->is_moving());
  EXPECT_EQ(dev->on_pose(), 0);
}

TEST(SimPoseMove, ASingleAxisCloseToItsPoseIsNotMovedAndKeepsItsEstimate) {
  struct Case {
    std::string mac;
    double off;
    bool moves;
  };
  // Either side of the limits for one axis alone: a head moves from 3 degrees off, a slider from
  // 0.05 cm. These are wider than the on-pose tolerances, so 2.9 degrees is off the pose and still
  // not worth a move.
  const Case cases[] = {
      {PAN_MAC, 2.9, false}, {PAN_MAC, -3.0, true}, {SLIDER_MAC, 0.049, false}, {SLIDER_MAC, 0.05, true}};
  for (const Case& c : cases) {
    SimStepped sim;
    const auto dev = sim.connect(c.mac);
    dev->store(0);
    sim.place(c.mac, sim.axis(c.mac).pos() + c.off);
    dev->start_move_to(0, std::nullopt, std::nullopt);
    EXPECT_EQ(sim.axis(c.mac).has_plan(), c.moves) << c.mac << " " << c.off;
    // The slot becomes the aim whether or not the axis moves, so the aim alone does not prove that
    // a move took place.
    EXPECT_EQ(dev->aim_slot(), 0);
    EXPECT_EQ(dev->estimated_duration().has_value(), c.moves);
  }
}

TEST(SimPoseMove, AHeadTurnedTwoTurnsPastItsPoseTravelsTheWholeWayBack) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  dev->store(0);
  // 708 degrees points the same way as the stored -12. The plan works on raw positions, so it
  // unwinds both turns instead of finding nothing to do.
  sim.place(PAN_MAC, -12.0 + 720.0);
  dev->start_move_to(0, MoveStyle{.speed = 1.0}, std::nullopt);
  EXPECT_EQ(sim.axis(PAN_MAC).state().plan->dist, -720.0);
}

TEST(SimPoseMove, AJoystickCallDuringTheMoveReplacesItsPlan) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  dev->store(0);
  // 72 degrees from the pose, too far to arrive in the short time below, so a missing plan means
  // it was replaced and not finished.
  sim.place(PAN_MAC, 60.0);
  dev->start_move_to(0, std::nullopt, std::nullopt);
  dev->joystick({.pan = 0.2});
  sim.run(0.3);
  EXPECT_FALSE(sim.axis(PAN_MAC).has_plan());
  // Driving by hand drops the target, so the aim no longer names slot 0.
  EXPECT_EQ(dev->aim_slot(), SLOT_NONE);
}

// ---------------------------------------------------------------- a linked rig's moves

TEST(SimRigMove, EveryAxisRunsOnTheProfileOfTheLongestScaledToItsOwnDistance) {
  SimStepped sim;
  sim.place(PAN_MAC, 0.0);
  sim.place(SLIDER_MAC, 2.0);
  const auto dev = sim.connect(PAN_MAC, {SLIDER_MAC});
  sim.place(PAN_MAC, 90.0);
  sim.place(SLIDER_MAC, 12.0);
  dev->store(0);
  sim.place(PAN_MAC, 0.0);
  sim.place(SLIDER_MAC, 2.0);
  const double t0 = sim.now();
  // Pan has 90 degrees to go and the slider 10 cm. Pan sets the time, and the slider gets pan's
  // speed and ramp times 10 / 90, about 2.066 cm/s and 0.618 cm/s².
  dev->start_move_to(0, MoveStyle{.speed = 0.5, .acceleration = 0.25}, std::nullopt);
  const SimPlan pan = *sim.axis(PAN_MAC).state().plan;
  const SimPlan slide = *sim.axis(SLIDER_MAC).state().plan;
  EXPECT_NEAR(pan.v, 18.5915, 1e-4);
  EXPECT_NEAR(pan.acc, 5.562, 1e-4);
  EXPECT_NEAR(trapezoid_s(pan.dist, pan.v, pan.acc), 8.1835, 1e-4);
  EXPECT_NEAR(slide.v, 18.5915 * 10.0 / 90.0, 1e-4);
  EXPECT_NEAR(slide.acc, 5.562 * 10.0 / 90.0, 1e-4);
  // Scaling speed and ramp by the same factor as the distance leaves the travel time unchanged,
  // which is why both axes start and arrive together.
  EXPECT_NEAR(trapezoid_s(slide.dist, slide.v, slide.acc), 8.1835, 1e-4);
  EXPECT_EQ(pan.t0, t0 + 0.4);
  EXPECT_EQ(slide.t0, t0 + 0.4);
  sim.run(0.4 + 8.1835 + 0.02);
  EXPECT_EQ(sim.axis(PAN_MAC).pos(), 90.0);
  EXPECT_EQ(sim.axis(SLIDER_MAC).pos(), 12.0);
  EXPECT_FALSE(*dev->is_moving());
}

struct RigSlideCase {
  const char* name;
  // Goes into the move's style and also scales the expected plan speed: speed * top * 1.03, for
  // instance 0.1 * 2.88 * 1.03 = 0.29664 cm/s.
  double speed;
  double accel;
  double stand;  // the slide's position: 2.0 sits on slot 1, stored there
  double dist;   // of the slide's plan to slot 0 at 12.0
  double top;    // the slide's own top speed before scaling, cm/s
};

class SimRigSlide : public ::testing::TestWithParam<RigSlideCase> {};

// With the slide alone moving it leads, so its plan shows its own figures.
TEST_P(SimRigSlide, TheSlidesDistanceAndTopSpeedFollowTheRigsRules) {
  const RigSlideCase& c = GetParam();
  SimStepped sim;
  // Slot 0 is stored at 12.0 and slot 1 at 2.0 with pan untouched, so the slider has the sole
  // distance to travel.
  sim.place(SLIDER_MAC, 12.0);
  const auto dev = sim.connect(PAN_MAC, {SLIDER_MAC});
  dev->store(0);
  sim.place(SLIDER_MAC, 2.0);
  dev->store(1);
  // At 2.0 the slider sits on slot 1; at 3.0 it is a centimetre off and the move starts from no
  // slot.
  sim.place(SLIDER_MAC, c.stand);
  dev->start_move_to(0, MoveStyle{.speed = c.speed, .acceleration = c.accel}, std::nullopt);
  const SimPlan plan = *sim.axis(SLIDER_MAC).state().plan;
  EXPECT_NEAR(plan.dist, c.dist, 1e-9) << c.name;
  EXPECT_NEAR(plan.v, c.speed * c.top * 1.03, 1e-9) << c.name;
  // Pan already stands at its stored angle, so it gets no plan and cannot influence the slider's
  // profile.
  EXPECT_FALSE(sim.axis(PAN_MAC).has_plan());
}

// The overrun of 0.25 cm needs both a slow speed and a stored slot to start from: speed 0.1 plans
// 10.25 from slot 1 but a plain 9.0 from 3.0, and 0.12 is no longer slow. A ramp of 0.1 lowers the
// top speed to 1.68, while 0.2 already has the full 2.88.
INSTANTIATE_TEST_SUITE_P(
    Rules, SimRigSlide,
    ::testing::Values(RigSlideCase{"SlowFromAStoredSlotOverruns", 0.1, 0.25, 2.0, 10.25, 2.88},
                      RigSlideCase{"NotBelowTheSlowSpeed", 0.12, 0.25, 2.0, 10.0, 2.88},
                      RigSlideCase{"SlowFromNoSlot", 0.1, 0.25, 3.0, 9.0, 2.88},
                      RigSlideCase{"GentleRampTopsOutLow", 0.5, 0.1, 2.0, 10.0, 1.68},
                      RigSlideCase{"RampOfAFifthIsNotGentle", 0.5, 0.2, 2.0, 10.0, 2.88}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimRigMove, AxesOfEqualTimeShareOneProfile) {
  SimStepped sim;
  sim.place(PAN_MAC, 0.0);
  sim.place(TILT_MAC, 0.0);
  const auto dev = sim.connect(PAN_MAC, {TILT_MAC});
  sim.place(PAN_MAC, 30.0);
  // Same distance in the opposite direction, so neither axis takes longer than the other.
  sim.place(TILT_MAC, -30.0);
  dev->store(0);
  sim.place(PAN_MAC, 0.0);
  sim.place(TILT_MAC, 0.0);
  dev->start_move_to(0, std::nullopt, std::nullopt);
  const SimPlan pan = *sim.axis(PAN_MAC).state().plan;
  const SimPlan tilt = *sim.axis(TILT_MAC).state().plan;
  EXPECT_EQ(tilt.dist, -30.0);
  // Compared exactly: the direction is carried by dist alone, and speed and ramp are the same for
  // both signs.
  EXPECT_EQ(pan.v, tilt.v);
  EXPECT_EQ(pan.acc, tilt.acc);
}

TEST(SimRigMove, ARigSentToTheSlotItStandsOnPlansOnlyTheAxesThatAreOff) {
  SimStepped sim;
  const auto dev = sim.rig();
  dev->store(0);
  dev->start_move_to(0, std::nullopt, std::nullopt);
  for (const std::string& mac : {PAN_MAC, TILT_MAC, SLIDER_MAC})
    EXPECT_FALSE(sim.axis(mac).has_plan()) << mac;
  // Lets the rig's delayed estimate catch up. It then answers 0.0 and not "no value", because a
  // move was sent even though no axis had to travel.
  sim.run(1.0);
  EXPECT_EQ(dev->estimated_duration(), 0.0);
  // 0.01 cm is still within the on-pose tolerance, and a slider alone would not move for less than
  // 0.05. A linked rig applies no such limit here and plans the small correction.
  sim.place(SLIDER_MAC, 12.01);
  dev->start_move_to(0, std::nullopt, std::nullopt);
  EXPECT_TRUE(sim.axis(SLIDER_MAC).has_plan());
  EXPECT_FALSE(sim.axis(PAN_MAC).has_plan());
}

}  // namespace
}  // namespace pivotta::testing

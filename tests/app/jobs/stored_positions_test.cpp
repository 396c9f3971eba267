// The stored positions on a real link and the scripted unit: slot names, the
// empty slots between two, the current slot a head reports, the slots held
// with the reading's fallback, and the route table of the move to a stored
// slot, with the numeric step-off of a linked rig.

#include "app/jobs/stored_positions.h"

#include <gtest/gtest.h>

#include "app/core/constants.h"
#include "tests/app/jobs/jobs_fixture.h"

namespace pivotta::testing {
namespace {

const daderuvid::MoveStyle STYLE{.speed = 0.4, .acceleration = 0.2};

// Spells a style in the form the scripted unit records it: speed, acceleration, loop. The order
// matters, because the tests compare the whole argument array at once.
Json style_json(const daderuvid::MoveStyle& s) {
  return Json::array({s.speed, s.acceleration, s.loop});
}

TEST(SlotName, NamesTheSixButtonsAndCountsLaterSlotsFromOne) {
  EXPECT_EQ(slot_name(std::nullopt), "no stored position");
  EXPECT_EQ(slot_name(0), "P1");
  EXPECT_EQ(slot_name(5), "P6");
  // Slots are counted from 0 while names count from 1: index 5 is the last button, P6, and index 6
  // is already slot 7.
  EXPECT_EQ(slot_name(6), "slot 7");
  EXPECT_EQ(slot_name(15), "slot 16");
  EXPECT_EQ(slot_names({1, 2, 6}), "P2, P3, slot 7");
  EXPECT_EQ(slot_names({}), "");
}

TEST(EmptyBetween, ListsTheEmptySlotsStrictlyBetweenInEitherOrder) {
  using V = std::vector<std::int64_t>;
  // Both ends are left out and the result is ascending whichever way the move goes: from 4 to 0
  // the slots between are 1, 2 and 3, and with 2 held the empty ones are 1 and 3.
  EXPECT_EQ(empty_between(4, 0, {0, 2, 4}), (V{1, 3}));
  EXPECT_EQ(empty_between(0, 4, {0, 2, 4}), (V{1, 3}));
  EXPECT_EQ(empty_between(1, 4, {1, 2, 4}), (V{3}));
  // Neighbouring or equal ends have nothing between them, so even with no slot held the list is
  // empty.
  EXPECT_EQ(empty_between(2, 3, {}), V{});
  EXPECT_EQ(empty_between(2, 2, {}), V{});
  EXPECT_EQ(empty_between(0, 5, {0, 1, 2, 3, 4, 5}), V{});
}

class StoredPositions : public JobsTest {};

TEST_F(StoredPositions, TheCurrentSlotIsNoneForSlotNoneANegativeSlotOrNothing) {
  const struct {
    std::optional<std::int64_t> raw;
    std::optional<std::int64_t> slot;
  } cases[] = {
      {std::nullopt, std::nullopt}, {SLOT_NONE, std::nullopt}, {-1, std::nullopt}, {-8, std::nullopt},
      {0, 0},                       {3, 3},                    {15, 15},
  };
  for (const auto& c : cases) {
    dev.script([&](DeviceScript& s) { s.current_slot_raw = c.raw; });
    EXPECT_EQ(current_slot(dev), c.slot) << (c.raw ? std::to_string(*c.raw) : "none");
  }
}

TEST_F(StoredPositions, TheSlotsHeldFallBackToTheReadingOnlyWhenTheListFails) {
  dev.hold({0, 2});
  dev.script([](DeviceScript& s) { s.status.stored_pose_slots = {1, 4}; });
  EXPECT_EQ(stored_slots(dev), (SlotSet{0, 2}));
  dev.fail("stored_slots", std::make_exception_ptr(RuntimeError("no answer")));
  EXPECT_EQ(stored_slots(dev), (SlotSet{1, 4})) << "the reading's list";

  // An empty list is the answer: a head in point mode lists none.
  dev.hold({});
  // The failure injected above no longer applies here: if it did, the fallback would return the
  // reading's {1, 4}. That is why the next step has to inject it again.
  EXPECT_EQ(stored_slots(dev), SlotSet{});
  // Neither list: nothing held.
  dev.script([](DeviceScript& s) { s.status.stored_pose_slots = {}; });
  dev.fail("stored_slots", std::make_exception_ptr(RuntimeError("no answer")));
  EXPECT_EQ(stored_slots(dev), SlotSet{});
}

TEST_F(StoredPositions, SendKeyposeHandsTheStartToTheUnit) {
  send_keypose(dev, 3, STYLE, 2);
  ASSERT_EQ(dev.calls("send_keypose").size(), 1u);
  EXPECT_EQ(dev.calls("send_keypose")[0].args, Json::array({3, style_json(STYLE), 2}));
}

// One move on a lone head: the slots held, the current slot it reports, the
// target and a preferred start, and the route taken with its one call, or the
// refusal.
struct RouteCase {
  const char* name;
  std::vector<std::int64_t> held;
  std::optional<std::int64_t> raw;
  std::int64_t slot;
  std::optional<std::int64_t> prefer = std::nullopt;
  std::string route = "";                          // empty: refused
  std::string method = "";                         // the call that starts the move
  std::optional<std::int64_t> start = std::nullopt;  // its start slot
  std::string refusal = "";
};

TEST_F(StoredPositions, TheMoveTakesTheStraightestRouteTheHeadAllows) {
  const std::string p2_empty =
      "the unit is on P1 and can't move straight to P4: P2 is empty in between. Store it, or move the rig a little "
      "with the joysticks (about 10 deg or 2 cm) and try again";
  // With no current slot, or a target at most one slot away, the route is plain and has no start.
  // Further off, every slot between must be held; then send_keypose starts from the target's
  // neighbour on the side of the approach: 0 to 3 starts at 2, 5 to 1 starts at 2, 7 to 5 starts
  // at 6. A preferred start replaces it if it is held and next to the target, so 4 serves for
  // target 3 while 5 does not. A gap leads to refusal, whatever the preferred start.
  const RouteCase cases[] = {
      {"no current slot, empty slots on the way", {0, 3}, std::nullopt, 3, {}, "plain", "start_move_to"},
      {"SLOT_NONE", {0, 3}, SLOT_NONE, 3, {}, "plain", "start_move_to"},
      {"a negative slot", {0, 3}, -1, 3, {}, "plain", "start_move_to"},
      {"on the target", {0, 1}, 1, 1, {}, "plain", "start_move_to"},
      {"on a neighbour below", {0, 1}, 0, 1, {}, "plain", "start_move_to"},
      {"on a neighbour above", {1, 2}, 2, 1, {}, "plain", "start_move_to"},
      {"P1 to P4 over P2, P3", {0, 1, 2, 3}, 0, 3, {}, "direct", "send_keypose", 2},
      {"preferred start P5", {0, 1, 2, 3, 4}, 0, 3, 4, "direct", "send_keypose", 4},
      {"a preferred start two away is passed over", {0, 1, 2, 3, 5}, 0, 3, 5, "direct", "send_keypose", 2},
      {"a preferred start not held is passed over", {0, 1, 2, 3}, 0, 3, 4, "direct", "send_keypose", 2},
      {"P6 to P2 with P1 empty", {1, 2, 3, 4, 5}, 5, 1, {}, "direct", "send_keypose", 2},
      // P5 is a stored neighbour too, but the way to it crosses P3 as well.
      {"the far neighbour behind the same empty slot",
       {0, 1, 3, 4},
       0,
       3,
       {},
       "",
       "",
       {},
       "the unit is on P1 and can't move straight to P4: P3 is empty in between. Store it, or move the rig a little "
       "with the joysticks (about 10 deg or 2 cm) and try again"},
      {"P2 empty", {0, 2, 3}, 0, 3, {}, "", "", {}, p2_empty},
      {"a stored neighbour behind an empty slot", {0, 2, 3}, 0, 3, 2, "", "", {}, p2_empty},
      {"P2 and P3 empty",
       {0, 3},
       0,
       3,
       {},
       "",
       "",
       {},
       "the unit is on P1 and can't move straight to P4: P2, P3 are empty in between. Store them, or move the rig a "
       "little with the joysticks (about 10 deg or 2 cm) and try again"},
      {"from P5 to P2 with P4 empty",
       {1, 2, 4},
       4,
       1,
       {},
       "",
       "",
       {},
       "the unit is on P5 and can't move straight to P2: P4 is empty in between. Store it, or move the rig a little "
       "with the joysticks (about 10 deg or 2 cm) and try again"},
      {"from slot 8 to P6", {5, 6, 7}, 7, 5, {}, "direct", "send_keypose", 6},
      {"the target holds nothing", {0, 1}, 0, 2, {}, "", "", {}, "P3 holds no stored position"},
  };
  const auto link = connected(HEAD_AXES);
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh unit for each row starts its call counts at zero, so the counts below belong to this
    // move alone; the link is shared.
    ScriptedUnitDevice unit(sim.clock());
    unit.hold(c.held);
    unit.script([&](DeviceScript& s) { s.current_slot_raw = c.raw; });
    std::string route;
    const std::string text = abort_text([&] { route = keypose_move(*link, unit, c.slot, STYLE, {.prefer_start = c.prefer}); });
    if (c.route.empty()) {
      EXPECT_EQ(text, c.refusal);
      EXPECT_EQ(unit.count("start_move_to") + unit.count("send_keypose"), 0u) << "nothing sent";
      continue;
    }
    EXPECT_EQ(text, "(no abort)");
    EXPECT_EQ(route, c.route);
    // The sum shows that one move was sent in all; the next check then says by which method, so
    // the other one was not called.
    ASSERT_EQ(unit.count("start_move_to") + unit.count("send_keypose"), 1u);
    ASSERT_EQ(unit.count(c.method), 1u);
    const Json start = c.start ? Json(*c.start) : Json(nullptr);
    EXPECT_EQ(unit.calls(c.method)[0].args, Json::array({c.slot, style_json(STYLE), start}));
  }
}

// Slot 2 isn't held, and that alone decides the refusal: the target is checked first, so the unit
// isn't asked for its current slot.
TEST_F(StoredPositions, ATargetWithoutAPoseIsRefusedBeforeTheCurrentSlotIsRead) {
  dev.hold({0});
  EXPECT_EQ(abort_text([&] { keypose_move(*connected(HEAD_AXES), dev, 2, STYLE); }), "P3 holds no stored position");
  EXPECT_EQ(dev.count("current_slot_raw"), 0u);
}

TEST_F(StoredPositions, TheStyleReachesThePoseGroupUnchanged) {
  dev.hold({0, 1});
  // The negative acceleration must arrive as it is: keypose_move neither clamps nor rejects a
  // style on its way to start_move_to.
  const daderuvid::MoveStyle odd{.speed = 1.5, .acceleration = -0.2};
  EXPECT_EQ(keypose_move(*connected(HEAD_AXES), dev, 1, odd), "plain");
  EXPECT_EQ(dev.calls("start_move_to").at(0).args, Json::array({1, style_json(odd), nullptr}));
}

TEST_F(StoredPositions, TheStoredPoseGroupsRefusalPassesOn) {
  dev.hold({0, 1});
  // The error keeps its type on the way out; it isn't turned into an abort, so a caller has to
  // handle ValueError as well as the abort.
  dev.fail("start_move_to", std::make_exception_ptr(ValueError("point mode")));
  EXPECT_THROW(keypose_move(*connected(HEAD_AXES), dev, 1, STYLE), ValueError);
}

// ---------------------------------------------------------------- the step-off of a linked rig

class StepOff : public JobsTest {
 protected:
  // A head on P1 with P3 and P4 stored and P2 empty, its pan at 10 degrees.
  void on_p1_with_p2_empty(ScriptedUnitDevice& unit, bool leaves_slot = true) {
    unit.hold({0, 2, 3});
    unit.script([&](DeviceScript& s) {
      s.current_slot_raw = 0;
      // Decides whether a numeric move takes the unit off its current slot. With false it still
      // counts as on P1 after the step, so the gap at P2 keeps blocking the way.
      s.numeric_leaves_slot = leaves_slot;
    });
    unit.simulate("pan", {.start = 10.0});
  }
  // The same text serves whether the step-off failed, wasn't asked for or couldn't be done: the
  // user is told of the gap, not of the attempt.
  std::string refusal() const {
    return "the unit is on P1 and can't move straight to P4: P2 is empty in between. Store it, or move the rig a "
           "little with the joysticks (about 10 deg or 2 cm) and try again";
  }
};

// From 10 degrees the step goes to 10 + 8 = 18. The unit has then left its slot, so the empty P2
// no longer counts and the move to slot 3 goes out as a plain start_move_to with a null start.
TEST_F(StepOff, ARigStepsItsPanEightDegreesOnAndThenMovesPlain) {
  const auto link = connected(RIG_AXES);
  on_p1_with_p2_empty(dev);
  report(*link);
  EXPECT_EQ(keypose_move(*link, dev, 3, STYLE, {.step_off = true}), "stepped off");
  ASSERT_EQ(dev.count("numeric_move"), 1u);
  EXPECT_EQ(dev.calls("numeric_move")[0].args, Json::array({"pan", 18.0}));
  EXPECT_NEAR(dev.position("pan"), 18.0, 0.1);
  ASSERT_EQ(dev.count("start_move_to"), 1u);
  EXPECT_EQ(dev.calls("start_move_to")[0].args, Json::array({3, style_json(STYLE), nullptr}));
  EXPECT_EQ(dev.count("send_keypose"), 0u);
}

TEST_F(StepOff, AHeadStillOnItsSlotAfterTheStepIsRefusedWithThePanMoved) {
  const auto link = connected(RIG_AXES);
  on_p1_with_p2_empty(dev, false);
  report(*link);
  EXPECT_EQ(abort_text([&] { keypose_move(*link, dev, 3, STYLE, {.step_off = true}); }), refusal());
  // The step itself was made and isn't taken back: there is one numeric move and no second one to
  // return the pan to 10 degrees.
  EXPECT_EQ(dev.count("numeric_move"), 1u);
  EXPECT_EQ(dev.count("start_move_to"), 0u);
}

// Each row takes away one thing the step-off needs: the request, a linked rig, a pan axis on it,
// or a pan reading. The rest stays in place, so a failure points at one condition.
TEST_F(StepOff, IsRefusedWithoutAnyMoveOffARigWithPan) {
  const struct {
    const char* name;
    std::map<std::string, std::string> axes;
    bool step_off;
    bool pan_reading;
  } cases[] = {
      {"step-off not asked", RIG_AXES, false, true},
      {"a lone head", HEAD_AXES, true, true},
      {"a rig without pan", {{"tilt", "TILT"}, {"slide", "SLIDE"}}, true, true},
      {"no pan reading", RIG_AXES, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUnitDevice unit(sim.clock());
    const auto link = connected(c.axes);
    if (c.pan_reading) {
      on_p1_with_p2_empty(unit);
    } else {
      // The same slots as in on_p1_with_p2_empty, but with no simulated pan, so there is no angle
      // to add the eight degrees to.
      unit.hold({0, 2, 3});
      unit.script([](DeviceScript& s) { s.current_slot_raw = 0; });
    }
    EXPECT_EQ(abort_text([&] { keypose_move(*link, unit, 3, STYLE, {.step_off = c.step_off}); }), refusal());
    EXPECT_EQ(unit.count("numeric_move") + unit.count("joystick") + unit.count("start_move_to"), 0u);
  }
}

}  // namespace
}  // namespace pivotta::testing

// The stored positions on the stepped, seeded simulator's linked rig: P1-P4
// stored one after another, the direct move from P1 to P4, the step-off from
// P1 with P2 empty, a store over a held slot, and the store faults.

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/jobs/store_checked.h"
#include "app/jobs/stored_positions.h"
#include "tests/app/jobs/jobs_fixture.h"

namespace pivotta::testing {
namespace {

const daderuvid::MoveStyle BRISK{.speed = 0.8, .acceleration = 0.2};

class SlotsOnSimulator : public JobsTest {
 protected:
  void SetUp() override {
    rig = sim.rig();
    link = connected(RIG_AXES);
    report(*link, *rig);
  }

  // Places the rig's pan and slide, at rest, and lets a reading come.
  void place(double pan, double slide) {
    sim.place(PAN_MAC, pan);
    sim.place(SLIDER_MAC, slide);
    sim.run(0.5);
    rig->refresh();
  }
  // Stores P1..P`count` at pan 0, 30, 60 ... and slide 2, 4, 6 ...; the
  // slots in `skip` are left empty.
  void store_row(std::int64_t count, const SlotSet& skip = {}) {
    for (std::int64_t s = 0; s < count; ++s) {
      if (skip.contains(s)) continue;
      place(30.0 * static_cast<double>(s), 2.0 + 2.0 * static_cast<double>(s));
      ASSERT_TRUE(store_checked(*link, *rig, s)) << slot_name(s);
    }
  }
  // Lets the rig move until it rests on `slot`; false when 60 s pass first.
  bool arrives_on(std::int64_t slot) {
    for (double t = 0.0; t < 60.0; t += 0.1) {
      sim.run(0.1);
      if (current_slot(*rig) == slot && rig->is_moving() == false) return true;
    }
    return false;
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const BridgeCall& call : bridge.calls("log")) {
      if (call.args.at(1) == std::string(C_WARN)) out.push_back(call.args.at(0).get<std::string>());
    }
    return out;
  }

  std::shared_ptr<SimDevice> rig;
  std::shared_ptr<UnitLink> link;
};

TEST_F(SlotsOnSimulator, P1ToP4AreStoredAndTheDirectMoveFromP1ArrivesOnP4) {
  store_row(4);
  EXPECT_EQ(stored_slots(*rig), (SlotSet{0, 1, 2, 3}));
  EXPECT_EQ(warnings(), std::vector<std::string>{});

  // From P4 to P1 and back: each way the head names the target's neighbour.
  EXPECT_EQ(keypose_move(*link, *rig, 0, BRISK), "direct");
  ASSERT_TRUE(arrives_on(0));
  EXPECT_EQ(keypose_move(*link, *rig, 3, BRISK), "direct");
  ASSERT_TRUE(arrives_on(3));
  const daderuvid::RigPose p4 = *rig->pose_in_slot(3);
  rig->refresh();
  EXPECT_NEAR(*rig->status().pose.slide_cm, *p4.slide_cm, 0.05);
}

TEST_F(SlotsOnSimulator, FromP1WithP2EmptyTheP4ButtonStepsOffAndGoesStraight) {
  store_row(4, {1});
  EXPECT_EQ(stored_slots(*rig), (SlotSet{0, 2, 3}));
  place(100.0, 10.0);
  EXPECT_EQ(keypose_move(*link, *rig, 0, BRISK), "plain") << "off every slot";
  ASSERT_TRUE(arrives_on(0));
  report(*link, *rig);
  const double before = *link->last_pos("pan");

  // Without the step-off the route is refused; nothing moves.
  const std::string refusal = abort_text([&] { keypose_move(*link, *rig, 3, BRISK); });
  EXPECT_EQ(refusal,
            "the unit is on P1 and can't move straight to P4: P2 is empty in between. Store it, or move the rig a "
            "little with the joysticks (about 10 deg or 2 cm) and try again");

  EXPECT_EQ(keypose_move(*link, *rig, 3, BRISK, {.step_off = true}), "stepped off");
  EXPECT_NEAR(*link->last_pos("pan") - before, STEP_OFF_PAN, 0.5) << "the pan stepped about 8 degrees on";
  ASSERT_TRUE(arrives_on(3));
}

TEST_F(SlotsOnSimulator, AStoreOverAHeldSlotKeepsTheOthers) {
  store_row(4);
  place(45.0, 3.0);
  EXPECT_TRUE(store_checked(*link, *rig, 1));
  EXPECT_EQ(stored_slots(*rig), (SlotSet{0, 1, 2, 3}));
  const daderuvid::RigPose p2 = *rig->pose_in_slot(1);
  EXPECT_NEAR(*p2.slide_cm, 3.0, 0.05);
  EXPECT_NEAR(*p2.pan_deg, 45.0, 0.1);
  EXPECT_EQ(warnings(), std::vector<std::string>{});
}

TEST_F(SlotsOnSimulator, WithoutTheInPlaceStoreTheWarningNamesTheLostSlots) {
  store_row(4);
  sim.faults().no_store_in_place(PAN_MAC);
  place(45.0, 3.0);
  EXPECT_TRUE(store_checked(*link, *rig, 1));
  EXPECT_EQ(stored_slots(*rig), (SlotSet{0, 1}));
  EXPECT_EQ(warnings(), (std::vector<std::string>{
                            "Pan ZudaREZ: Storing P2 cleared P3, P4 (the unit did this) -- store them again."}));
}

TEST_F(SlotsOnSimulator, AFailedStoreAnswersFalseAndWarnsNothing) {
  store_row(4);
  sim.faults().fail_store(PAN_MAC, 1);
  EXPECT_FALSE(store_checked(*link, *rig, 1));
  EXPECT_EQ(stored_slots(*rig), (SlotSet{0, 1, 2, 3}));
  EXPECT_EQ(warnings(), std::vector<std::string>{});
  // An empty slot with a failing store too.
  sim.faults().fail_store(PAN_MAC, 4);
  EXPECT_FALSE(store_checked(*link, *rig, 4));
  EXPECT_EQ(warnings(), std::vector<std::string>{});
}

}  // namespace
}  // namespace pivotta::testing

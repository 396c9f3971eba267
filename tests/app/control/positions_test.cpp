// The stored positions' decisions: which units take part, a slot's state over
// them, the four click cases and their texts, the answers' log lines and the
// clear menu.
#include "app/control/positions.h"

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta {
namespace {

using testing::ScriptedLink;
using testing::VirtualClock;

const std::string H = "02:5A:11:00:00:A1";  // pan head, or a rig's head
const std::string T = "02:5A:11:00:00:B2";  // tilt head
const std::string S = "02:5A:11:00:00:C3";  // slider

std::shared_ptr<ILink> link() { return std::make_shared<ScriptedLink>(std::make_shared<VirtualClock>()); }

std::vector<std::string> macs(const std::vector<PoseLink>& links) {
  std::vector<std::string> out;
  for (const PoseLink& pl : links) out.push_back(pl.mac);
  return out;
}

TEST(PoseLinks, OnePerDrivingLinkInTheLinksOrder) {
  ByKey<std::shared_ptr<ILink>> links;
  links[S] = link();
  links[H] = link();
  links[T] = link();  // connecting, or every axis of it went to another unit
  ByKey<AxisPlace> axes;
  axes["PAN"] = {H, "pan"};
  axes["SLIDE"] = {S, "slide"};
  EXPECT_EQ(macs(pose_links(axes, links)), (std::vector<std::string>{S, H}));

  // A linked rig drives three axes through one link and counts once.
  ByKey<AxisPlace> rig;
  rig["PAN"] = {H, "pan"};
  rig["TILT"] = {H, "tilt"};
  rig["SLIDE"] = {H, "slide"};
  EXPECT_EQ(macs(pose_links(rig, links)), (std::vector<std::string>{H}));

  // An axis whose unit has no link (it ended) brings nobody in.
  ByKey<std::shared_ptr<ILink>> none;
  EXPECT_TRUE(pose_links(axes, none).empty());
}

TEST(SlotState, OverThePoseLinks) {
  const std::vector<PoseLink> two{{H, link()}, {S, link()}};
  ByKey<StatusReport> status;
  status[H] = StatusReport{.pose_slots = {0, 2}};
  status[S] = StatusReport{.pose_slots = {0}};
  struct Case {
    std::int64_t slot;
    SlotState want;
  };
  for (const Case& c : std::vector<Case>{{0, {true, true}}, {2, {false, true}}, {1, {false, false}}, {5, {false, false}}}) {
    EXPECT_EQ(slot_state(two, status, c.slot), c.want) << c.slot;
  }
  // The other unit reports it too: full without any click.
  status[S] = StatusReport{.pose_slots = {0, 2}};
  EXPECT_EQ(slot_state(two, status, 2), (SlotState{true, true}));

  // No report yet, an empty one, one without slots: nothing held.
  ByKey<StatusReport> sparse;
  sparse[S] = StatusReport{};
  EXPECT_EQ(slot_state(two, sparse, 0), (SlotState{false, false}));
  sparse[H] = StatusReport{.pose_slots = {}};
  EXPECT_EQ(slot_state(two, sparse, 0), (SlotState{false, false}));
  EXPECT_EQ(slot_state({}, status, 0), (SlotState{false, false}));

  EXPECT_EQ(missing_units(two, status, 1), (std::vector<std::string>{H, S}));
  ByKey<StatusReport> one_on_s;
  one_on_s[S] = StatusReport{.pose_slots = {1}};
  EXPECT_EQ(missing_units(two, one_on_s, 1), (std::vector<std::string>{H}));
}

TEST(ClickPlan, TheFourCasesAndTheirTexts) {
  const SlotState none{false, false};
  const SlotState some{false, true};
  const SlotState full{true, true};
  const std::vector<std::string> missing{"Slider 00:C3", "Tilt ZudaREZ 00:B2"};

  // No unit, or busy: nothing at all.
  EXPECT_EQ(click_plan(0, false, false, false, full, 0, {}, 0.3, 0.25).kind, ClickKind::nothing);
  EXPECT_EQ(click_plan(0, true, true, true, full, 0, {}, 0.3, 0.25).kind, ClickKind::nothing);

  // A: empty, SET off.
  const ClickPlan a = click_plan(1, true, false, false, none, 0, {}, 0.3, 0.25);
  EXPECT_EQ(a.kind, ClickKind::store_empty);
  EXPECT_EQ(a.question, (Question{"Store P2", "P2 is empty. Store where the units are now as P2?"}));
  EXPECT_EQ(a.line, "Storing P2...");

  // B: SET on over an empty slot stores without a question.
  const ClickPlan b_empty = click_plan(1, true, false, true, none, 3, {}, 0.3, 0.25);
  EXPECT_EQ(b_empty.kind, ClickKind::store_armed);
  EXPECT_FALSE(b_empty.question);
  EXPECT_EQ(b_empty.line, "Storing P2...");

  // B over a held slot asks to replace; a key's slot adds the key paragraph.
  const std::string replace =
      "P3 already holds a position (it may have been set in the phone app). Replace it with where the units are now?";
  const ClickPlan b_key = click_plan(2, true, false, true, some, 3, {}, 0.3, 0.25);
  EXPECT_EQ(b_key.question, (Question{"Replace P3", replace + "\n\nP3 is also MOTION key K3: the key moves with it."}));
  const ClickPlan b_past = click_plan(2, true, false, true, full, 2, {}, 0.3, 0.25);
  EXPECT_EQ(b_past.question, (Question{"Replace P3", replace}));

  // C: on some units only, naming the others.
  const ClickPlan c = click_plan(0, true, false, false, some, 0, missing, 0.3, 0.25);
  EXPECT_EQ(c.kind, ClickKind::store_all);
  EXPECT_EQ(c.question->title, "Store P1");
  EXPECT_EQ(c.question->text,
            "P1 is stored on some units but not on Slider 00:C3, Tilt ZudaREZ 00:B2, so they can't move to it "
            "together. Store where ALL the units are now as P1?");
  EXPECT_EQ(c.line, "Storing P1 on all units...");

  // D: held by every unit: go, with no question.
  const ClickPlan d = click_plan(0, true, false, false, full, 0, {}, 0.3, 0.25);
  EXPECT_EQ(d.kind, ClickKind::go);
  EXPECT_FALSE(d.question);
  EXPECT_EQ(d.line, "Moving to P1 (speed 30%, acceleration 25%)...");
}

TEST(MovingLine, WholePercentsHalfToEven) {
  EXPECT_EQ(moving_line(5, 1.0, 0.05), "Moving to P6 (speed 100%, acceleration 5%)...");
  EXPECT_EQ(moving_line(0, 0.625, 0.375), "Moving to P1 (speed 62%, acceleration 38%)...");
}

TEST(StoredLine, TealWhenStoredRedWhenNot) {
  EXPECT_EQ(stored_line("Pan ZudaREZ 00:A1", 1, true), (ColouredLine{"Pan ZudaREZ 00:A1: P2 stored.", std::string(C_TEAL)}));
  EXPECT_EQ(stored_line("Slider", 5, false), (ColouredLine{"Slider: P6 was not stored by the unit.", std::string(C_RED)}));
}

TEST(MoveAnswer, AtTheSlotOnlyWhenTheLastUnitArrives) {
  const ColouredLine h_err{"Head: P1 -- timed out", std::string(C_RED)};
  const ColouredLine s_err{"Slider: P1 -- no route", std::string(C_RED)};
  const ColouredLine at{"At P1.", std::string(C_TEAL)};
  struct Step {
    std::string mac;
    std::string display;
    std::string outcome;
    std::vector<ColouredLine> want;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"error then arrival", {{H, "Head", "timed out", {h_err}}, {S, "Slider", "", {at}}}},
      {"arrival then error", {{S, "Slider", "", {}}, {H, "Head", "timed out", {h_err}}}},
      {"both arrive", {{H, "Head", "", {}}, {S, "Slider", "", {at}}}},
      {"both fail", {{H, "Head", "timed out", {h_err}}, {S, "Slider", "no route", {s_err}}}},
  };
  for (const Case& c : cases) {
    PendingMoves pending{{0, {H, S}}};
    for (const Step& s : c.steps) EXPECT_EQ(move_answer(pending, s.mac, s.display, 0, s.outcome), s.want) << c.name;
    EXPECT_TRUE(pending.empty()) << c.name;
  }

  // After STOP there is no entry: only an error is logged.
  PendingMoves none;
  EXPECT_EQ(move_answer(none, H, "Head", 0, "timed out"), (std::vector<ColouredLine>{h_err}));
  EXPECT_TRUE(move_answer(none, H, "Head", 0, "").empty());
  EXPECT_TRUE(none.empty());

  // A unit whose link ended leaves every set; the other's arrival then ends the move.
  PendingMoves two{{0, {H, S}}, {3, {H}}};
  forget_pending(two, H);
  EXPECT_EQ(two, (PendingMoves{{0, {S}}, {3, {}}}));
  EXPECT_EQ(move_answer(two, S, "Slider", 0, ""), (std::vector<ColouredLine>{at}));
  // A unit that is not in the set (another move's) changes nothing.
  PendingMoves other{{1, {S}}};
  EXPECT_TRUE(move_answer(other, H, "Head", 1, "").empty());
  EXPECT_EQ(other, (PendingMoves{{1, {S}}}));
}

TEST(ClearMenu, EntriesAndQuestions) {
  std::array<SlotState, POSE_SLOTS> states{};
  states[2].some = true;  // P3 on some unit
  states[4] = {true, true};  // P5 on all
  EXPECT_EQ(later_held(1, states), (std::vector<std::int64_t>{2, 4}));
  EXPECT_EQ(clear_entries(1, later_held(1, states)),
            (std::vector<std::string>{"Clear P2-P5  (the units clear the ones after it too)",
                                      "Clear all positions (P1-P6)"}));
  EXPECT_EQ(clear_question(1, later_held(1, states)),
            (Question{"Clear P2",
                      "Delete P2 on the connected units? (The phone app shares these positions.)\n\nThe units also "
                      "delete every position after it (P3, P5) -- that is how they keep them."}));

  // P6 alone: no range, no remark, no paragraph.
  states[5].some = true;
  EXPECT_TRUE(later_held(5, states).empty());
  EXPECT_EQ(clear_entries(5, {}), (std::vector<std::string>{"Clear P6", "Clear all positions (P1-P6)"}));
  EXPECT_EQ(clear_question(5, {}),
            (Question{"Clear P6", "Delete P6 on the connected units? (The phone app shares these positions.)"}));
  EXPECT_EQ(clear_all_question(),
            (Question{"Clear all positions", "Delete P1-P6 on the connected units? (The phone app shares these positions.)"}));
}

}  // namespace
}  // namespace pivotta

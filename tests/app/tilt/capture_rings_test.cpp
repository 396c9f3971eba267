// The capture rings: the plan's ring keys, Ring 1, the ring tilts line, the
// range check's texts, USE CAMERA NOW, the ring timer's rule and CHECK RINGS
// sequences press by press.
#include "app/tilt/capture_rings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/core/palette.h"

namespace pivotta {
namespace {

// Stands for a side of the travel with no limit. The fixture below opens both sides with it, so
// ring positions are refused only in the test that narrows the travel.
constexpr double INF = std::numeric_limits<double>::infinity();
const std::string WARN(C_WARN);
const std::string TEAL(C_TEAL);
const std::string RED(C_RED);

// Ring tests write tilt records as JSON text, the form they are stored in, so a case can leave out
// a key or give it an unusual value.
Json rec(const char* text) { return Json::parse(text); }

// The head angle grows as the camera looks down; level at 0, lowest 60, highest -30.
const Json REF = rec(R"({"level": 0.0, "lowest": 60.0, "highest": -30.0})");
// The head reads -5 (camera at +5.0), unwrapped 355.
const UnwrapRecord NOW{-5.0, 355.0};
// Unwrapped angle, camera pitch at that angle, and the sign of down. Pitch falls as the unwrapped
// angle rises: pitch(u) = 5 - (u - 355). The other way round, a pitch of -20 lies 25 degrees below
// +5, so it is at 355 + 25 = 380.
const PitchMap MAP{355.0, 5.0, 1.0};
// Those limits less a 3 degree margin, seen from that reading.
const Limits TRAVEL{333.0, 417.0};

// The travel of 333 to 417 turned into camera pitch through MAP: 5 - (417 - 355) = -57 and 5 -
// (333 - 355) = +27. The higher head angle gives the lower pitch, so the two ends swap places in
// the text.
const std::string USABLE = "the usable -57.0° to +27.0° (the tilt limits less a safety margin)";
// Begins with the full stop because it is joined straight onto the range text. Messages about a
// later ring end with it, while those about ring 1 carry their own advice.
const std::string FIT_ADVICE =
    ". Tilt per ring: + tilts up, - down. Use fewer rings, a smaller tilt per ring, or start from another tilt.";

// Both axes are present and the map is known by default, so a test names just the values it
// changes. Without a fourth argument, ring 1 stays wherever the camera stands when the check or
// the capture begins.
RingForm form(std::int64_t rings, double tilt, double slide = 0.0, double ring1 = RING1_AS_IS) {
  return {.rings = rings, .tilt = tilt, .slide = slide, .ring1 = ring1, .has_tilt = true, .has_slide = true,
          .tilt_ref = REF, .map = MAP};
}

// Camera degrees become head degrees through the sign of down, here +1, so a step of +10 up is -10
// for the head. The Ring 1 pitch of -20 becomes an absolute unwrapped angle, 355 + (5 - -20) =
// 380, not a wrapped reading. The slider step passes through unchanged.
TEST(RingPlanKeys, FromTheFieldsAndTheAxes) {
  EXPECT_EQ(pitch_map(REF, NOW), MAP);
  const RingKeys keys = ring_plan_keys(form(3, 10.0, 2.5, -20.0));
  EXPECT_EQ(keys, (RingKeys{3, 10.0, -10.0, 2.5, -20.0, 380.0}));
  EXPECT_EQ(keys.to_json().dump(),
            R"({"rings":3,"tilt_step":10.0,"tilt_step_head":-10.0,"slide_step":2.5,"tilt_ring1":-20.0,)"
            R"("tilt_ring1_head":380.0})");

  // AS IT IS up to -90.49; a pitch from -90.4.
  EXPECT_FALSE(ring1_pitch(form(2, 0.0, 0.0, -90.5)));
  EXPECT_FALSE(ring1_pitch(form(2, 0.0, 0.0, -90.49)));
  EXPECT_EQ(ring1_pitch(form(2, 0.0, 0.0, -90.4)), -90.4);

  // The fields still hold 10, 2.5 and 30, but a missing axis overrides them: its step is 0, and
  // without a tilt axis Ring 1 has neither a pitch nor a head angle. Old field values therefore
  // can't ask an absent axis to move.
  RingForm no_axes = form(2, 10.0, 2.5, 30.0);
  no_axes.has_tilt = false;
  no_axes.has_slide = false;
  EXPECT_EQ(ring_plan_keys(no_axes), (RingKeys{2, 0.0, 0.0, 0.0, std::nullopt, std::nullopt}));
  EXPECT_EQ(ring_plan_keys(no_axes).to_json()["tilt_ring1"], Json(nullptr));

  // Without usable limits the step is the head's own and there is no Ring 1 tilt.
  RingForm level_only = form(2, 10.0, 0.0, 30.0);
  // With just a level there is no telling which way is down, so the 10 can't be turned into camera
  // degrees. It goes to the head with its sign kept, and the Ring 1 pitch, which has meaning in
  // camera degrees alone, is dropped.
  level_only.tilt_ref = rec(R"({"level": 0.0})");
  level_only.map.reset();
  EXPECT_EQ(ring_plan_keys(level_only), (RingKeys{2, 10.0, 10.0, 0.0, std::nullopt, std::nullopt}));
  // With limits but no reading yet: a Ring 1 pitch, no head angle.
  RingForm unread = form(2, 10.0, 0.0, 30.0);
  // The pitch needs no more than the limits, but the head angle also needs the map, which is
  // anchored at a reading. Code that uses these keys must therefore allow for a pitch without a
  // head angle.
  unread.map.reset();
  EXPECT_EQ(ring_plan_keys(unread).tilt_ring1, 30.0);
  EXPECT_FALSE(ring_plan_keys(unread).tilt_ring1_head);
}

TEST(AtRing1, WithinHalfADegreeOfTheRing1HeadAngle) {
  const RingKeys set = ring_plan_keys(form(2, 0.0, 0.0, -20.0));  // head 380
  EXPECT_FALSE(at_ring1(set, MAP));
  EXPECT_TRUE(at_ring1(set, PitchMap{380.5, -20.5, 1.0}));
  EXPECT_FALSE(at_ring1(set, PitchMap{380.6, -20.6, 1.0}));
  EXPECT_TRUE(at_ring1(set, std::nullopt));
  EXPECT_TRUE(at_ring1(ring_plan_keys(form(2, 0.0)), MAP));
}

// Ring n is at the ring 1 pitch plus (n - 1) steps, in camera degrees. With -15 from +5 that gives
// +5, -10 and -25. The words in brackets tell where ring 1 came from: the tilt that was set, the
// start of a check under way, or the camera now.
TEST(RingTilts, EachRingsCameraTiltFromWhereRing1Is) {
  EXPECT_EQ(ring_tilts(ring_plan_keys(form(3, -15.0)), MAP, std::nullopt),
            "Ring tilts: 1 at +5.0° (the camera now), 2 at -10.0°, 3 at -25.0°.");
  EXPECT_EQ(ring_tilts(ring_plan_keys(form(2, 10.0, 0.0, -20.0)), MAP, std::nullopt),
            "Ring tilts: 1 at -20.0° (set), 2 at -10.0°.");
  // The check began at unwrapped 345, which the map turns into 5 - (345 - 355) = +15. Ring 1 is
  // counted from that start and not from the present +5, because the rig has moved since the check
  // began.
  EXPECT_EQ(ring_tilts(ring_plan_keys(form(2, 10.0)), MAP, RingCheck{2, 345.0, std::nullopt}),
            "Ring tilts: 1 at +15.0° (where CHECK RINGS started), 2 at +25.0°.");
  // A tilt that rounds to zero is plus zero.
  EXPECT_EQ(ring_tilts(ring_plan_keys(form(2, 0.0)), PitchMap{0.04, -0.04, 1.0}, std::nullopt),
            "Ring tilts: 1 at +0.0° (the camera now), 2 at +0.0°.");
  // A single ring gets a line when its tilt was set, since it will move the camera. Without a set
  // tilt the step of 10 has no second ring to act on, so the text is empty, as it is when there is
  // no map to count from.
  EXPECT_EQ(ring_tilts(ring_plan_keys(form(1, 0.0, 0.0, 12.0)), MAP, std::nullopt),
            "Ring tilts: 1 at +12.0° (set).");
  EXPECT_EQ(ring_tilts(ring_plan_keys(form(1, 10.0)), MAP, std::nullopt), "");
  EXPECT_EQ(ring_tilts(ring_plan_keys(form(3, 10.0)), std::nullopt, std::nullopt), "");
}

TEST(RingsOutsideLimits, EveryReason) {
  // The complete case: with all five values in place the rings can be checked. The blocks further
  // down change or remove one of them at a time to show what each contributes.
  const TiltTravel head{true, REF, true, TRAVEL, NOW};
  struct Case {
    const char* name;
    RingKeys plan;
    std::optional<RingCheck> check;
    std::string why;
  };
  // Traced from +5: three rings of -30 end at -55, inside -57; three of -31 end exactly at -57,
  // and the end itself is allowed; four of -30 end at -85. A check begun at 320 puts ring 1 at
  // +40, above +27. When ring 1 itself is outside, the message is about ring 1 and gives no step
  // advice. Five rings with a zero step, or one ring with a step of 50, tilt nothing and pass.
  const Case cases[] = {
      {"all inside", ring_plan_keys(form(3, -30.0)), std::nullopt, ""},
      {"the last ring exactly on the end", ring_plan_keys(form(3, -31.0)), std::nullopt, ""},
      {"the last ring outside", ring_plan_keys(form(4, -30.0)), std::nullopt,
       "Ring 4 would tilt the camera to -85.0° (ring 1, the camera's tilt now, is at +5.0°), outside " + USABLE +
           FIT_ADVICE},
      {"ring 1 where the check started", ring_plan_keys(form(2, -10.0)), RingCheck{2, 320.0, std::nullopt},
       "Ring 1 (where CHECK RINGS started) is at +40.0°, outside " + USABLE +
           ". Set a Ring 1 tilt inside that range, or joystick the camera to the first ring's framing, then CHECK "
           "RINGS."},
      {"a Ring 1 tilt outside", ring_plan_keys(form(2, -10.0, 0.0, 30.0)), std::nullopt,
       "Ring 1 (your Ring 1 tilt) is at +30.0°, outside " + USABLE +
           ". Set a Ring 1 tilt inside that range, then CHECK RINGS."},
      {"a Ring 1 tilt inside, the last ring outside", ring_plan_keys(form(3, 20.0, 0.0, 20.0)), std::nullopt,
       "Ring 3 would tilt the camera to +60.0° (ring 1, your Ring 1 tilt, is at +20.0°), outside " + USABLE +
           FIT_ADVICE},
      {"rings that do not tilt", ring_plan_keys(form(5, 0.0)), std::nullopt, ""},
      {"one ring", ring_plan_keys(form(1, 50.0)), std::nullopt, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(rings_outside_limits(c.plan, head, c.check), c.why) << c.name;

  const RingKeys tilting = ring_plan_keys(form(4, -30.0));
  // An open side prints as an infinity.
  TiltTravel open = head;
  // With the upper end open, only angles below 333 are outside. A second ring at +35 needs 355 -
  // 30 = 325 and is refused, while four rings going down reach 445 and are accepted. The open head
  // side is the low end in pitch, hence the minus sign on the printed infinity.
  open.travel = Limits{333.0, INF};
  EXPECT_EQ(rings_outside_limits(ring_plan_keys(form(2, 30.0)), open, std::nullopt),
            "Ring 2 would tilt the camera to +35.0° (ring 1, the camera's tilt now, is at +5.0°), outside the usable "
            "-inf° to +27.0° (the tilt limits less a safety margin)" +
                FIT_ADVICE);
  EXPECT_EQ(rings_outside_limits(tilting, open, std::nullopt), "");

  TiltTravel unusable = head;
  // A lowest tilt 3 degrees from level, with no highest, doesn't settle which way is down, so
  // these limits can't be used. Unlike the cases below, this gives a message, because the rings
  // would tilt the camera with nothing to measure them against.
  unusable.ref = rec(R"({"level": 0.0, "lowest": 3.0})");
  EXPECT_EQ(rings_outside_limits(tilting, unusable, std::nullopt),
            "Set the tilt limits first (CONTROL tab, TILT row): the rings tilt the camera. Or set Tilt per ring to 0.");
  // Nothing to check against.
  for (TiltTravel t : {TiltTravel{false, REF, true, TRAVEL, NOW}, TiltTravel{true, REF, false, TRAVEL, NOW},
                       TiltTravel{true, REF, true, std::nullopt, NOW}, TiltTravel{true, REF, true, TRAVEL, std::nullopt}}) {
    EXPECT_EQ(rings_outside_limits(tilting, t, std::nullopt), "");
  }
}

// The value goes back into the Ring 1 field, where anything from -90.49 down to -90.5 is read as
// AS IT IS. A tilt of -90.46 rounds to -90.5, so the value is held at -90.4 while the message
// still shows the rounded tilt. At the top, 95 is capped at 90. Without a map there is no value,
// just advice.
TEST(Ring1Now, TakesTheCameraTiltNowKeptOffAsItIs) {
  EXPECT_EQ(ring1_now(PitchMap{0.0, -90.46, 1.0}),
            (Ring1Now{-90.4, {"Ring 1 tilt set to the camera's tilt now: -90.5°.", TEAL}}));
  EXPECT_EQ(ring1_now(PitchMap{0.0, -0.04, 1.0}),
            (Ring1Now{0.0, {"Ring 1 tilt set to the camera's tilt now: +0.0°.", TEAL}}));
  EXPECT_EQ(ring1_now(PitchMap{0.0, 95.0, 1.0}).value, 90.0);
  EXPECT_EQ(ring1_now(std::nullopt),
            (Ring1Now{std::nullopt,
                      {"Ring 1 tilt: set the tilt limits first (CONTROL tab, SET LIMITS) and connect the tilt head.",
                       WARN}}));
}

// The arguments are busy, on the tab, the pitch now and the pitch last shown. Gaining or losing a
// reading counts as a change, while two missing readings do not. Being busy or on another tab
// blocks the refresh even though 5.1 differs from 5.0.
TEST(RingTick, OnlyIdleOnTheTurntableTabAndOnlyOnAChange) {
  EXPECT_TRUE(ring_tick_refreshes(false, true, 5.0, std::nullopt));
  EXPECT_TRUE(ring_tick_refreshes(false, true, std::nullopt, 5.0));
  EXPECT_TRUE(ring_tick_refreshes(false, true, 5.1, 5.0));
  EXPECT_FALSE(ring_tick_refreshes(false, true, 5.0, 5.0));
  EXPECT_FALSE(ring_tick_refreshes(false, true, std::nullopt, std::nullopt));
  EXPECT_FALSE(ring_tick_refreshes(true, true, 5.1, 5.0));
  EXPECT_FALSE(ring_tick_refreshes(false, false, 5.1, 5.0));
  // A pitch of -0.04 comes out as zero, so jitter this small around level does not look like a new
  // value to the rule above.
  EXPECT_EQ(pitch_now(PitchMap{0.0, -0.04, 1.0}), 0.0);
  EXPECT_EQ(pitch_now(PitchMap{10.0, 5.0, 1.0}), 5.0);
}

// The rig as CHECK RINGS sees it, press by press: the plan is built from the
// fields each time, and the check is kept between presses.
class CheckRings : public ::testing::Test {
 protected:
  // The range check and the ring 1 test both use the check as it was before this press, and the
  // step's result replaces it afterwards. Without that last assignment each press would count as
  // the first. The wrapped reading follows the map: at 345 it is -5 + (345 - 355) = -15, so both
  // describe the same position.
  CheckRingsStep press() {
    const RingKeys plan = ring_plan_keys(fields);
    const TiltTravel head{true, REF, true, travel, UnwrapRecord{-5.0 + (map.u0 - 355.0), map.u0}};
    CheckRingsInput in{busy, plan, rings_outside_limits(plan, head, check), at_ring1(plan, map), tilt, slide};
    CheckRingsStep step = check_rings_step(check, in);
    check = step.check;
    return step;
  }
  // Reads the same fields, map and check as a press but changes nothing, so a test can compare the
  // label with what the next press then does.
  std::string button() const {
    const RingKeys plan = ring_plan_keys(fields);
    return check_rings_text(check, fields.rings, plan.tilt_ring1.has_value(), at_ring1(plan, map));
  }
  // The tilt head stands at unwrapped `u`.
  void head_at(double u) {
    // Moves the head along the line of MAP, one degree of pitch down for each degree of angle up:
    // 345 gives +15. The map, the form's copy of it and the axis reading must change together, or
    // the plan and the moves would start from different positions. A press does not move the head,
    // so tests call this after it.
    map = PitchMap{u, 5.0 - (u - 355.0), 1.0};
    fields.map = map;
    tilt.now = u;
  }

  // The starting position for each test: two rings, +10 per ring, no slider step. The tilt axis
  // reads 355, the same as the map's anchor, and the slider stands at 12.
  RingForm fields = form(2, 10.0, 0.0);
  PitchMap map = MAP;
  Limits travel{-INF, INF};
  std::optional<RingCheck> check;
  bool busy = false;
  RingAxis tilt{true, true, 355.0};
  RingAxis slide{true, true, 12.0};
};

// Ring 2 is one step up, so the head goes to 355 - 10 = 345. The check remembers ring 2 and the
// starting positions of both axes, though the slider has no step and gets no move. On the last
// ring the next press returns to the stored 355 and ends the check, so the label is back to ring
// 2.
TEST_F(CheckRings, TwoRingsThereAndBack) {
  EXPECT_EQ(button(), "CHECK RINGS: GO TO RING 2");
  EXPECT_EQ(press(), (CheckRingsStep{{{"TILT", 345.0}},
                                     RingCheck{2, 355.0, 12.0},
                                     {{"CHECK RINGS: to ring 2 (tilt +10.00° from ring 1) -- check the framing.",
                                       TEAL}}}));
  EXPECT_EQ(button(), "CHECK RINGS: GO TO RING 1 (back to the start)");
  head_at(345.0);
  EXPECT_EQ(press(), (CheckRingsStep{{{"TILT", 355.0}},
                                     std::nullopt,
                                     {{"CHECK RINGS: to ring 1 (tilt +0.00° from ring 1) -- check the framing. Back "
                                       "at ring 1: START begins here.",
                                       TEAL}}}));
  EXPECT_EQ(button(), "CHECK RINGS: GO TO RING 2");
}

// The tilt move comes before the slider move. Targets count from the stored start and not from the
// last ring: ring 3 is 355 + 2 x 15 = 385 and, with the step changed to -1, 12 + 2 x -1 = 10.
// Counting from ring 2 at 14.5 would have given 13.5.
TEST_F(CheckRings, TiltThenSlideAndFewerRingsMidCheckGoBack) {
  fields = form(3, -15.0, 2.5);
  const CheckRingsStep first = press();
  EXPECT_EQ(first.moves, (std::vector<RingMove>{{"TILT", 370.0}, {"SLIDE", 14.5}}));
  EXPECT_EQ(first.lines.at(0).text,
            "CHECK RINGS: to ring 2 (tilt -15.00° from ring 1, slide +2.50 cm from ring 1) -- check the framing.");
  head_at(370.0);
  slide.now = 14.5;
  // The steps are read afresh: a changed slider step applies from this press.
  fields.slide = -1.0;
  EXPECT_EQ(press().moves, (std::vector<RingMove>{{"TILT", 385.0}, {"SLIDE", 10.0}}));
  EXPECT_EQ(check, (RingCheck{3, 355.0, 12.0}));
  // The check stands at ring 3 while the plan now has two rings. There is no next ring, so it goes
  // back to the stored start, the one position that doesn't depend on the changed fields.
  fields.rings = 2;
  EXPECT_EQ(button(), "CHECK RINGS: GO TO RING 1 (back to the start)");
  const CheckRingsStep back = press();
  EXPECT_EQ(back.moves, (std::vector<RingMove>{{"TILT", 355.0}, {"SLIDE", 12.0}}));
  EXPECT_EQ(back.lines.at(0).text,
            "CHECK RINGS: to ring 1 (tilt +0.00° from ring 1, slide +0.00 cm from ring 1) -- check the framing. Back "
            "at ring 1: START begins here.");
  EXPECT_FALSE(check);
}

// The first press just brings the camera to ring 1 and stores no check, so the next one begins
// there: ring 2 is at 380 - 10 = 370 and the stored start is 380. With a set tilt the text gives
// the camera's own pitch, not the distance from ring 1. The slider is left out, so its start stays
// empty.
TEST_F(CheckRings, ARing1TiltIsReachedFirstAndStartsTheCheckFromThere) {
  fields.ring1 = -20.0;  // head 380, the camera is at 355
  fields.has_slide = false;
  slide.mapped = false;
  EXPECT_EQ(button(), "CHECK RINGS: GO TO RING 1");
  EXPECT_EQ(press(), (CheckRingsStep{{{"TILT", 380.0}},
                                     std::nullopt,
                                     {{"CHECK RINGS: to ring 1 (tilt -20.0°) -- check the framing. Back at ring 1: "
                                       "START begins here.",
                                       TEAL}}}));
  // The reading is 0.4 degrees short of 380, inside the half degree that counts as being at ring
  // 1, so a head that stops slightly off isn't sent to ring 1 again.
  head_at(379.6);
  EXPECT_EQ(button(), "CHECK RINGS: GO TO RING 2");
  head_at(380.0);
  const CheckRingsStep second = press();
  EXPECT_EQ(second.moves, (std::vector<RingMove>{{"TILT", 370.0}}));
  EXPECT_EQ(second.lines.at(0).text, "CHECK RINGS: to ring 2 (tilt -10.0°) -- check the framing.");
  EXPECT_EQ(check, (RingCheck{2, 380.0, std::nullopt}));
}

TEST_F(CheckRings, OneRing) {
  // One ring and no Ring 1 tilt leave nothing to move to. The label still names ring 1, and the
  // press explains what to set instead of moving.
  fields.rings = 1;
  EXPECT_EQ(button(), "CHECK RINGS: GO TO RING 1 (back to the start)");
  EXPECT_EQ(press(), (CheckRingsStep{{},
                                     std::nullopt,
                                     {{"CHECK RINGS: set 2 or more rings with a tilt or slider step per ring, or a "
                                       "Ring 1 tilt.",
                                       WARN}}}));
  // A Ring 1 tilt of 0 is a real setting, not an empty one: level is 5 degrees below +5, at 360.
  // The head is left at 355 in this loop, so the second press sends the same move, and no check
  // begins, as there is no ring 2.
  fields.ring1 = 0.0;
  for (int i = 0; i < 2; ++i) {
    const CheckRingsStep step = press();
    EXPECT_EQ(step.moves, (std::vector<RingMove>{{"TILT", 360.0}}));
    EXPECT_EQ(step.lines.at(0).text,
              "CHECK RINGS: to ring 1 (tilt +0.0°) -- check the framing. Back at ring 1: START begins here.");
    EXPECT_FALSE(check);
  }
}

// The same range problem has two outcomes. With no check under way the press is refused in red and
// nothing moves. With one under way the rig has already left ring 1, so the problem is a warning
// and the rig is sent back.
TEST_F(CheckRings, RingsOutsideTheTravelAreRefusedOrSendTheRigBack) {
  travel = TRAVEL;
  fields = form(4, -30.0, 0.0);  // the last ring at 445, beyond 417
  const CheckRingsStep refused = press();
  EXPECT_TRUE(refused.moves.empty());
  ASSERT_EQ(refused.lines.size(), 1u);
  EXPECT_EQ(refused.lines[0].colour, RED);
  EXPECT_TRUE(refused.lines[0].text.starts_with("CHECK RINGS: Ring 4 would tilt the camera to -85.0°"));
  EXPECT_FALSE(check);

  // Three rings end at 355 + 60 = 415, inside 417, so the check may begin. Its state is asserted
  // with ASSERT because the rest of the test makes sense only with a check that started at 355.
  fields.rings = 3;
  press();
  ASSERT_EQ(check, (RingCheck{2, 355.0, 12.0}));
  head_at(385.0);
  fields.rings = 4;  // no longer fits from where the check started
  const CheckRingsStep back = press();
  ASSERT_EQ(back.lines.size(), 2u);
  EXPECT_EQ(back.lines[0].colour, WARN);
  EXPECT_TRUE(back.lines[0].text.starts_with("CHECK RINGS: Ring 4 would tilt the camera to -85.0° (ring 1, where "
                                             "CHECK RINGS started, is at +5.0°)"));
  EXPECT_TRUE(back.lines[0].text.ends_with("start from another tilt. Going back to ring 1 first."));
  EXPECT_EQ(back.moves, (std::vector<RingMove>{{"TILT", 355.0}}));
  EXPECT_TRUE(back.lines[1].text.ends_with(" Back at ring 1: START begins here."));
  EXPECT_FALSE(check);
}

// No line and no move, and the check comes back as it was passed in: empty stays empty, and one
// under way is kept, so a press during a move doesn't lose the start position.
TEST_F(CheckRings, PressesThatCannotActAreSilent) {
  busy = true;
  EXPECT_EQ(press(), (CheckRingsStep{{}, std::nullopt, {}}));
  busy = false;
  press();
  const std::optional<RingCheck> under_way = check;
  busy = true;
  EXPECT_EQ(press(), (CheckRingsStep{{}, under_way, {}}));
  busy = false;

  // The check is cleared so that these presses would begin a new one. A lost link and a missing
  // reading each stop it: without a reading there is no start to count the rings from or to return
  // to.
  check.reset();
  tilt.link = false;  // the tilt head's link is gone
  EXPECT_EQ(press(), (CheckRingsStep{{}, std::nullopt, {}}));
  tilt = {true, true, std::nullopt};  // no reading when the check began
  EXPECT_EQ(press(), (CheckRingsStep{{}, std::nullopt, {}}));
}

}  // namespace
}  // namespace pivotta

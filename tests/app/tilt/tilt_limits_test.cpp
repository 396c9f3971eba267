// The tilt limits: teach sequences with their refusals and advice, the record
// in a rig's frame, margins, the pitch band, the state texts, the ring step,
// the pitch map and the widget texts.
#include "app/tilt/tilt_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/errors.h"
#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "tests/support/app/utc_zone.h"

namespace pivotta {
namespace {

// A fixed time, so that the "when" text in the expected records is the same on each run.
constexpr double AT_0930 = 1797499805.0;  // 2026-12-17 09:30:05 UTC
const std::string WARN(C_WARN);
const std::string TEAL(C_TEAL);
// Expected after a limit is stored that leaves the way down settled. It is missing after a level,
// after a refusal, and after a lowest tilt that is too close to level.
const std::string DIRECTION_CHECK =
    "Check the direction now: tilt the camera UP a little by hand -- the PITCH readout must go UP (+). If it goes "
    "down, set the limits again.";

Json rec(const char* text) { return Json::parse(text); }

// One teach after another on one stored record, as the window keeps it.
class TeachSequence : public ::testing::Test {
 protected:
  // Teaches `key` at the reading and keeps the new record when there is one.
  TeachResult teach(const std::string& key, std::optional<double> reading, double focal = 0.0) {
    // The sign turns a rig's reading into the head's own angle. A focal of 0, the default here,
    // means that no lens is given.
    TeachResult r = teach_tilt_ref(stored, key, {.reading = reading, .sign = sign, .focal = focal, .wall = AT_0930});
    // A refusal carries no record, so the stored one stays as it was and the next teach builds on
    // it. That is what lets one test run a whole sequence.
    if (r.record) stored = *r.record;
    return r;
  }
  // Gives the braced lists a type to compare with, and its parentheses keep the commas inside them
  // from splitting the arguments of the test macros.
  static std::vector<TiltLine> lines(std::initializer_list<TiltLine> l) { return l; }

  // The "when" text carries no zone offset, so the expected 09:30:05 is right only when local time
  // is UTC.
  testing::UtcZone utc;
  Json stored = Json::object();
  // +1 for a head on its own. One test sets -1, for a rig whose angle runs against the head's.
  double sign = 1.0;
};

// Two distances from level matter. At 10.5 the lowest is 0.5 away, under 1 degree, and is refused.
// At 13.0 it is 3 away: stored, but too near to show which way is down, so the pitch limits stay
// empty. The highest at 4.0 is 6 away on the other side, which settles it.
TEST_F(TeachSequence, ALowestTooCloseIsRefusedThenStoredWithAdviceUntilAHighestSettlesIt) {
  EXPECT_EQ(teach("level", 10.0).lines, lines({{"Level set.", TEAL}}));
  EXPECT_EQ(stored, rec(R"({"level": 10.0, "when": "2026-12-17T09:30:05"})"));

  const TeachResult near = teach("lowest", 10.5);
  EXPECT_FALSE(near.record);
  EXPECT_EQ(near.lines,
            lines({{"That is within 1° of level -- tilt further before setting the lowest tilt.", WARN}}));

  EXPECT_EQ(teach("lowest", 13.0, 24.0).lines,
            lines({{"Lowest tilt set.", TEAL},
                   {"The lowest tilt is only 3.0° from level -- too close to tell which way is down. Tilt the camera "
                    "UP at least 5° and SET HIGHEST to settle it. Until then the tilt limits are not used.",
                    WARN}}));
  EXPECT_EQ(stored["lowest"], 13.0);
  EXPECT_EQ(stored["focal"], 24.0);
  EXPECT_FALSE(tilt_pitch_limits(stored, 3.0));

  EXPECT_EQ(teach("highest", 4.0).lines, lines({{"Highest tilt set.", TEAL}, {DIRECTION_CHECK, WARN}}));
  ASSERT_TRUE(tilt_ref_ok(stored));
  // Down is the side away from the highest: the head angle grows as the camera looks down.
  EXPECT_EQ(tilt_down_sign(stored), 1.0);
}

// With the lowest at -30, down is the minus side, so a highest of -40 contradicts it and is
// refused. The saved copy shows that the whole record is unchanged, not just the highest.
TEST_F(TeachSequence, ALimitOnTheSameSideAsTheOtherIsRefusedAndTheRecordKept) {
  teach("level", 0.0);
  teach("lowest", -30.0);
  teach("highest", 20.0);
  const Json before = stored;
  const TeachResult same = teach("highest", -40.0);
  EXPECT_FALSE(same.record);
  EXPECT_EQ(same.lines, lines({{"The highest tilt must be on the other side of level from the lowest -- tilt the "
                                "camera the other way.",
                                WARN}}));
  EXPECT_EQ(stored, before);
  // Re-teaching the lowest on its own side keeps the highest.
  EXPECT_EQ(teach("lowest", -35.0).lines, lines({{"Lowest tilt set.", TEAL}, {DIRECTION_CHECK, WARN}}));
  EXPECT_EQ(stored["highest"], 20.0);
  EXPECT_EQ(tilt_down_sign(stored), -1.0);
}

// Head readings jump from +180 to -180. The plain difference, -175 - 179 = -354, would put down on
// the minus side and far beyond the limits. Folded it is +6, enough to settle the direction, and
// the pitch there is -6.
TEST_F(TeachSequence, DifferencesAreFoldedAcrossTheHalfTurn) {
  teach("level", 179.0);
  // -175 is 6 degrees from 179 on the + side, not 354 on the - side.
  EXPECT_EQ(teach("lowest", -175.0).lines, lines({{"Lowest tilt set.", TEAL}, {DIRECTION_CHECK, WARN}}));
  EXPECT_EQ(tilt_down_sign(stored), 1.0);
  EXPECT_DOUBLE_EQ(pitch_of(stored, -175.0), -6.0);
}

// Both limits are judged by their distance from level, so a new level makes the old ones
// meaningless and they go. The lens stays: the later teaches pass a focal of 0, which does not
// overwrite the stored 35.
TEST_F(TeachSequence, ReteachingTheLevelDropsBothLimitsAndKeepsTheLens) {
  teach("level", 0.0);
  teach("lowest", -40.0, 35.0);
  teach("highest", 30.0);
  EXPECT_EQ(teach("level", 2.0).lines, lines({{"Level set.", TEAL}}));
  EXPECT_EQ(stored, rec(R"({"level": 2.0, "when": "2026-12-17T09:30:05", "focal": 35.0})"));
}

TEST_F(TeachSequence, ARigReadingIsStoredInTheHeadsOwnFrameAndShownInTheRigs) {
  sign = -1.0;
  teach("level", -12.3456);
  teach("lowest", 79.58);
  EXPECT_EQ(stored["level"], 12.346);
  EXPECT_EQ(stored["lowest"], -79.58);
  const Json seen = ref_in_frame(stored, -1.0);
  EXPECT_EQ(seen.at("lowest"), 79.58);
  EXPECT_EQ(seen.at("level"), -12.346);
  EXPECT_EQ(seen.at("when"), stored["when"]);
  // The head on its own reads the stored record as it is.
  EXPECT_EQ(ref_in_frame(stored, 1.0), stored);
  EXPECT_EQ(ref_in_frame(Json("junk"), -1.0), Json::object());
}

// These two keys don't depend on where the head stands, so they work before it has reported an
// angle. Keeping for a lens writes just the focal, with no time, and clearing leaves an empty
// object. Whole millimetres are shown without decimals.
TEST_F(TeachSequence, KeepingForTheLensAndClearingNeedNoReading) {
  EXPECT_EQ(teach("focal", std::nullopt, 24.0).lines, lines({{"Tilt limits kept for the 24 mm lens.", TEAL}}));
  EXPECT_EQ(stored, rec(R"({"focal": 24.0})"));
  EXPECT_EQ(teach("focal", std::nullopt, 35.5).lines, lines({{"Tilt limits kept for the 35.5 mm lens.", TEAL}}));
  EXPECT_EQ(teach("clear", std::nullopt).lines, lines({{"Tilt limits cleared.", WARN}}));
  EXPECT_EQ(stored, Json::object());
}

// The level needs a reading, and both limits need a level to measure from. A level stored as text
// counts as missing. A highest at 0.99 is just inside the 1 degree that is refused.
TEST_F(TeachSequence, RefusalsLeaveTheRecordAlone) {
  struct Case {
    const char* stored;
    const char* key;
    std::optional<double> reading;
    const char* line;
  };
  const Case cases[] = {
      {R"({"level": 0.0})", "level", std::nullopt, "The tilt head has not reported its angle yet."},
      {R"({})", "lowest", -20.0, "Set the level first: level the camera, then SET LEVEL."},
      {R"({"level": "0"})", "highest", 20.0, "Set the level first: level the camera, then SET LEVEL."},
      {R"({"level": 0.0})", "highest", 0.99, "That is within 1° of level -- tilt further before setting the highest tilt."},
  };
  for (const Case& c : cases) {
    stored = rec(c.stored);
    const TeachResult r = teach(c.key, c.reading);
    EXPECT_FALSE(r.record) << c.key;
    EXPECT_EQ(r.lines, lines({{c.line, WARN}})) << c.key;
    EXPECT_EQ(stored, rec(c.stored));
  }
  // An unknown key throws instead of returning a line, since keys come from the code and not from
  // anything the user types.
  EXPECT_THROW(teach("middle", 1.0), ValueError);
}

// A stored array is replaced by a new record instead of failing. In the second half the old level
// is unreadable but the limits are numbers, and they still go when a level is taught, because
// nothing says what they were measured from.
TEST_F(TeachSequence, ARecordOfTheWrongKindCountsAsEmpty) {
  stored = Json::array({1, 2});
  EXPECT_EQ(teach("level", 5.0).lines, lines({{"Level set.", TEAL}}));
  EXPECT_EQ(stored, rec(R"({"level": 5.0, "when": "2026-12-17T09:30:05"})"));
  stored = rec(R"({"level": "x", "lowest": -30.0, "highest": 20.0})");
  teach("level", 1.0);
  EXPECT_FALSE(stored.contains("lowest"));
  EXPECT_FALSE(stored.contains("highest"));
}

// Untuned heads get 3.0. With the second flag set the margin is 1.0, even though the record has an
// error of 9. A tuned head adds its carry-on and its landing error: 2.5 + 1.5 = 4.0. The last
// record would give 5 + 2 = 7, which is held to 6.0.
TEST(TiltMargin, SingleHeadsKeepTheirCarryOnAndLandingErrorWithinBounds) {
  EXPECT_EQ(tilt_margin(false, false, "tilt", Json()), 3.0);
  EXPECT_EQ(tilt_margin(true, true, "tilt", rec(R"({"err_max": 9.0})")), 1.0);
  EXPECT_EQ(tilt_margin(true, false, "tilt", Json()), 3.0);
  // Tuned: 2.5 carried on at the middle speed plus 1.5 landing error.
  const Json tuned = rec(R"({"rates": [[0.05, 1.0], [0.1, 2.0]], "coasts": [[0.05, 2.5], [0.1, 2.5]], "err_max": 1.5})");
  EXPECT_DOUBLE_EQ(tilt_margin(true, false, "tilt", tuned), 4.0);
  const Json wide = rec(R"({"rates": [[0.05, 1.0], [0.1, 2.0]], "coasts": [[0.05, 5.0], [0.1, 5.0]], "err_max": 2.0})");
  EXPECT_EQ(tilt_margin(true, false, "pan", wide), 6.0);
}

TEST(TiltPitchLimits, TheBandKeepsTheMarginAndClearanceInside) {
  const Json ref = rec(R"({"level": 0.0, "lowest": 60.0, "highest": -30.0})");
  EXPECT_EQ(tilt_pitch_limits(ref, 1.0), (PitchBand{-58.75, 28.75}));
  EXPECT_EQ(tilt_pitch_limits(ref, 3.0), (PitchBand{-56.75, 26.75}));
  EXPECT_EQ(tilt_pitch_limits(rec(R"({"level": 0.0, "lowest": 60.0})"), 3.0), (PitchBand{-56.75, 90.0}));
  // A highest beyond the top is capped; one close to level leaves the band unordered.
  EXPECT_EQ(tilt_pitch_limits(rec(R"({"level": 0.0, "lowest": 60.0, "highest": -120.0})"), 3.0)->highest, 90.0);
  // The margin is larger than the travel to either limit: -(6 - 6.25) = 0.25 and 1 - 6.25 = -5.25.
  // The band is returned with its lowest above its highest, so a caller has to check the order
  // before using it.
  EXPECT_EQ(tilt_pitch_limits(rec(R"({"level": 0.0, "lowest": 6.0, "highest": -1.0})"), 6.0),
            (PitchBand{0.25, -5.25}));
  EXPECT_FALSE(tilt_pitch_limits(rec(R"({"level": 0.0, "lowest": 3.0})"), 3.0));
}

TEST(TiltRefText, BothFormsOfEveryState) {
  struct Case {
    bool has_tilt;
    const char* ref;
    double margin;
    const char* long_text;
    const char* short_text;
  };
  // A missing head comes first, whatever the record holds. Next come no level, a level alone, and
  // a lowest 3 degrees away that leaves down unsettled. Of the usable records, 60.4 shows as -60
  // and -29.6 as +30, since pitches are rounded to whole degrees and take the camera's sign. A
  // focal of 0 leaves out the words about the lens.
  const Case cases[] = {
      {false, R"({"level": 0.0})", 3.0, "No tilt head connected.", "No tilt head connected."},
      {true, R"({})", 3.0, "Tilt limits: Not set. Panorama needs at least the level and the lowest tilt.",
       "Tilt limits: Not set."},
      {true, R"({"level": 1.0})", 3.0,
       "Tilt limits: Level set; now set the lowest tilt. Panorama needs at least the level and the lowest tilt.",
       "Tilt limits: Level set; now set the lowest tilt."},
      {true, R"({"level": 1.0, "lowest": 4.0})", 3.0,
       "Tilt limits: The lowest tilt is close to level, so the tool can't yet tell which way is down: also tilt the "
       "camera UP at least 5° and SET HIGHEST. Panorama needs at least the level and the lowest tilt.",
       "Tilt limits: The lowest tilt is close to level, so the tool can't yet tell which way is down: also tilt the "
       "camera UP at least 5° and SET HIGHEST."},
      {true, R"({"level": 0.0, "lowest": 60.4, "highest": -29.6, "focal": 24.0})", 3.0,
       "Level set. Lowest -60°, highest +30° (camera pitch; head angle up = camera down, set with a 24 mm lens). "
       "Moves keep 3.0° inside these limits.",
       "Tilt limits: lowest -60°, highest +30° (head angle up = camera down)."},
      {true, R"({"level": 0.0, "lowest": -60.4, "focal": 0.0})", 1.0,
       "Level set. Lowest -60°, highest not set (camera pitch; head angle up = camera up). Moves keep 1.0° inside "
       "these limits.",
       "Tilt limits: lowest -60°, highest not set (head angle up = camera up)."},
      {true, R"({"level": 0.0, "lowest": -20.0, "highest": 10.4, "focal": 35.5})", 3.0,
       "Level set. Lowest -20°, highest +10° (camera pitch; head angle up = camera up, set with a 35.5 mm lens). "
       "Moves keep 3.0° inside these limits.",
       "Tilt limits: lowest -20°, highest +10° (head angle up = camera up)."},
  };
  // The last argument picks the short form. It drops the advice about Panorama, the lens and the
  // margin but keeps which way the head angle runs.
  for (const Case& c : cases) {
    EXPECT_EQ(tilt_ref_text(c.has_tilt, rec(c.ref), c.margin), c.long_text);
    EXPECT_EQ(tilt_ref_text(c.has_tilt, rec(c.ref), c.margin, true), c.short_text);
  }
}

// If the head angle grows downwards, +10 up is -10 for the head; if it grows upwards, the step
// keeps its sign. With a lowest just 3 degrees from level, or no record, the direction is unknown
// and the step goes through unchanged as the head's own degrees.
TEST(TiltHeadStep, ACameraStepFollowsTheHeadsWayDown) {
  EXPECT_EQ(tilt_head_step(10.0, rec(R"({"level": 0.0, "lowest": 30.0})")), -10.0);
  EXPECT_EQ(tilt_head_step(10.0, rec(R"({"level": 0.0, "lowest": -30.0})")), 10.0);
  EXPECT_EQ(tilt_head_step(10.0, rec(R"({"level": 0.0, "lowest": 3.0})")), 10.0);
  EXPECT_EQ(tilt_head_step(-7.5, Json::object()), -7.5);
}

// The lowest is -150 - 170 = -320, folded to +40, so down is +. The reading -175 is likewise 15
// degrees past level and gives pitch -15. The map needs both a settled direction and a reading, so
// either one missing gives no map.
TEST(PitchMapTest, InverseMapsAnchoredAtTheReading) {
  const Json ref = rec(R"({"level": 170.0, "lowest": -150.0})");  // down is + (40 degrees on)
  EXPECT_FALSE(pitch_map(ref, std::nullopt));
  EXPECT_FALSE(pitch_map(rec(R"({"level": 0.0})"), UnwrapRecord{10.0, 10.0}));
  // The head stands at raw -175 (15 degrees below level), unwrapped as 545.
  const auto map = pitch_map(ref, UnwrapRecord{-175.0, 545.0});
  ASSERT_TRUE(map);
  EXPECT_EQ(map->u0, 545.0);
  EXPECT_DOUBLE_EQ(map->pitch(map->u0), pitch_of(ref, -175.0));
  EXPECT_DOUBLE_EQ(map->pitch(map->u0), -15.0);
  // Looking 10 degrees further down is 10 degrees on, never wrapped.
  EXPECT_DOUBLE_EQ(map->u_of(-25.0), 555.0);
  // Both directions use the same anchor and never fold, so an angle several turns away comes back
  // as itself. A folded inverse could send the head a whole turn the wrong way round.
  for (double u : {-1000.0, -0.5, 0.0, 545.0, 720.25}) EXPECT_DOUBLE_EQ(map->u_of(map->pitch(u)), u);
}

// Two records are used throughout: one that settles which way is down, and one with just a level.
// The first is shown in camera degrees and the second in the head's own.
TEST(TiltWidgets, RingLabelsLimitsButtonReadoutAndLens) {
  const Json ok = rec(R"({"level": 0.0, "lowest": -40.0, "focal": 50.0})");
  const Json level_only = rec(R"({"level": -179.0, "focal": 50.0})");
  EXPECT_EQ(tilt_labels(true, ok), (TiltLabels{true, "", "TILT PER RING (+ UP)",
                                               "Camera degrees: + tilts the camera up, - down (from the tilt limits' "
                                               "level)"}));
  // Without a head the Ring 1 field is disabled, but the step label still goes by the record,
  // which is usable here, and keeps its camera wording.
  const TiltLabels none = tilt_labels(false, ok);
  EXPECT_FALSE(none.ring1_enabled);
  EXPECT_EQ(none.ring1_tip, "Set the tilt limits first (CONTROL tab, SET LIMITS): Ring 1 tilt is in camera degrees.");
  EXPECT_EQ(none.tilt_label, "TILT PER RING (+ UP)");
  EXPECT_EQ(tilt_labels(true, level_only).tilt_label, "TILT PER RING (HEAD)");
  EXPECT_EQ(tilt_labels(true, level_only).tilt_tip,
            "The head's own degrees -- set the tilt limits (CONTROL tab) to use camera degrees, + = up");

  EXPECT_EQ(limits_button(ok, "Tilt limits: x."),
            (LimitsButton{"LIMITS SET", std::string(C_TEAL_LT),
                          "Tilt limits: x.  Click to set the level and the lowest / highest safe tilt by hand."}));
  EXPECT_EQ(limits_button(level_only, "T").text, "SET LIMITS...");
  EXPECT_EQ(limits_button(level_only, "T").colour, WARN);

  EXPECT_EQ(tilt_readout(std::nullopt, ok), "NO TILT HEAD");
  // 179 - (-179) = 358 folds to -2. With just a level the text says FROM LEVEL and not PITCH,
  // because the sign can't yet be called up or down. Without a level the angle stands alone.
  EXPECT_EQ(tilt_readout(179.0, level_only), "179.00°   FROM LEVEL -2.0°");
  EXPECT_EQ(tilt_readout(12.3456, Json::object()), "12.35°");
  EXPECT_EQ(tilt_readout(-4.0, ok), "-4.00°   PITCH -4.0°");

  // The offer to keep the limits for another lens appears when the focal differs from the stored
  // one by more than a small tolerance: 50.05 still counts as 50, while 50.1 does not. It also
  // needs usable limits and a stored focal to compare with.
  EXPECT_FALSE(keep_lens_shown(ok, 50.0));
  EXPECT_FALSE(keep_lens_shown(ok, 50.05));
  EXPECT_TRUE(keep_lens_shown(ok, 50.1));
  EXPECT_TRUE(keep_lens_shown(ok, 35.0));
  EXPECT_FALSE(keep_lens_shown(level_only, 35.0));
  EXPECT_FALSE(keep_lens_shown(rec(R"({"level": 0.0, "lowest": -40.0})"), 35.0));
}

}  // namespace
}  // namespace pivotta

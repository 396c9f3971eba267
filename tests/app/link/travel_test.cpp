// Travel limits, taught margins, unwrapping and the travel still to come: the
// pure rules, then the same through a link's own records.

#include "app/link/travel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/errors.h"
#include "tests/app/link/link_fixture.h"

namespace pivotta::testing {
namespace {

// A tilt model whose margin before clamping is `coast` + `err_max`.
Json tilt_profile(double coast, double err_max) {
  // The rate is 1.0 degree a second at MID_SPEED, so a second of extra run-on counts as exactly
  // one degree of carry-on in the tests that add one.
  return Json{{"rates", Json::array({Json::array({MID_SPEED, 1.0})})},
              {"coasts", Json::array({Json::array({MID_SPEED, coast})})},
              {"err_max", err_max}};
}

// ---------------------------------------------------------------- margins

TEST(TaughtMargin, IsTheMidSpeedCarryOnPlusTheLandingErrorWithinThreeAndSixDegrees) {
  // One case for each branch of the clamp: 1.2 + 0.5 = 1.7 is raised to 3.0, 3.5 + 1.0 = 4.5
  // passes unchanged, and 5.8 + 1.4 = 7.2 is cut to 6.0.
  const struct {
    double coast;
    double err_max;
    double margin;
  } cases[] = {{1.2, 0.5, 3.0}, {3.5, 1.0, 4.5}, {5.8, 1.4, 6.0}};
  for (const auto& c : cases) {
    const Model model("tilt", tilt_profile(c.coast, c.err_max));
    EXPECT_DOUBLE_EQ(taught_margin(model), c.margin) << c.coast << " + " << c.err_max;
  }
  // An untuned head carries on 0.816 degrees from MID_SPEED: the smallest margin.
  EXPECT_EQ(taught_margin(Model("tilt")), LIMIT_MARGIN_MIN);
}

TEST(TaughtMargin, IncludesTheRunOnLearnedOnTheConnection) {
  Model model("tilt", tilt_profile(1.2, 0.5));
  model.set_extra(-1.0, {{MID_SPEED, 2.5}});  // 2.5 s more at 1.0 degree a second
  // 1.2 of tuned coast, 2.5 s at 1.0 degree a second and 0.5 of landing error make 4.2. The sum
  // lies between 3 and 6, so the clamp cannot hide a missing term.
  EXPECT_DOUBLE_EQ(taught_margin(model), 4.2);
}

TEST(TaughtLimits, KeepTheReferencesPointsAndSkipWhatTiltRefOkRejects) {
  const Model model("tilt");
  // The fields compared are lowest, highest, level, margin and the sign of down. The sign is +1
  // here because lowest (40) lies above level (0), and the unknown key "note" is ignored.
  const auto full =
      taught_limits(rec(R"({"level": 0.0, "lowest": 40.0, "highest": -30.0, "note": "x"})"), model);
  EXPECT_EQ(full, (TaughtLimits{40.0, -30.0, 0.0, 3.0, 1.0}));
  // With lowest at -50, below the level, the sign turns to -1. Later the sign decides which end of
  // the travel the lowest point bounds.
  const auto up = taught_limits(rec(R"({"level": 0.0, "lowest": -50.0})"), model);
  EXPECT_EQ(up, (TaughtLimits{-50.0, std::nullopt, 0.0, 3.0, -1.0}));
  // An unusable highest costs only that side: the record is still accepted with its lowest and
  // level, and highest comes back as not taught.
  EXPECT_EQ(taught_limits(rec(R"({"level": 0.0, "lowest": 40.0, "highest": "up"})"), model)->highest,
            std::nullopt);
  // JSON text has no way to write infinity, so the value is put into the parsed object afterwards.
  Json infinite = rec(R"({"level": 0.0, "lowest": 40.0})");
  infinite["highest"] = INF;
  EXPECT_EQ(taught_limits(infinite, model)->highest, std::nullopt);
  // The whole record is refused when lowest is too near the level to tell the direction (0.5, and
  // still at 3.0), when highest is on the same side of the level as lowest (20 and 40), when the
  // level is missing, or when the record is no object.
  for (const char* bad :
       {R"({"level": 0.0, "lowest": 0.5})", R"({"level": 0.0, "lowest": 3.0})",
        R"({"level": 0.0, "lowest": 40.0, "highest": 20.0})", R"({"lowest": 40.0})", "[]"}) {
    EXPECT_EQ(taught_limits(rec(bad), model), std::nullopt) << bad;
  }
}

// ---------------------------------------------------------------- travel limits

TEST(TravelLimits, FollowTheTaughtAnglesIntoTheUnwrappedFrame) {
  // Each taught angle is placed at position + wrap(angle - raw) and then moved inward by the
  // margin. At raw 10 and position 370, lowest 40 becomes 370 + 30 - 4 = 396 and highest -30
  // becomes 370 - 40 + 4 = 334.
  const TaughtLimits down_up{40.0, -30.0, 0.0, 4.0, 1.0};
  const TaughtLimits no_high{40.0, std::nullopt, 0.0, 4.0, 1.0};
  const struct {
    const char* what;
    TaughtLimits taught;
    // The raw reading comes first, then the unwrapped position that belongs to it. The two differ
    // by whole turns.
    UnwrapRecord here;
    // No value means the margin stored with the taught limits. A number replaces it, and 0.0 is
    // such a number: it gives the bare taught angles.
    std::optional<double> margin;
    Limits expected;
  } cases[] = {
      {"down +1", down_up, {10.0, 10.0}, std::nullopt, {-26.0, 36.0}},
      {"one turn on", down_up, {10.0, 370.0}, std::nullopt, {334.0, 396.0}},
      {"down -1", {-50.0, 20.0, 0.0, 3.0, -1.0}, {0.0, 0.0}, std::nullopt, {-47.0, 17.0}},
      {"no highest", no_high, {10.0, 10.0}, std::nullopt, {-INF, 36.0}},
      {"no highest, down -1", {-50.0, std::nullopt, 0.0, 3.0, -1.0}, {0.0, 0.0}, std::nullopt, {-47.0, INF}},
      {"margin 1.0", down_up, {10.0, 10.0}, 1.0, {-29.0, 39.0}},
      {"margin 0.0", down_up, {10.0, 10.0}, 0.0, {-30.0, 40.0}},
      // wrap(170 - -170) = -20: the limit 20 degrees behind, not 340 ahead.
      {"wrap of 340", {170.0, std::nullopt, 0.0, 3.0, 1.0}, {-170.0, 190.0}, std::nullopt, {-INF, 167.0}},
      {"narrower than twice the margin",
       {15.0, 9.0, 10.0, 4.0, 1.0},
       {10.0, 10.0},
       std::nullopt,
       {13.0, 11.0}},
  };
  // The last case gives a low of 9 + 4 = 13 and a high of 15 - 4 = 11. The crossed pair is
  // returned as it is, neither swapped nor dropped, and travel_empty is what recognises it.
  for (const auto& c : cases) {
    EXPECT_EQ(travel_limits(std::nullopt, c.taught, c.here, c.margin), c.expected) << c.what;
  }
}

TEST(TravelLimits, ASlidersEndsServeAloneOrNarrowTheTaughtSides) {
  const Limits ends{0.4, 79.6};
  EXPECT_EQ(travel_limits(std::nullopt, std::nullopt, std::nullopt, std::nullopt), std::nullopt);
  // A slider's ends are already positions in its own frame, so neither the reading nor a margin
  // changes them.
  EXPECT_EQ(travel_limits(ends, std::nullopt, UnwrapRecord{5.0, 5.0}, std::nullopt), ends);
  const TaughtLimits taught{40.0, -30.0, 0.0, 4.0, 1.0};
  // Taught but no reading yet: the ends alone (none for a head).
  EXPECT_EQ(travel_limits(std::nullopt, taught, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(travel_limits(ends, taught, std::nullopt, std::nullopt), ends);
  // Both: the narrower bound of each side.
  EXPECT_EQ(travel_limits(ends, taught, UnwrapRecord{10.0, 10.0}, std::nullopt), (Limits{0.4, 36.0}));
  // The taught range here is -26 to 36. Both ends lie inside it, so the ends win on both sides,
  // whereas in the case before each source gave one bound.
  EXPECT_EQ(travel_limits(Limits{-10.0, 20.0}, taught, UnwrapRecord{10.0, 10.0}, std::nullopt),
            (Limits{-10.0, 20.0}));
}

// The margin is checked only once taught limits and a reading are both there to use it. With
// either one missing, a NaN margin goes unnoticed and the result is the same as without it.
TEST(TravelLimits, AMarginThatIsNoNumberFailsOnlyWhereItApplies) {
  const TaughtLimits taught{40.0, -30.0, 0.0, 4.0, 1.0};
  EXPECT_THROW(travel_limits(std::nullopt, taught, UnwrapRecord{10.0, 10.0}, NaN), ValueError);
  EXPECT_THROW(travel_limits(std::nullopt, taught, UnwrapRecord{10.0, 10.0}, INF), ValueError);
  EXPECT_EQ(travel_limits(Limits{0.4, 79.6}, std::nullopt, UnwrapRecord{1.0, 1.0}, NaN), (Limits{0.4, 79.6}));
  EXPECT_EQ(travel_limits(std::nullopt, taught, std::nullopt, NaN), std::nullopt);
}

TEST(TravelEmpty, IsALowAtOrAboveTheHigh) {
  EXPECT_TRUE(travel_empty({13.0, 11.0}));
  EXPECT_TRUE(travel_empty({11.0, 11.0}));
  // Every comparison with NaN is false, so a plain low >= high would call this range usable. An
  // unknown bound has to count as no travel.
  EXPECT_TRUE(travel_empty({NaN, 11.0}));
  EXPECT_FALSE(travel_empty({-26.0, 36.0}));
  EXPECT_FALSE(travel_empty({-INF, INF}));
}

TEST(LimitTravel, CountsWhatIsQueuedOneMoreCommandAndTheCarryOnTheLagDoesNotCover) {
  // 10 units a second and a carry-on of 3 at full speed.
  const Model model("slide", rec(R"({"rates": [[1.0, 10.0]], "coasts": [[1.0, 3.0]]})"));
  EXPECT_DOUBLE_EQ(limit_travel(model, 1.0, 1.0, 1.0), 6.5);  // 1 + 5.5 + max(0, 3 - 10)
  EXPECT_DOUBLE_EQ(limit_travel(model, 1.0, 1.0, 0.2), 7.5);  // 1 + 5.5 + (3 - 2)
  // Nothing is queued, and the 10 units covered by the lag exceed the carry-on of 3, so only the
  // share of the one further command remains.
  EXPECT_DOUBLE_EQ(limit_travel(model, 1.0, 0.0, 1.0), 5.5);
}

// ---------------------------------------------------------------- unwrapping

TEST(UnwrapStep, AddsTheFoldedStepOnATurningAxisAndTakesTheReadingOnTheSlider) {
  // From 179 to -179 the raw step is -358, which folds to +2 and gives 181; the way back folds
  // +358 to -2. Without a previous record the reading itself starts the frame, and a slider's
  // position is always its reading.
  const struct {
    std::optional<UnwrapRecord> last;
    double raw;
    bool angular;
    UnwrapRecord expected;
  } cases[] = {
      {std::nullopt, 179.0, true, {179.0, 179.0}},
      {UnwrapRecord{179.0, 179.0}, -179.0, true, {-179.0, 181.0}},
      {UnwrapRecord{-179.0, 181.0}, 179.0, true, {179.0, 179.0}},
      {UnwrapRecord{0.0, 0.0}, 180.0, true, {180.0, 180.0}},    // exactly +180 stays +180
      {UnwrapRecord{90.0, 90.0}, -90.0, true, {-90.0, -90.0}},  // exactly -180 stays -180
      {UnwrapRecord{10.0, 370.0}, 100.0, true, {100.0, 460.0}},
      {UnwrapRecord{12.0, 12.0}, 15.5, false, {15.5, 15.5}},
      {std::nullopt, 3.0, false, {3.0, 3.0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unwrap_step(c.last, c.raw, c.angular), c.expected) << c.raw;
  }
}

// ---------------------------------------------------------------- through the link

class LinkTravel : public LinkFixture {};

// The tilt profile gives a margin of 3.0 + 1.0 = 4.0. It enters the taught limits when the roles
// are set, while the limits themselves are worked out from the latest reading on each call.
TEST_F(LinkTravel, LimitsForReadsTheTaughtRecordAndTheLatestReading) {
  const auto link = connected();
  link->set_roles({}, Json{{"tilt", tilt_profile(3.0, 1.0)}}, "Rig",
                  rec(R"({"tilt": {"level": 0.0, "lowest": 40.0, "highest": -30.0}})"));
  EXPECT_EQ(link->taught_for("tilt"), (TaughtLimits{40.0, -30.0, 0.0, 4.0, 1.0}));
  // Taught, but no reading yet on this connection.
  EXPECT_EQ(link->limits_for("tilt", std::nullopt), std::nullopt);
  link->unwrapped("tilt", 10.0);
  EXPECT_EQ(link->limits_for("tilt", std::nullopt), (Limits{-26.0, 36.0}));
  EXPECT_EQ(link->limits_for("tilt", 1.0), (Limits{-29.0, 39.0}));
  EXPECT_EQ(link->limits_for("tilt", 0.0), (Limits{-30.0, 40.0}));
  // One turn forward, back on the raw angle 10: the limits turned with it.
  for (const double raw : {100.0, -170.0, -80.0, 10.0}) link->unwrapped("tilt", raw);
  // The raw readings 100, -170, -80 and 10 are steps of 90 each, so the position runs 100, 190,
  // 280, 370. Each step has to stay within half a turn, or the folding would pick the wrong way
  // round.
  EXPECT_EQ(link->last_pos("tilt"), 370.0);
  EXPECT_EQ(link->limits_for("tilt", std::nullopt), (Limits{334.0, 396.0}));
  // Axes without taught limits or slider ends have none; a name that is no
  // device axis cannot get a model at all.
  EXPECT_EQ(link->limits_for("pan", std::nullopt), std::nullopt);
  EXPECT_THROW(link->limits_for("focus", std::nullopt), KeyError);
}

TEST_F(LinkTravel, TheTaughtLowestIsTakenAsTheCopyNearestTheAxis) {
  const auto link = connected();
  link->set_roles({}, Json::object(), "Rig", rec(R"({"tilt": {"level": 0.0, "lowest": 170.0}})"));
  for (const double raw : {10.0, 100.0, -170.0}) link->unwrapped("tilt", raw);
  EXPECT_EQ(link->unwrap_record("tilt"), (UnwrapRecord{-170.0, 190.0}));
  // The position is 190 at raw -170. The lowest point lies wrap(170 + 170) = -20 away, at 170, and
  // the default margin of 3 brings the limit to 167. The axis already stands beyond it, and the
  // side without a taught highest stays open.
  EXPECT_EQ(link->limits_for("tilt", std::nullopt), (Limits{-INF, 167.0}));
}

// The tuned ends 0 and 80 are each drawn in by 0.4. A list of any other length than two is not
// taken as ends, and the slider then has no limits at all.
TEST_F(LinkTravel, ASlidersTunedEndsAreItsTravel) {
  const auto link = connected({{"slide", "SLIDE"}});
  const struct {
    const char* profile;
    std::optional<Limits> expected;
  } cases[] = {
      {R"({"ends": [0.0, 80.0]})", Limits{0.4, 79.6}},
      {R"({"ends": [0.0]})", std::nullopt},
      {R"({"ends": [0.0, 40.0, 80.0]})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    link->set_roles({}, Json{{"slide", rec(c.profile)}}, "Slider", std::nullopt);
    EXPECT_EQ(link->limits_for("slide", std::nullopt), c.expected) << c.profile;
    // The slider's ends take no margin.
    EXPECT_EQ(link->limits_for("slide", 2.0), c.expected) << c.profile;
  }
}

TEST_F(LinkTravel, ATaughtRangeNarrowerThanTwiceTheMarginRefusesEveryMove) {
  const auto link = connected();
  link->set_roles({}, Json{{"tilt", tilt_profile(3.0, 1.0)}}, "Rig",
                  rec(R"({"tilt": {"level": 10.0, "lowest": 15.0, "highest": 9.0}})"));
  link->unwrapped("tilt", 10.0);
  const auto travel = link->limits_for("tilt", std::nullopt);
  ASSERT_TRUE(travel);
  // The margin of 4.0 moves 15 down to 11 and 9 up to 13. A range is still returned, because no
  // value would mean an axis without limits.
  EXPECT_EQ(*travel, (Limits{13.0, 11.0}));
  EXPECT_TRUE(travel_empty(*travel));
}

}  // namespace
}  // namespace pivotta::testing

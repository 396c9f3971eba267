// What a link learns on one connection: the pure blending rules, then the
// link's landings, leans, extra run-on, pushes and pulse gains, and forgetting.

#include "app/link/learning.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/core/helpers.h"
#include "tests/app/link/link_fixture.h"

namespace pivotta::testing {
namespace {

using Extras = std::map<int, std::map<double, double>>;

// One degree a second at 0.02 and ten at 0.2; the tuning expects a carry-on of
// 0.1 and 1.0 at those speeds.
const char* const PAN_PROFILE =
    R"({"rates": [[0.02, 1.0], [0.2, 10.0]], "coasts": [[0.02, 0.1], [0.2, 1.0]]})";

// ---------------------------------------------------------------- pure rules

TEST(LearningRules, TheLeanCapIsThreeTuningErrorsFourTolerancesOrOneDegree) {
  // The cap is the largest of the three figures, so one degree is its floor. An err_max of 0.5
  // lifts it to 3 x 0.5 = 1.5.
  EXPECT_EQ(lean_cap(Model("pan")), 1.0);    // 4 x 0.08 = 0.32 stays below 1.0
  EXPECT_EQ(lean_cap(Model("slide")), 1.0);  // 4 x 0.02
  EXPECT_EQ(lean_cap(Model("pan", rec(R"({"err_max": 0.5})"))), 1.5);
  // The new lean is the old one plus 0.3 of the miss, held within the cap on both sides: 0.6 + 0.6
  // = 1.2 becomes 1.0, and -3.0 becomes -1.5.
  EXPECT_EQ(next_lean(0.0, 2.0, 1.0), 0.6);
  EXPECT_EQ(next_lean(0.6, 2.0, 1.0), 1.0);
  EXPECT_EQ(next_lean(0.0, -10.0, 1.5), -1.5);
}

TEST(LearningRules, RunOnBlendsFastUpwardsAndSlowlyDownwards) {
  // Upwards 70 % of the difference is taken, 0.5 + 0.7 x 0.6 = 0.92; downwards 30 %, 0.5 - 0.3 x
  // 0.4 = 0.38.
  EXPECT_DOUBLE_EQ(next_carry(0.5, 1.1), 0.92);
  EXPECT_DOUBLE_EQ(next_carry(0.5, 0.1), 0.38);
  EXPECT_DOUBLE_EQ(next_carry(0.5, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(next_carry(0.0, 0.33333), 0.233);  // three decimals
  // The key is the speed without its sign, rounded to three decimals, so both directions at one
  // speed share a key and the side has to be kept apart from it.
  EXPECT_EQ(carry_key(-0.0249), 0.025);
  EXPECT_EQ(carry_key(0.02), 0.02);
}

TEST(LearningRules, AnObservedRunOnNeedsARateAndACarryOnAndIsClamped) {
  const Model model("pan", rec(PAN_PROFILE));
  const struct {
    double speed;
    std::optional<double> carried;
    std::optional<double> expected;
  } cases[] = {
      {0.2, 12.0, 1.1},          {0.2, 2.0, 0.1},
      {0.2, 0.5, -0.05},         {-0.2, 12.0, 1.1},
      {0.2, 100.0, 2.5},  // above the most: counted as the most
      {0.02, 0.001, -0.099},     {0.2, 0.0, std::nullopt},
      {0.2, -1.0, std::nullopt}, {0.2, std::nullopt, std::nullopt},
      {0.0, 1.0, std::nullopt},  // no rate at speed 0
      {0.2, NaN, std::nullopt},  {0.2, INF, std::nullopt},
      {NaN, 1.0, std::nullopt},
  };
  for (const auto& c : cases) {
    // The result is the carry-on beyond the tuning's, divided by the rate: (12.0 - 1.0) / 10 = 1.1
    // s at 0.2, and (0.001 - 0.1) / 1 = -0.099 s at 0.02. A carry-on that is missing, zero,
    // negative or not finite gives no figure at all, rather than a clamped one.
    const auto got = observed_extra(model, 1.0, c.speed, c.carried);
    // Has to be an ASSERT, as the lines below dereference both optionals. The -99 only stands in
    // the message for a missing carry-on.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.speed << " " << c.carried.value_or(-99);
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-12) << c.speed;
    }
  }
  // One that carried on far less than the tuning expects is held at -1.0 s.
  const Model slow("pan", rec(R"({"rates": [[0.2, 1.0]], "coasts": [[0.2, 5.0]]})"));
  // (0.5 - 5.0) / 1.0 = -4.5 s, raised to the lower bound.
  EXPECT_EQ(observed_extra(slow, -1.0, 0.2, 0.5), -1.0);
}

TEST(LearningRules, PulseGainsTakeHalfTheDifferenceWithinTheirRange) {
  // Half the difference, then held within 0.4 to 2.5: 1.0 + 4.5 = 5.5 becomes 2.5, and 0.5 - 0.25
  // = 0.25 becomes 0.4.
  EXPECT_EQ(next_pulse(1.0, 2.0), 1.5);
  EXPECT_EQ(next_pulse(1.0, 10.0), 2.5);
  EXPECT_EQ(next_pulse(0.5, 0.0), 0.4);
  EXPECT_EQ(next_pulse(1.0, 0.6), 0.8);
}

// ---------------------------------------------------------------- the link

class LinkLearning : public LinkFixture {
 protected:
  // Some tests call this again in mid-test to get a fresh link with nothing learned. Model
  // references taken before such a call belong to the old link and must be fetched anew.
  void SetUp() override {
    link = connected();
    link->set_roles({}, Json{{"pan", rec(PAN_PROFILE)}}, "Rig", std::nullopt);
  }
  // The carry-on that shows `extra` seconds beyond the tuning at 0.02 or 0.2.
  static double carried(double speed, double extra) {
    // The reverse of observed_extra for PAN_PROFILE: the expected carry-on plus the extra seconds
    // times the rate, so 1.1 s at 0.2 gives 1.0 + 11.0 = 12.0. Any speed other than exactly 0.02
    // is worked out with the figures for 0.2.
    return speed == 0.02 ? 0.1 + extra : 1.0 + extra * 10.0;
  }

  std::shared_ptr<UnitLink> link;
};

TEST_F(LinkLearning, TheNinthLandingDropsTheFirstAndTheListIsACopy) {
  EXPECT_EQ(link->landings("pan"), std::vector<double>{});
  for (int i = 1; i <= 9; ++i) link->note_landing("pan", 0.1 * i);
  link->note_landing("pan", NaN);
  const std::vector<double> kept = link->landings("pan");
  // Eight landings are kept. Had the NaN been taken as well, it would have pushed out 0.2 and
  // stood last.
  ASSERT_EQ(kept.size(), 8U);
  EXPECT_DOUBLE_EQ(kept.front(), 0.2);
  EXPECT_DOUBLE_EQ(kept.back(), 0.9);
  std::vector<double> changed = link->landings("pan");
  changed.clear();
  EXPECT_EQ(link->landings("pan"), kept);
  EXPECT_EQ(link->landings("tilt"), std::vector<double>{});
}

TEST_F(LinkLearning, LeansGrowByAThirdOfEachMissUpToTheirCap) {
  EXPECT_EQ(link->lean("pan", 1.0), 0.0);
  // Asking for a lean that was never learned answers 0.0 and must not create an entry.
  EXPECT_EQ(link->leans("pan"), (std::map<int, double>{}));
  Model& untuned = *link->model_for("tilt");
  link->learn_landing("tilt", 0.0, 2.0, untuned);  // a side of 0 teaches the + side
  EXPECT_DOUBLE_EQ(link->lean("tilt", 1.0), 0.6);
  EXPECT_DOUBLE_EQ(link->lean("tilt", 0.0), 0.6);
  // 0.6 + 0.6 = 1.2 is held at the 1.0 cap of a model without tuning, and the other side stays at
  // zero.
  link->learn_landing("tilt", 1.0, 2.0, untuned);
  EXPECT_EQ(link->lean("tilt", 1.0), 1.0);
  EXPECT_EQ(link->lean("tilt", -1.0), 0.0);

  // The cap comes from the model passed in, not from the link's own pan model: err_max 0.5 allows
  // 1.5, so 0.3 x -10.0 = -3.0 ends at -1.5.
  Model model("pan", rec(R"({"err_max": 0.5})"));
  link->learn_landing("pan", -1.0, -10.0, model);
  EXPECT_EQ(link->lean("pan", -1.0), -1.5);
  // Neither a miss nor a side that is NaN may change what was learned or add a side.
  link->learn_landing("pan", -1.0, NaN, model);
  link->learn_landing("pan", NaN, 1.0, model);
  EXPECT_EQ(link->leans("pan"), (std::map<int, double>{{-1, -1.5}}));
  EXPECT_EQ(link->leans("tilt"), (std::map<int, double>{{1, 1.0}}));
}

TEST_F(LinkLearning, RunOnAtANewSpeedStartsFromTheNearestLearnedSpeed) {
  const struct {
    double observed;
    double expected;
  } cases[] = {{1.1, 0.92}, {0.1, 0.38}};
  for (const auto& c : cases) {
    SetUp();
    Model& model = *link->model_for("pan");
    // An observed 0.5 / 0.7 blended upwards from zero stores 0.7 x 0.5 / 0.7 = 0.5, a round figure
    // to start the next speed from.
    link->learn_carry("pan", 1.0, 0.02, carried(0.02, 0.5 / 0.7), model);
    ASSERT_EQ(link->carry_extras("pan"), (Extras{{1, {{0.02, 0.5}}}}));
    // Speed 0.2 has no figure yet, so the blend starts from the 0.5 at 0.02 and gives 0.92 or
    // 0.38. Starting from zero would give 0.77 or 0.07.
    link->learn_carry("pan", 1.0, 0.2, carried(0.2, c.observed), model);
    EXPECT_EQ(link->carry_extras("pan"), (Extras{{1, {{0.02, 0.5}, {0.2, c.expected}}}})) << c.observed;
    // The model holds the same table, in the order the speeds were learned.
    EXPECT_EQ(*model.extra_table(1.0), (ExtraTable{{0.02, 0.5}, {0.2, c.expected}}));
    EXPECT_TRUE(model.extra_table(-1.0)->empty());
  }
}

TEST_F(LinkLearning, NothingIsLearnedWithoutACarryOnOrARate) {
  Model& model = *link->model_for("pan");
  const struct {
    double speed;
    std::optional<double> carried;
  } cases[] = {{0.2, 0.0}, {0.2, -0.4}, {0.2, std::nullopt}, {0.0, 1.0}, {0.2, NaN}, {INF, 1.0}};
  for (const auto& c : cases) link->learn_carry("pan", 1.0, c.speed, c.carried, model);
  // This carry-on would be a valid observation of 0.1 s, so the side being NaN is all that stops
  // it.
  link->learn_carry("pan", NaN, 0.2, 2.0, model);
  EXPECT_EQ(link->carry_extras("pan"), Extras{});
  EXPECT_TRUE(model.extra_table(1.0)->empty());
  EXPECT_TRUE(model.extra_table(-1.0)->empty());
}

TEST_F(LinkLearning, EveryLearnedRunOnStaysWithinItsRangeWithThreeDecimals) {
  Model& model = *link->model_for("pan");
  for (int i = 0; i < 20; ++i) {
    link->learn_carry("pan", -1.0, 0.2, carried(0.2, i % 3 == 0 ? 9.0 : -9.0), model);
    // 0.0249 is stored under the key 0.025, which is why the speeds are checked for three decimals
    // as well as the seconds.
    link->learn_carry("pan", -1.0, 0.0249, 0.1 + (i % 2 == 0 ? 7.77777 : -3.3333), model);
    for (const auto& [side, table] : link->carry_extras("pan")) {
      for (const auto& [speed, seconds] : table) {
        EXPECT_GE(seconds, -1.0);
        EXPECT_LE(seconds, CARRY_EXTRA_MAX);
        EXPECT_EQ(seconds, r3(seconds));
        EXPECT_EQ(speed, r3(speed));
      }
    }
  }
  // A first figure above the most counts as the most: 70 % of 2.5; below the least, 30 % of -1.0.
  SetUp();
  // The reference taken at the top belongs to the link before SetUp, so the model is fetched
  // again. 4.0 s counts as 2.5, and 0.7 x 2.5 = 1.75.
  link->learn_carry("pan", 1.0, 0.2, carried(0.2, 4.0), *link->model_for("pan"));
  // Carrying on 0.5 where the tuning expects 5.0 at 1.0 a second: 4.5 s short.
  Model slow("pan", rec(R"({"rates": [[0.2, 1.0]], "coasts": [[0.2, 5.0]]})"));
  link->learn_carry("pan", -1.0, 0.2, 0.5, slow);
  EXPECT_EQ(link->carry_extras("pan"), (Extras{{1, {{0.2, 1.75}}}, {-1, {{0.2, -0.3}}}}));
  // The figure goes both into the link's own record and into the table of the model passed in,
  // even though this one was built by the test.
  EXPECT_EQ(*slow.extra_table(-1.0), (ExtraTable{{0.2, -0.3}}));
}

TEST_F(LinkLearning, ChangingTheLearnedSummariesLeavesTheLinkAndTheModelAlone) {
  Model& model = *link->model_for("pan");
  link->learn_carry("pan", 1.0, 0.2, carried(0.2, 1.0), model);
  Extras copy = link->carry_extras("pan");
  // One write changes an existing figure and the next adds a new side, so a summary sharing its
  // data with the link would show in either way.
  copy[1][0.2] = 99.0;
  copy[-1][0.5] = 1.0;
  EXPECT_EQ(link->carry_extras("pan"), (Extras{{1, {{0.2, 0.7}}}}));
  EXPECT_EQ(*model.extra_table(1.0), (ExtraTable{{0.2, 0.7}}));
  EXPECT_EQ(link->carry_extras("tilt"), Extras{});
}

TEST_F(LinkLearning, ThePushOfTheLargestMagnitudeIsKeptWithItsSign) {
  EXPECT_EQ(link->pushes("pan"), 0.0);
  link->note_push("pan", 0.0);
  EXPECT_EQ(link->pushes("pan"), 0.0);
  const struct {
    double moved;
    double held;
  } steps[] = {{2.0, 2.0}, {-2.0, 2.0}, {1.5, 2.0}, {-3.0, -3.0}, {NaN, -3.0}, {INF, -3.0}, {2.9, -3.0}};
  // The steps build on each other, so their order matters. Only a strictly larger magnitude
  // replaces the held push: -2.0 ties with 2.0 and loses, -3.0 wins, and 2.9 is then too small.
  // NaN and infinity are passed over.
  for (const auto& s : steps) {
    link->note_push("pan", s.moved);
    EXPECT_EQ(link->pushes("pan"), s.held) << s.moved;
  }
  EXPECT_EQ(link->pushes("slide"), 0.0);
}

TEST_F(LinkLearning, PulseGainsStartAtOneAndAreHeldWithinTheirRange) {
  EXPECT_EQ(link->pulse_gain("pan", 1.0), 1.0);
  EXPECT_EQ(link->pulse_gains("pan"), (std::map<int, double>{}));
  const struct {
    double side;
    double k_obs;
    double gain;
  } steps[] = {{0.0, 2.0, 1.5},  {1.0, 10.0, 2.5}, {1.0, 2.5, 2.5}, {-1.0, 0.0, 0.5},
               {-1.0, 0.0, 0.4}, {-1.0, NaN, 0.4}, {-1.0, INF, 0.4}};
  // Each step starts from the gain the last one left on that side. Side 0 counts as the + side:
  // 1.0 to 1.5, then 1.5 + 4.25 = 5.75 held at 2.5. The - side starts from its own 1.0 and goes to
  // 0.5, then 0.25 is raised to 0.4, where the values that are not finite leave it.
  for (const auto& s : steps) {
    link->learn_pulse("pan", s.side, s.k_obs);
    EXPECT_EQ(link->pulse_gain("pan", s.side), s.gain) << s.side << " " << s.k_obs;
  }
  EXPECT_EQ(link->pulse_gains("pan"), (std::map<int, double>{{1, 2.5}, {-1, 0.4}}));
}

TEST_F(LinkLearning, ForgettingAnAxisDropsItsLeansPulseGainsAndRunOnButNotItsLandingsOrPushes) {
  // Leaves one entry of every kind on the axis, with the pulse gain on the - side and the lean and
  // run-on on the + side, so forgetting has to reach both sides.
  const auto teach = [this](const std::string& sdk) {
    Model& model = *link->model_for(sdk);
    link->learn_landing(sdk, 1.0, 1.0, model);
    link->learn_pulse(sdk, -1.0, 2.0);
    link->learn_carry(sdk, 1.0, 0.2, 5.0, model);
    link->note_landing(sdk, 0.2);
    link->note_push(sdk, 1.5);
  };
  for (const char* sdk : {"pan", "tilt", "slide"}) teach(sdk);
  link->forget_lean("tilt");
  EXPECT_EQ(link->leans("tilt"), (std::map<int, double>{}));
  EXPECT_EQ(link->pulse_gains("tilt"), (std::map<int, double>{}));
  // With its entry gone, the gain reads as the starting 1.0 again, not as the learned 1.5.
  EXPECT_EQ(link->pulse_gain("tilt", -1.0), 1.0);
  EXPECT_EQ(link->carry_extras("tilt"), Extras{});
  // The run-on lives in two places, the link's record and the model's table, and forgetting has to
  // empty both.
  EXPECT_TRUE(link->model_for("tilt")->extra_table(1.0)->empty());
  EXPECT_EQ(link->landings("tilt"), std::vector<double>{0.2});
  EXPECT_EQ(link->pushes("tilt"), 1.5);
  for (const char* sdk : {"pan", "slide"}) {
    EXPECT_EQ(link->leans(sdk).size(), 1U) << sdk;
    EXPECT_EQ(link->pulse_gains(sdk).size(), 1U) << sdk;
    EXPECT_EQ(link->carry_extras(sdk).size(), 1U) << sdk;
    EXPECT_FALSE(link->model_for(sdk)->extra_table(1.0)->empty()) << sdk;
  }

  // No axis name means all of them. Tilt was forgotten above, so pan and slide are the ones left
  // to check.
  link->forget_lean(std::nullopt);
  for (const char* sdk : {"pan", "slide"}) {
    EXPECT_EQ(link->leans(sdk), (std::map<int, double>{})) << sdk;
    EXPECT_EQ(link->pulse_gains(sdk), (std::map<int, double>{})) << sdk;
    EXPECT_EQ(link->carry_extras(sdk), Extras{}) << sdk;
    EXPECT_TRUE(link->model_for(sdk)->extra_table(1.0)->empty()) << sdk;
    EXPECT_EQ(link->landings(sdk), std::vector<double>{0.2}) << sdk;
    EXPECT_EQ(link->pushes(sdk), 1.5) << sdk;
  }
  // The forgotten run-on does not come back with the next models.
  link->set_roles({}, Json{{"pan", rec(PAN_PROFILE)}}, "Rig", std::nullopt);
  // Checked after the roles are set again, because an empty table in the earlier model alone would
  // not show that later ones start empty too.
  EXPECT_TRUE(link->model_for("pan")->extra_table(1.0)->empty());
}

}  // namespace
}  // namespace pivotta::testing

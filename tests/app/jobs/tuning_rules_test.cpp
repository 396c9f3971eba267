// The pure rules of Precision Tuning: the window and its fit into taught
// limits, the steady landing offset and the landing figures, the carry-on
// median and the combined list, and the texts the tab shows.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/tuning.h"

namespace pivotta::testing {
namespace {

using detail::clamp_window;
using detail::tune_window;

// pan_range counts for PAN alone: 100 with 45 gives 55 to 145, and without it 30 to each side.
// SLIDE takes 3 to each side and TILT 10, while TURN has no window. A start near zero is not
// wrapped, so 5 gives -25.
TEST(TuningRules, TheWindowFollowsTheAxisAndItsRole) {
  const struct {
    const char* sdk;
    const char* logical;
    double start;
    std::optional<double> pan_range;
    std::optional<Limits> window;
  } cases[] = {
      {"pan", "TURN", 12.0, 30.0, std::nullopt},
      {"slide", "TURN", 12.0, 30.0, std::nullopt},
      {"slide", "SLIDE", 10.0, 30.0, Limits{7.0, 13.0}},
      {"pan", "TILT", -5.0, 30.0, Limits{-15.0, 5.0}},
      {"tilt", "TILT", 0.0, 45.0, Limits{-10.0, 10.0}},
      {"pan", "PAN", 100.0, 45.0, Limits{55.0, 145.0}},
      {"pan", "PAN", 100.0, std::nullopt, Limits{70.0, 130.0}},
      {"pan", "PAN", 5.0, std::nullopt, Limits{-25.0, 35.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sdk) + " as " + c.logical);
    EXPECT_EQ(tune_window(c.sdk, c.logical, c.start, {.pan_range = c.pan_range}), c.window);
  }
}

// The wanted window is 0 to 20 in each case. Limits that begin at 5 cut it below, so it moves up
// whole to 5 to 25; limits of 5 to 15 are narrower than its 20 and are returned themselves.
TEST(TuningRules, AWindowSlidesAwayFromALimitRatherThanShrinking) {
  const struct {
    Limits lim;
    Limits out;
  } cases[] = {
      {{5.0, 100.0}, {5.0, 25.0}},     // cut below: slides up
      {{-100.0, 15.0}, {-5.0, 15.0}},  // cut above: slides down
      {{5.0, 15.0}, {5.0, 15.0}},      // wider than the limits: the limits
      {{-100.0, 100.0}, {0.0, 20.0}},  // inside: unchanged
      {{5.0, std::numeric_limits<double>::infinity()}, {5.0, 25.0}},  // a side without a limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lim.low << " .. " << c.lim.high);
    EXPECT_EQ(clamp_window({0.0, 20.0}, c.lim), c.out);
  }
}

// A mean that is small beside the errors counts as scatter and gives 0.0; otherwise the mean is
// the offset. A single error is its own mean, so -0.1 is kept, and an empty list gives 0.0.
TEST(TuningRules, AnOffsetIsSteadyOnlyWhenItStandsOutFromTheScatter) {
  const struct {
    std::vector<double> errors;
    double steady;
  } cases[] = {
      {{0.30, 0.28, 0.32}, 0.30},
      {{0.3, -0.2, 0.1}, 0.0},  // mean 0.067 within 0.3 x 0.3
      {{0.0, 0.0}, 0.0},
      {{}, 0.0},
      {{-0.1}, -0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errors.size());
    EXPECT_NEAR(detail::steady(c.errors), c.steady, 1e-12);
  }
}

// The values may come unsorted. Of two, the upper is taken, so 0.1 and 0.3 give 0.3 and not their
// mean.
TEST(TuningRules, TheCarryOnIsTheMiddleOrTheUpperOfTheTwoMiddleValues) {
  EXPECT_EQ(detail::carry_median({0.1, 0.3, 0.2}), 0.2);
  EXPECT_EQ(detail::carry_median({0.1, 0.3}), 0.3);
  EXPECT_EQ(detail::carry_median({0.4}), 0.4);
}

// At speed 0.02 both sides have a value and 0.15 wins over 0.1; a speed found on one side is taken
// as it is. The drop from 0.5 to 0.4 stays until monotone() lifts it to 0.5.
TEST(TuningRules, TheCombinedListTakesTheLargerSideAndIsNotMadeMonotone) {
  const SpeedPoints pos{{0.02, 0.1}, {0.1, 0.5}, {0.2, 0.4}};
  const SpeedPoints neg{{0.02, 0.15}, {0.4, 1.2}};
  EXPECT_EQ(detail::combine_coasts(pos, neg), (SpeedPoints{{0.02, 0.15}, {0.1, 0.5}, {0.2, 0.4}, {0.4, 1.2}}));
  EXPECT_EQ(detail::combine_coasts({}, neg), neg);
  EXPECT_EQ(monotone(detail::combine_coasts(pos, {})), (SpeedPoints{{0.02, 0.1}, {0.1, 0.5}, {0.2, 0.5}}))
      << "the model's list is monotone, the record's is not";
}

// The first side has a steady 0.30, which leaves errors of 0.0, 0.02 and 0.02; the second side's
// offset is 0.0, so its errors count in full. err_raw_max is taken before the offsets come off,
// hence 0.32 against an err_max of 0.1.
TEST(TuningRules, LandingFiguresTakeEachSidesSteadyOffsetOff) {
  const std::optional<LandingFigures> f =
      detail::landing_figures({{0.30, 0.28, 0.32}, {-0.1, 0.05, 0.02}}, {4.0, 5.0, 6.0, 5.0, 5.0, 5.0}, 1.0);
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->bias_pos, 0.30, 1e-12);
  EXPECT_EQ(f->bias_neg, 0.0);  // mean -0.01: scatter
  EXPECT_NEAR(f->bias, 0.15, 1e-12);
  EXPECT_NEAR(f->err_mean, (0.0 + 0.02 + 0.02 + 0.1 + 0.05 + 0.02) / 6.0, 1e-12);
  EXPECT_NEAR(f->err_max, 0.1, 1e-12);
  EXPECT_NEAR(f->err_raw_max, 0.32, 1e-12);
  EXPECT_NEAR(f->step_s, 5.0, 1e-12);
  EXPECT_EQ(f->step, 1.0);

  // A side without landings counts as 0.0 in the mean of the two sizes: (0.0 + 0.2) / 2 = 0.1.
  const std::optional<LandingFigures> one_side = detail::landing_figures({{}, {-0.2}}, {3.0}, 5.0);
  ASSERT_TRUE(one_side);
  EXPECT_EQ(one_side->bias_pos, 0.0);
  EXPECT_NEAR(one_side->bias_neg, -0.2, 1e-12);
  EXPECT_NEAR(one_side->bias, 0.1, 1e-12);
  EXPECT_EQ(one_side->err_max, 0.0);
  EXPECT_FALSE(detail::landing_figures({}, {}, 1.0));
}

TEST(TuningRules, TheTabsTextsAndTheBurstTags) {
  const struct {
    double speed;
    const char* text;
  } percents[] = {{0.003, "0.3%"}, {0.005, "0.5%"}, {0.01, "1.0%"}, {0.05, "5.0%"}, {0.6, "60.0%"}};
  for (const auto& c : percents) EXPECT_EQ(detail::percent_text(c.speed), c.text);

  // The burst number is padded to two digits but not cut to them, as 104 shows.
  EXPECT_EQ(detail::burst_tag(3, 0.1, -1.0), "03_0.10_-");
  EXPECT_EQ(detail::burst_tag(12, 0.02, 1.0), "12_0.02_+");
  EXPECT_EQ(detail::burst_tag(104, 0.4, 1.0), "104_0.40_+");

  EXPECT_EQ(detail::landing_text(2, 6, 1.0, 0.05, "cm"), "landing test 2 of 6 (+): 0.05 cm");
  EXPECT_EQ(detail::landing_text(5, 6, -1.0, -0.12500001, "°"), "landing test 5 of 6 (-): -0.125 °");
  EXPECT_EQ(detail::landing_text(6, 6, -1.0, std::nullopt, "°"), "landing test 6 of 6 (-): None °");
}

}  // namespace
}  // namespace pivotta::testing

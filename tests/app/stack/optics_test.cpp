// The focus stack's optics and positions: the formulas at the floors and the
// thresholds, f-number texts, and the even positions by step and by count.
#include "app/stack/optics.h"

#include <gtest/gtest.h>

namespace pivotta {
namespace {

TEST(StackOptics, FloorsOfTheMagnification) {
  // below 0.01 the depth of field is that of 0.01; the Airy disk has no such floor
  EXPECT_DOUBLE_EQ(stack_dof_mm(0.0, 8.0, 36.0, 24.0), stack_dof_mm(0.01, 8.0, 36.0, 24.0));
  EXPECT_DOUBLE_EQ(stack_dof_mm(-1.0, 8.0, 36.0, 24.0), stack_dof_mm(0.01, 8.0, 36.0, 24.0));
  EXPECT_DOUBLE_EQ(stack_airy_um(0.0, 8.0), 2.44 * 0.55 * 8.0);
  EXPECT_DOUBLE_EQ(stack_airy_um(-0.5, 8.0), 2.44 * 0.55 * 8.0);
  EXPECT_DOUBLE_EQ(stack_sweet_fnum(-0.5, 36.0, 24.0), stack_sweet_fnum(0.0, 36.0, 24.0));
  // the default lens: 0.5x, f/8, APS-C Nikon
  EXPECT_NEAR(stack_dof_mm(0.5, 8.0, 23.5, 15.6), 1.8053, 1e-4);
  EXPECT_NEAR(stack_coc_um(23.5, 15.6), 18.805, 1e-3);
  EXPECT_NEAR(stack_sweet_fnum(0.5, 23.5, 15.6), 9.34, 1e-2);
  // an empty sensor gives zeros and "limited"
  EXPECT_EQ(stack_coc_um(0.0, 0.0), 0.0);
  EXPECT_EQ(stack_dof_mm(0.5, 8.0, 0.0, 0.0), 0.0);
  EXPECT_EQ(stack_sweet_fnum(0.5, 0.0, 0.0), 0.0);
  EXPECT_EQ(stack_diffraction(0.5, 8.0, 0.0, 0.0), "limited");
}

TEST(StackOptics, DiffractionVerdictAtItsThresholds) {
  // a 3 x 4 sensor has a 5 mm diagonal: c = 5 / 1.5 µm; at m = 0 the disk is 1.342 N
  const double c = 5.0 / 1.5;
  const double k = 2.44 * 0.55;
  struct Case {
    double fnum;
    std::string_view verdict;
  };
  for (const Case& t : std::initializer_list<Case>{{c / k, "sharp"},
                                                   {c / k * 1.0000001, "mild"},
                                                   {1.5 * c / k, "mild"},
                                                   {1.5 * c / k * 1.0000001, "limited"}}) {
    EXPECT_EQ(stack_diffraction(0.0, t.fnum, 3.0, 4.0), t.verdict) << t.fnum;
  }
  // exactly on a threshold in binary: the disk and the circle computed the same way
  EXPECT_EQ(stack_diffraction(0.0, stack_sweet_fnum(0.0, 3.0, 4.0), 3.0, 4.0), "sharp");
}

TEST(StackOptics, FstopTexts) {
  struct Case {
    double v;
    const char* text;
  };
  for (const Case& t : std::initializer_list<Case>{{4.0, "f/4"},
                                                   {5.6, "f/5.6"},
                                                   {8.0, "f/8"},
                                                   {11.0, "f/11"},
                                                   {16.0, "f/16"},
                                                   {22.0, "f/22"},
                                                   {9.96, "f/10"},
                                                   {9.3, "f/9.3"},
                                                   {10.0, "f/10"},
                                                   {12.5, "f/12"},  // a tie goes to the even neighbour
                                                   {13.5, "f/14"},
                                                   {1.0, "f/1"},
                                                   {7.04, "f/7"}}) {
    EXPECT_EQ(fstop(t.v), t.text) << t.v;
  }
}

TEST(StackOptics, Positions) {
  // equal ends (or closer than 1e-6 mm): one position, also with a count
  EXPECT_EQ(stack_positions(5.0, 5.0, {.step_mm = 1.0}), std::vector<double>{5.0});
  EXPECT_EQ(stack_positions(5.0, 5.0 + 5e-7, {.count = 10}), std::vector<double>{5.0});
  EXPECT_EQ(stack_position_count(5.0, 5.0, {.count = 10}), 1);
  // descending, near end first
  EXPECT_EQ(stack_positions(10.0, 4.0, {.step_mm = 2.0}), (std::vector<double>{10.0, 8.0, 6.0, 4.0}));
  // by count, integer count used as given
  EXPECT_EQ(stack_positions(0.0, 3.0, {.count = 4}), (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
  // a count of 1, 0 or below falls back to the step; with step 0 the floor of 0.001 mm
  EXPECT_EQ(stack_position_count(0.0, 1.0, {.step_mm = 0.25, .count = 1}), 5);
  EXPECT_EQ(stack_position_count(0.0, 1.0, {.step_mm = 0.0, .count = 0}), 1001);
  EXPECT_EQ(stack_position_count(0.0, 1.0, {.step_mm = 0.5, .count = -3}), 3);
  // a step larger than the span still gives both ends
  EXPECT_EQ(stack_positions(0.0, 1.0, {.step_mm = 5.0}), (std::vector<double>{0.0, 1.0}));
}

TEST(StackOptics, OneInABillionRule) {
  // a span of k steps gives k + 1 positions, also up to 1e-9 above k; more gives k + 2
  struct Case {
    double span;
    double step;
    std::int64_t n;
  };
  for (const Case& t : std::initializer_list<Case>{{10.0, 1.0, 11},
                                                   {10.0 + 5e-10, 1.0, 11},
                                                   {10.0 + 3e-9, 1.0, 12},
                                                   {0.3, 0.1, 4},  // 0.3 / 0.1 is 2.9999999999999996
                                                   {0.7, 0.1, 8},  // 6.999999999999999
                                                   {20.0, 1.2637, 17}}) {
    EXPECT_EQ(stack_position_count(0.0, t.span, {.step_mm = t.step}), t.n) << t.span << " / " << t.step;
    EXPECT_EQ(static_cast<std::int64_t>(stack_positions(0.0, t.span, {.step_mm = t.step}).size()), t.n);
  }
  const std::vector<double> p = stack_positions(50.0, 70.0, {.step_mm = 1.2637});
  EXPECT_EQ(p.front(), 50.0);
  EXPECT_EQ(p[1], 51.25);
  EXPECT_EQ(p.back(), 70.0);
}

}  // namespace
}  // namespace pivotta

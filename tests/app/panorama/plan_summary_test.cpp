// The plan told in one line, the run-time estimate and the sphere coverage.
#include "app/panorama/plan_summary.h"

#include <cmath>

#include <gtest/gtest.h>

#include "app/motion/axis_model.h"
#include "app/panorama/rows.h"
#include "app/panorama/shot_order.h"

namespace pivotta {
namespace {

// Pins the wording of the one-line plan. Pole shots are left out of the row count and told last,
// although the zenith comes first in the list. Pitches are rounded to whole degrees and keep their
// sign, so -0.4 reads -0° and 0.4 - 20 = -19.6 reads -20°. With no rows the text still ends in
// "rows: ", trailing space included.
TEST(RowsText, Lines) {
  struct Case {
    std::vector<Row> rows;
    std::string note;
    const char* want;
  };
  const Case cases[] = {
      {{{90, 1, "zenith"}, {-5, 8, "row"}}, "", "1 row: -5° x8, plus a zenith shot at +90°"},
      {{{90, 1, "zenith"}, {45, 8, "row"}, {0, 12, "row"}, {-45, 8, "row"}, {-90, 1, "nadir"}},
       "",
       "3 rows: +45° x8  +0° x12  -45° x8, plus a zenith shot at +90° and a nadir shot at -90°"},
      {{{-0.4, 8, "row"}, {0.4 - 20, 6, "row"}}, " (on the camera's tilt)",
       "2 rows: -0° x8  -20° x6 (on the camera's tilt)"},
      {{{0.4, 8, "row"}}, "", "1 row: +0° x8"},
      {{{90, 1, "zenith"}}, "", "0 rows: , plus a zenith shot at +90°"},
      {{}, "", "0 rows: "},
  };
  for (const Case& c : cases) EXPECT_EQ(rows_text(c.rows, c.note), c.want);
}

TEST(PanoSeconds, Estimate) {
  const Model ten("pan", Json{{"rates", Json::array({Json::array({0.2, 10.0})})}});
  ASSERT_DOUBLE_EQ(ten.rate(0.2), 10.0);
  // 720 degrees of pan and 90 of tilt over 24 positions
  std::vector<Shot> shots;
  // Shots 1 to 12 stay at yaw 0; from the 13th each adds 60 degrees, so the last one stands at 60
  // * 12 = 720.
  for (int i = 0; i < 24; ++i) shots.push_back({1, i + 1, i < 12 ? 0.0 : 720.0 / 12 * (i - 11), 0.0, "row", 24});
  shots[23].pitch = 90.0;
  // Pan and tilt add up even where one move needs both: (720 + 90) / 10 = 81 s of travel, then
  // 12.4 s for each of the 24 positions. The flag set in the next call adds 2 s per position.
  EXPECT_NEAR(pano_seconds(shots, 3, 1.0, false, ten), 81 + 24 * 12.4, 1e-9);
  EXPECT_NEAR(pano_seconds(shots, 3, 1.0, true, ten), 81 + 24 * 14.4, 1e-9);
  EXPECT_DOUBLE_EQ(pano_seconds({}, 3, 1.0, false, ten), 0.0);
  // A lone shot costs no travel, although it stands at yaw 50 and pitch 10.
  EXPECT_DOUBLE_EQ(pano_seconds({{1, 1, 50, 10, "row", 1}}, 1, 0.0, false, ten), 7.8);
  // a rate below 0.5 degrees a second counts as 0.5
  const Model slow("pan", Json{{"rates", Json::array({Json::array({0.2, 0.1})})}});
  // The 10 degrees between the shots take 10 / 0.5 = 20 s, not the 100 s that a rate of 0.1 would
  // give.
  EXPECT_DOUBLE_EQ(pano_seconds({{1, 1, 0, 0, "row", 2}, {1, 2, 10, 0, "row", 2}}, 1, 0.0, false, slow),
                   20.0 + 2 * 7.8);
}

TEST(Coverage, SphereShare) {
  EXPECT_EQ(coverage({}, {50, 70}), (Coverage{0.0, 90.0, -90.0}));
  EXPECT_EQ(coverage({{1, 1, 0, 0, "row", 1}}, {50, 70}, 0), (Coverage{0.0, 90.0, -90.0}));
  EXPECT_EQ(coverage({{1, 1, 0, 0, "row", 1}}, {50, 70}, -5), (Coverage{0.0, 90.0, -90.0}));
  const Extent fov{50, 70};
  const std::vector<Shot> full = shot_list(plan_grid(fov, 0.3, -90, 90, true, true));
  const Coverage c1500 = coverage(full, fov, 1500);
  EXPECT_DOUBLE_EQ(c1500.fraction, 1.0);
  // Even a fully covered sphere reports less than 90, because no sample lies on the pole itself.
  // The default count in the next call gets closer, to 88.5.
  EXPECT_NEAR(c1500.highest, 87.9, 0.05);
  EXPECT_NEAR(c1500.lowest, -87.9, 0.05);
  const Coverage c3000 = coverage(full, fov);
  EXPECT_NEAR(c3000.highest, 88.5, 0.05);
  EXPECT_NEAR(c3000.lowest, -88.5, 0.05);
  // one frame: a whole number of samples over the count
  const Coverage one = coverage({{1, 1, 0, 0, "row", 1}}, fov, 1500);
  EXPECT_GT(one.fraction, 0.0);
  EXPECT_LT(one.fraction, 0.2);
  const double count = one.fraction * 1500;
  EXPECT_DOUBLE_EQ(count, std::round(count));
  // A level frame 70 high reaches 35 degrees up and down, so the extremes stay within 36.
  EXPECT_LT(one.highest, 36.0);
  EXPECT_GT(one.lowest, -36.0);
}

}  // namespace
}  // namespace pivotta

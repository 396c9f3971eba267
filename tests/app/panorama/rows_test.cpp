// The row planners on the worked grids (H 50, V 70, overlap 0.3 unless a case
// says otherwise), positions per row, the merging of near entries, and the two
// checks before a run.
#include "app/panorama/rows.h"

#include <gtest/gtest.h>

#include "app/core/errors.h"

namespace pivotta {
namespace {

std::vector<double> pitches(const std::vector<Row>& rows) {
  std::vector<double> out;
  for (const Row& r : rows) out.push_back(r.pitch);
  return out;
}

std::vector<std::string> kinds(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.kind);
  return out;
}

void expect_pitches(const std::vector<Row>& rows, const std::vector<double>& want) {
  const std::vector<double> got = pitches(rows);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(PlanGrid, WorkedGrids) {
  struct Case {
    double overlap, pmin, pmax;
    bool zenith, nadir;
    std::vector<double> want;
    std::vector<std::string> kinds;
  };
  const Case cases[] = {
      {0.3, -70, 80, true, false, {80, 37.5, -8.75, -55.0}, {"zenith", "row", "row", "row"}},
      {0.3, -90, 90, true, true, {90, 37.5, 0, -37.5, -90}, {"zenith", "row", "row", "row", "nadir"}},
      {0.3, -30, 30, false, false, {30, 0, -30}, {"row", "row", "row"}},
      {0.3, -70, 45, true, false, {45, 37.5, -8.75, -55.0}, {"zenith", "row", "row", "row"}},
      // overlap 0.9 plans as 0.7: six rows from -47.5 to 47.5 with both poles
      {0.9, -90, 90, true, true, {90, 47.5, 28.5, 9.5, -9.5, -28.5, -47.5, -90},
       {"zenith", "row", "row", "row", "row", "row", "row", "nadir"}},
      {0.3, 20, 10, false, false, {20}, {"row"}},
  };
  for (const Case& c : cases) {
    const std::vector<Row> rows = plan_grid({50, 70}, c.overlap, c.pmin, c.pmax, c.zenith, c.nadir);
    expect_pitches(rows, c.want);
    EXPECT_EQ(kinds(rows), c.kinds);
  }
  // overlap 0.01 plans as 0.05 (step 66.5): three rows from -55 to 55
  expect_pitches(plan_grid({50, 70}, 0.01, -90, 90, false, false), {55, 0, -55});
  EXPECT_EQ(pitches(plan_grid({50, 70}, 0.01, -90, 90, false, false)),
            pitches(plan_grid({50, 70}, 0.05, -90, 90, false, false)));
  // a view 180 high: one row at 0
  expect_pitches(plan_grid({50, 180}, 0.3, -30, 30, false, false), {0.0});
}

TEST(PlanGrid, ZenithAndNadirAreSingleShots) {
  const std::vector<Row> rows = plan_grid({50, 70}, 0.3, -90, 90, true, true);
  EXPECT_EQ(rows.front().n, 1);
  EXPECT_EQ(rows.back().n, 1);
  EXPECT_EQ(rows[2].n, 11);  // the row at 0: 360 / 35 = 10.29
}

TEST(PlanGrid, RefusesFieldsOfViewThatAreNotAboveZero) {
  for (Extent fov : {Extent{0, 50}, Extent{50, -1}, Extent{NAN, 50}, Extent{50, INFINITY}}) {
    EXPECT_THROW(plan_grid(fov, 0.3, -30, 30, false, false), ValueError);
    EXPECT_THROW(fixed_rows(fov, 0.3, -30, 30, 3, 0, false, false), ValueError);
  }
}

TEST(RowPositions, FromTheHalfWidth) {
  // a level rectilinear frame H wide has a half-width of H / 2
  struct Case {
    double h, ov;
    std::int64_t n;
  };
  const Case cases[] = {
      {50, 0.3, 11},        // 360 / 35 = 10.29
      {40, 0.3, 13},        // 360 / 28 = 12.86
      {360.0 / 7.0, 0.3, 10},  // 360 / 36 = 10 up to rounding noise
  };
  for (const Case& c : cases) EXPECT_EQ(row_positions(0, {c.h, 30}, c.ov, Lens::rect), c.n) << c.h;
  // 10.01 gives 11
  const double h = 360.0 / 10.01 / 0.7;
  EXPECT_EQ(row_positions(0, {h, 30}, 0.3, Lens::rect), 11);
  // a 180-degree fisheye: a half-width of 90, 360 / 126 = 2.86
  EXPECT_EQ(row_positions(0, {180, 180}, 0.3, Lens::fisheye), 3);
  // a small frame on the zenith: every sample lies within 0.1 of the pole, the half-width is 180
  EXPECT_DOUBLE_EQ(half_extent(90, {0.1, 0.1}), 180.0);
  EXPECT_EQ(row_positions(90, {0.1, 0.1}, 0.3, Lens::rect), 1);
}

TEST(FixedRows, WorkedBlocks) {
  struct Case {
    std::int64_t n;
    double centre;
    bool zenith;
    std::vector<double> want;
  };
  const Case cases[] = {
      {3, 0, false, {49, 0, -49}},
      {3, 60, false, {80, 31, -18}},
      {3, -60, false, {28, -21, -70}},
      {5, 0, false, {80, 42.5, 5.0, -32.5, -70.0}},
      {1, 85, false, {80}},
      {0, 10, false, {}},
  };
  for (const Case& c : cases) expect_pitches(fixed_rows({50, 70}, 0.3, -70, 80, c.n, c.centre, c.zenith, false), c.want);
  // the limits in either order
  expect_pitches(fixed_rows({50, 70}, 0.3, 80, -70, 3, 0, false, false), {49, 0, -49});
}

TEST(FixedRows, MergingNearEntries) {
  // the zenith entry (80) sorts first and absorbs the row at 79.8
  const std::vector<Row> near = fixed_rows({50, 70}, 0.3, -70, 80, 1, 79.8, true, false);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].kind, "zenith");
  EXPECT_EQ(near[0].pitch, 80.0);
  EXPECT_EQ(near[0].n, row_positions(79.8, {50, 70}, 0.3, Lens::rect));
  EXPECT_GT(near[0].n, 1);
  // the row clamps onto 80, equal to the zenith's pitch: the row comes first and keeps its n
  const std::vector<Row> same = fixed_rows({50, 70}, 0.3, -70, 80, 1, 85, true, false);
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].kind, "row");
  EXPECT_EQ(same[0].n, row_positions(80, {50, 70}, 0.3, Lens::rect));
}

TEST(FixedRows, EntriesMergeOnlyWhenLessThanHalfADegreeApart) {
  // one row below the zenith entry at 80
  struct Case {
    double centre;
    std::vector<std::string> kinds;
  };
  const Case cases[] = {
      {79.49, {"zenith", "row"}},
      {79.5, {"zenith", "row"}},  // exactly 0.5 apart: two entries
      {79.51, {"zenith"}},
  };
  for (const Case& c : cases) {
    const std::vector<Row> rows = fixed_rows({50, 70}, 0.3, -70, 80, 1, c.centre, true, false);
    EXPECT_EQ(kinds(rows), c.kinds) << c.centre;
  }
}

TEST(RunChecks, NeedsHighestAndNadirPossible) {
  const Json taught = Json{{"level", 0.0}, {"lowest", 60.0}, {"highest", -60.0}};
  const Json untaught = Json{{"level", 0.0}, {"lowest", 60.0}};
  const Json text_highest = Json{{"level", 0.0}, {"lowest", 60.0}, {"highest", "high"}};
  struct Case {
    bool zenith;
    double pmax;
    std::optional<Json> ref;
    bool needs;
  };
  const Case cases[] = {
      {true, 10, untaught, true},     {false, 30.0, untaught, false}, {false, 30.5, untaught, true},
      {true, 80, taught, false},      {false, 80, taught, false},     {true, 10, std::nullopt, true},
      {true, 10, text_highest, true},
  };
  for (const Case& c : cases) EXPECT_EQ(needs_highest(c.zenith, c.pmax, c.ref), c.needs) << c.pmax;
  EXPECT_TRUE(nadir_possible(-65.0));
  EXPECT_FALSE(nadir_possible(-64.9));
}

}  // namespace
}  // namespace pivotta

/*
 * Checks the masks that record, for each shot of a panorama, which cells of a yaw and pitch grid
 * its frame sees. Grid sizes and single edge cells are compared with values worked out by hand.
 * After that whole plans are built from a lens and a mount, and each cell is compared with
 * in_view, the plain test of one direction against one shot. That comparison matters most when the
 * masks are made faster, since a shortcut that drops or adds one cell fails it. The sphere
 * coverage is held to seen_by_any_shot in the same way.
 */
#include "app/panorama/coverage_masks.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "app/core/errors.h"
#include "app/panorama/plan_summary.h"
#include "app/panorama/rows.h"
#include "app/panorama/shot_order.h"

namespace pivotta {
namespace {

double rad(double d) { return d * std::numbers::pi / 180.0; }

Shot shot(double yaw, double pitch) { return Shot{.yaw = yaw, .pitch = pitch}; }

// The cell nearest a (yaw, pitch) centre of the default grid.
std::pair<int, int> cell_of(const CoverageGrid& g, double yaw, double pitch) {
  // Inverts the grid's centre formulas: yaw 29.25 gives (209.25 - 0.75) / 1.5 = column 139.
  // Nothing is wrapped or clamped, so a yaw of 180 would give column 240, one past the last.
  return {static_cast<int>(std::lround((90.0 - g.step / 2.0 - pitch) / g.step)),
          static_cast<int>(std::lround((yaw + 180.0 - g.step / 2.0) / g.step))};
}

TEST(CoverageGrid, ShapeAndCentres) {
  struct Case {
    double step;
    int cols, rows;
    double first_yaw, last_yaw, first_pitch, last_pitch;
  };
  // A step of 7 does not divide the circle: 360 / 7 = 51.4 and 180 / 7 = 25.7 round to 51 columns
  // and 26 rows. Centres still start half a step from the edge, so the last column lies at -176.5
  // + 50 * 7 = 173.5.
  for (const Case& c : {Case{1.5, 240, 120, -179.25, 179.25, 89.25, -89.25},
                        Case{7.0, 51, 26, -176.5, 173.5, 86.5, -88.5}}) {
    SCOPED_TRACE(c.step);
    const CoverageGrid g(c.step);
    EXPECT_EQ(g.cols, c.cols);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_DOUBLE_EQ(g.yaw(0), c.first_yaw);
    EXPECT_DOUBLE_EQ(g.yaw(g.cols - 1), c.last_yaw);
    EXPECT_DOUBLE_EQ(g.pitch(0), c.first_pitch);
    EXPECT_DOUBLE_EQ(g.pitch(g.rows - 1), c.last_pitch);
    const auto masks = coverage_masks({shot(0, 0)}, halves({60, 40}), Lens::rect, c.step);
    ASSERT_TRUE(masks);
    EXPECT_EQ(masks->rows, c.rows);
    EXPECT_EQ(masks->cols, c.cols);
    EXPECT_EQ(masks->cells.size(), static_cast<std::size_t>(c.rows * c.cols));
  }
  EXPECT_THROW(CoverageGrid(0.0), ValueError);
  // NaN is false in every ordered comparison, so a check written as "step <= 0" alone would accept
  // it.
  EXPECT_THROW(CoverageGrid(NAN), ValueError);
}

TEST(CoverageMasks, EmptyPlanGivesNothing) {
  EXPECT_FALSE(coverage_masks({}, halves({60, 40})).has_value());
}

TEST(CoverageMasks, RectilinearEdgeCells) {
  const CoverageGrid g;
  // A rectilinear extent is given as tangents of the half angles, here 30 and 20 degrees. The edge
  // falls at yaw 30, between the cell centres 29.25 and 30.75.
  const Extent half{std::tan(rad(30)), std::tan(rad(20))};
  const auto m = coverage_masks({shot(0, 0)}, half);
  ASSERT_TRUE(m);
  const auto [r_in, c_in] = cell_of(g, 29.25, 0.75);
  const auto [r_out, c_out] = cell_of(g, 30.75, 0.75);
  // Makes sure cell_of landed on the intended centres, or the two checks below would say nothing
  // about the edge.
  EXPECT_DOUBLE_EQ(g.yaw(c_in), 29.25);
  EXPECT_DOUBLE_EQ(g.pitch(r_in), 0.75);
  EXPECT_TRUE(m->at(0, r_in, c_in));
  EXPECT_FALSE(m->at(0, r_out, c_out));
}

TEST(CoverageMasks, NothingBehindARectilinearCamera) {
  // A very wide rectilinear frame: the ratios behind the camera would pass.
  const CoverageGrid g;
  const auto m = coverage_masks({shot(0, 0)}, {50.0, 50.0});
  ASSERT_TRUE(m);
  for (int i = 0; i < g.rows; ++i) {
    for (int j = 0; j < g.cols; ++j) {
      const Dir d = g.dir(i, j);
      // The camera looks along +y, so y is the depth in front of it. At or below zero the point is
      // beside or behind the camera, where dividing by a negative depth can still give ratios
      // within 50.
      if (d.y <= 1e-9) {
        EXPECT_FALSE(m->at(0, i, j)) << g.yaw(j) << " " << g.pitch(i);
      }
    }
  }
}

TEST(CoverageMasks, CircularStaysWithinNinetyDegreesFisheyeDoesNot) {
  const CoverageGrid g;
  const Extent half{1.9, 1.9};  // wider than the image circle
  for (const Lens lens : {Lens::circular, Lens::fisheye}) {
    const auto m = coverage_masks({shot(40, 10)}, half, lens);
    ASSERT_TRUE(m);
    // The direction of the frame's centre is the optical axis; a negative dot product with it
    // means more than 90 degrees off.
    const Dir axis = img_dir(40, 10, 0, 0, lens);
    int beyond = 0;
    for (int i = 0; i < g.rows; ++i) {
      for (int j = 0; j < g.cols; ++j) {
        const Dir d = g.dir(i, j);
        const double dot = d.x * axis.x + d.y * axis.y + d.z * axis.z;
        if (m->at(0, i, j) && dot < -1e-9) ++beyond;
      }
    }
    if (lens == Lens::circular) {
      EXPECT_EQ(beyond, 0);
    } else {
      // The fisheye has to reach past 90 degrees here. This shows the extent is wide enough for
      // the circular result of zero to come from the image circle and not from a small frame.
      EXPECT_GT(beyond, 0);
    }
  }
}

TEST(CoverageMasks, YawIsTakenRoundTheCircle) {
  const Extent half = halves({50, 35});
  const auto a = coverage_masks({shot(350, 20)}, half);
  const auto b = coverage_masks({shot(-10, 20)}, half);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->cells, b->cells);
}

TEST(CoverageMasks, ABadShotIsAnError) {
  EXPECT_THROW(coverage_masks({shot(NAN, 0)}, halves({60, 40})), ValueError);
}

// Every cell of real plans agrees with in_view, the pre-tests included.
TEST(CoverageMasks, EveryCellEqualsInView) {
  struct Case {
    const char* name;
    double focal, sw, sh;
    const char* mount;
    Lens lens;
    double pmin, pmax;
  };
  const Case cases[] = {
      {"50 mm portrait", 50, 36, 24, "portrait_cw", Lens::rect, -60, 80},
      {"14 mm landscape", 14, 36, 24, "landscape", Lens::rect, -80, 80},
      {"10.5 mm fisheye", 10.5, 23.5, 15.6, "portrait_cw", Lens::fisheye, -70, 80},
      {"8 mm circular", 8, 36, 24, "landscape", Lens::circular, -30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Extent fov = mounted_fov(c.focal, c.sw, c.sh, c.mount, c.lens);
    const Extent half = halves(fov, c.lens);
    std::vector<Shot> shots = shot_list(plan_grid(fov, 0.3, c.pmin, c.pmax, true, true, c.lens));
    // Two shots a plan might not contain: one on the seam where yaw wraps, and one looking
    // straight down whose yaw is two full turns plus 5.5 degrees.
    shots.push_back(shot(-180, 0));
    shots.push_back(shot(725.5, -90));
    const auto m = coverage_masks(shots, half, c.lens);
    ASSERT_TRUE(m);
    const CoverageGrid g;
    int seen = 0;
    for (int s = 0; s < m->shots; ++s) {
      for (int i = 0; i < g.rows; ++i) {
        for (int j = 0; j < g.cols; ++j) {
          const bool want = in_view(g.dir(i, j), shots[s].yaw, shots[s].pitch, half, c.lens);
          // Ends the test at the first wrong cell; the grid has 28,800 per shot, so a broken
          // shortcut could otherwise flood the output.
          ASSERT_EQ(m->at(s, i, j), want) << "shot " << s << " cell " << i << "," << j;
          seen += want ? 1 : 0;
        }
      }
    }
    // Two masks that are empty everywhere would also agree, so at least one cell must have been
    // seen.
    EXPECT_GT(seen, 0);
  }
}

// The sphere coverage takes the same pre-tests: every sample as seen_by_any_shot says.
TEST(CoverageMasks, SphereCoverageEqualsThePlainTest) {
  for (const Lens lens : {Lens::rect, Lens::fisheye, Lens::circular}) {
    const Extent fov = mounted_fov(lens == Lens::rect ? 35.0 : 10.5, 23.5, 15.6, "portrait_cw", lens);
    const std::vector<Shot> shots = shot_list(plan_grid(fov, 0.3, -50, 60, true, false, lens));
    const int n = 1500;
    // The golden angle, which spreads the samples in a spiral over the sphere. The points must be
    // the very ones coverage() uses, because the fractions are compared exactly; a change to its
    // sampling has to be repeated here.
    const double ga = std::numbers::pi * (3.0 - std::sqrt(5.0));
    int covered = 0;
    for (int i = 0; i < n; ++i) {
      // Takes the middle of each of n equal slices in height, so z never reaches 1 or -1 and the
      // root below stays real.
      const double z = 1.0 - 2.0 * (i + 0.5) / n;
      const double r = std::sqrt(1.0 - z * z);
      covered += seen_by_any_shot({r * std::cos(ga * i), r * std::sin(ga * i), z}, shots, halves(fov, lens), lens);
    }
    EXPECT_EQ(coverage(shots, fov, n, lens).fraction, static_cast<double>(covered) / n);
  }
}

}  // namespace
}  // namespace pivotta

// Which cells of a grid laid over the whole sphere each shot of a panorama plan
// sees: the coverage map paints the sphere by how many shots see each cell.
//
// The grid is equirectangular: cells of `step` degrees, columns from yaw -180
// (column 0) to the right, rows from the zenith (row 0) down; each cell stands
// for the one direction through its centre. A strip narrower than a cell at the
// far edge has no cell. A cell is seen exactly when in_view() says its direction
// lies inside the shot's frame: the same comparisons on the same numbers.
//
// Pure functions without state, safe on any thread. Nothing here reads time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/panorama/pano_plan.h"
#include "app/panorama/view_geometry.h"

namespace pivotta {

inline constexpr double COVERAGE_STEP = 1.5;

// The grid's shape and the centre of each of its cells.
struct CoverageGrid {
  double step = COVERAGE_STEP;
  int cols = 0;
  int rows = 0;

  explicit CoverageGrid(double step = COVERAGE_STEP);
  // Yaw of column j's centre and pitch of row i's, degrees.
  double yaw(int j) const { return -180.0 + step / 2.0 + j * step; }
  double pitch(int i) const { return 90.0 - step / 2.0 - i * step; }
  // The unit direction of a cell's centre, as every test of the cell uses it.
  Dir dir(int i, int j) const;
};

// One truth value (0 or 1) per shot and cell, laid out [shot][row][column].
struct CoverageMasks {
  int shots = 0;
  int rows = 0;
  int cols = 0;
  std::vector<std::uint8_t> cells;

  std::size_t cells_per_shot() const { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols); }
  bool at(int shot, int row, int col) const {
    return cells[static_cast<std::size_t>(shot) * cells_per_shot() + static_cast<std::size_t>(row) * cols + col] != 0;
  }
  const std::uint8_t* shot(int s) const { return cells.data() + static_cast<std::size_t>(s) * cells_per_shot(); }
};

// The widest angle off the optical axis, radians, at which a frame of halves
// `half` can see anything (a pre-test: no direction farther off is seen).
double frame_reach(Extent half, Lens lens);

// A shot's yaw and pitch turned once into what every in-view test of it needs:
// the same products in_view() forms, so `sees` answers exactly as in_view does.
struct ShotFrame {
  double cs = 1.0, ss = 0.0, ct = 1.0, st = 0.0;  // cos and sin of yaw and pitch
  double ax = 0.0, ay = 1.0, az = 0.0;            // the optical axis, for the cone pre-test

  ShotFrame(double yaw_deg, double pitch_deg);
  bool sees(const Dir& d, Extent half, Lens lens, double min_dot) const;
};

// The cosine below which a direction lies beyond the reach (with the slack the
// pre-tests keep); -2 when the reach is all round.
double reach_min_dot(Extent half, Lens lens);

// The masks of every shot in order, for frames of halves `half` (halves() of
// the mounted field of view); none for an empty shot list.
std::optional<CoverageMasks> coverage_masks(const std::vector<Shot>& shots, Extent half, Lens lens = Lens::rect,
                                            double step = COVERAGE_STEP);

}  // namespace pivotta

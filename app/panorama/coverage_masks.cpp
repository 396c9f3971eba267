#include "app/panorama/coverage_masks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/errors.h"

namespace pivotta {

namespace {

constexpr double PI = std::numbers::pi;
double rad(double deg) { return deg * PI / 180.0; }

// The widest angle off the optical axis at which a frame of halves `half` can
// still see anything, radians: the frame's corner for a rectilinear lens, the
// equisolid radius of the corner for the fisheyes (the image circle's edge at
// most for a circular one). Only a pre-test: cells beyond it are never seen.
double reach(Extent half, Lens lens) {
  const double corner = std::hypot(half.h, half.v);
  if (lens == Lens::rect) return std::atan(corner);
  const double a = corner >= 2.0 ? PI : 2.0 * std::asin(corner / 2.0);
  return lens == Lens::circular ? std::min(a, PI / 2.0) : a;
}

// A slack far above any rounding of the direction and rotation arithmetic, so
// the pre-tests only ever pass over cells the exact test refuses as well.
constexpr double SLACK = 1e-6;

}  // namespace

CoverageGrid::CoverageGrid(double s) : step(s) {
  if (!std::isfinite(s) || s <= 0.0) throw ValueError("The coverage grid's cell must be above 0 degrees");
  cols = static_cast<int>(std::ceil((360.0 - s / 2.0) / s));
  rows = static_cast<int>(std::ceil((180.0 - s / 2.0) / s));
}

Dir CoverageGrid::dir(int i, int j) const {
  const double p = rad(pitch(i));
  const double y = rad(yaw(j));
  return {std::cos(p) * std::sin(y), std::cos(p) * std::cos(y), std::sin(p)};
}

std::optional<CoverageMasks> coverage_masks(const std::vector<Shot>& shots, Extent half, Lens lens, double step) {
  if (shots.empty()) return std::nullopt;
  const CoverageGrid grid(step);
  CoverageMasks out;
  out.shots = static_cast<int>(shots.size());
  out.rows = grid.rows;
  out.cols = grid.cols;
  const std::size_t per = out.cells_per_shot();
  out.cells.assign(per * shots.size(), 0);

  // The cell directions, built once for every shot.
  std::vector<double> dx(per), dy(per), dz(per), row_pitch(static_cast<std::size_t>(grid.rows));
  for (int i = 0; i < grid.rows; ++i) {
    row_pitch[static_cast<std::size_t>(i)] = rad(grid.pitch(i));
    for (int j = 0; j < grid.cols; ++j) {
      const Dir d = grid.dir(i, j);
      const std::size_t k = static_cast<std::size_t>(i) * grid.cols + j;
      dx[k] = d.x;
      dy[k] = d.y;
      dz[k] = d.z;
    }
  }

  const double a_max = reach(half, lens) + SLACK;
  // Cells whose direction lies farther than a_max from the axis: the cosine of
  // their angle stays below this (none when the reach is all round).
  const double min_dot = a_max >= PI ? -2.0 : std::cos(a_max);
  for (std::size_t s = 0; s < shots.size(); ++s) {
    const double yaw = rad(shots[s].yaw);
    const double pitch = rad(shots[s].pitch);
    if (!std::isfinite(yaw) || !std::isfinite(pitch)) throw ValueError("A shot's yaw and pitch must be numbers");
    const double cs = std::cos(yaw), ss = std::sin(yaw), ct = std::cos(pitch), st = std::sin(pitch);
    // The optical axis as a world direction, for the cone pre-test.
    const double ax = ct * ss, ay = ct * cs, az = st;
    std::uint8_t* mask = out.cells.data() + s * per;
    for (int i = 0; i < grid.rows; ++i) {
      // Pitch band: no cell of a row farther in pitch than the reach is seen.
      if (std::abs(row_pitch[static_cast<std::size_t>(i)] - pitch) > a_max) continue;
      const std::size_t base = static_cast<std::size_t>(i) * grid.cols;
      for (int j = 0; j < grid.cols; ++j) {
        const std::size_t k = base + j;
        if (dx[k] * ax + dy[k] * ay + dz[k] * az < min_dot) continue;
        // The camera-frame components exactly as in_view() forms them.
        const double x = dx[k] * cs - dy[k] * ss;
        const double y = dx[k] * ss + dy[k] * cs;
        const double fz = y * ct + dz[k] * st;
        const double up = -y * st + dz[k] * ct;
        mask[k] = in_frame(x, up, fz, half, lens) ? 1 : 0;
      }
    }
  }
  return out;
}

}  // namespace pivotta

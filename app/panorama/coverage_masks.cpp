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
double reach_of(Extent half, Lens lens) {
  const double corner = std::hypot(half.h, half.v);
  if (lens == Lens::rect) return std::atan(corner);
  const double a = corner >= 2.0 ? PI : 2.0 * std::asin(corner / 2.0);
  return lens == Lens::circular ? std::min(a, PI / 2.0) : a;
}

// The fisheye test decided cheaply where it is clear: the equisolid radius from
// sqrt(2 (1 - fz)) instead of 2 sin(atan2(rho, fz) / 2) (the same on a unit
// direction, apart from rounding far below SLACK); only a cell within SLACK of an
// edge is decided by the exact test.
enum class Verdict { in, out, edge };
Verdict fisheye_quick(double x, double up, double fz, Extent half, Lens lens, double slack) {
  const double rho = std::sqrt(x * x + up * up);
  if (rho < 1e-6) return Verdict::edge;
  const double r = std::sqrt(std::max(0.0, 2.0 * (1.0 - fz)));
  const double u = std::abs(r * x / rho);
  const double v = std::abs(r * up / rho);
  const bool circular = lens == Lens::circular;
  if (u > half.h + slack || v > half.v + slack || (circular && r > CIRCLE_R + slack)) return Verdict::out;
  if (u < half.h - slack && v < half.v - slack && (!circular || r < CIRCLE_R - slack)) return Verdict::in;
  return Verdict::edge;
}

// A slack far above any rounding of the direction and rotation arithmetic, so
// the pre-tests only ever pass over cells the exact test refuses as well.
constexpr double SLACK = 1e-6;

}  // namespace

double frame_reach(Extent half, Lens lens) { return reach_of(half, lens); }

double reach_min_dot(Extent half, Lens lens) {
  const double a_max = reach_of(half, lens) + SLACK;
  return a_max >= PI ? -2.0 : std::cos(a_max);
}

ShotFrame::ShotFrame(double yaw_deg, double pitch_deg) {
  const double yaw = rad(yaw_deg);
  const double pitch = rad(pitch_deg);
  cs = std::cos(yaw);
  ss = std::sin(yaw);
  ct = std::cos(pitch);
  st = std::sin(pitch);
  ax = ct * ss;
  ay = ct * cs;
  az = st;
}

bool ShotFrame::sees(const Dir& d, Extent half, Lens lens, double min_dot) const {
  if (d.x * ax + d.y * ay + d.z * az < min_dot) return false;
  const double x = d.x * cs - d.y * ss;
  const double y = d.x * ss + d.y * cs;
  const double fz = y * ct + d.z * st;
  const double up = -y * st + d.z * ct;
  return in_frame(x, up, fz, half, lens);
}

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

  const double a_max = reach_of(half, lens) + SLACK;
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
        if (lens != Lens::rect) {
          const Verdict quick = fisheye_quick(x, up, fz, half, lens, SLACK);
          if (quick != Verdict::edge) {
            mask[k] = quick == Verdict::in ? 1 : 0;
            continue;
          }
        }
        mask[k] = in_frame(x, up, fz, half, lens) ? 1 : 0;
      }
    }
  }
  return out;
}

}  // namespace pivotta

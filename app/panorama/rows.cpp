/*
 * Turns a field of view, an overlap and pitch limits into a panorama's row list, and answers two
 * checks on a plan. plan_grid and fixed_rows differ in how they choose row centres; both first
 * test the view and clamp the overlap, then pass the centres to assemble, which gets pan counts
 * from row_positions, adds the pole entries, sorts and merges.
 */
#include "app/panorama/rows.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/errors.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

void check_fov(Extent fov) {
  // Finiteness is tested on its own because NaN would slip past the <= comparisons.
  if (!std::isfinite(fov.h) || !std::isfinite(fov.v) || fov.h <= 0.0 || fov.v <= 0.0) {
    throw ValueError("The field of view must be above 0 degrees each way");
  }
}

// The 0.7 ceiling keeps 1 - ov at 0.3 or more, so the steps divided by later stay above zero.
double clamp_overlap(double overlap) { return std::max(0.05, std::min(0.7, overlap)); }

// The ordinary rows (lowest first), then the zenith and nadir entries, sorted top
// to bottom and merged where two lie closer than 0.5.
std::vector<Row> assemble(const std::vector<double>& centres, Extent fov, double ov, double pmin, double pmax,
                          bool zenith, bool nadir, Lens lens) {
  std::vector<Row> entries;
  for (double c : centres) entries.push_back({pyfmt::round(c, 2), row_positions(c, fov, ov, lens), "row"});
  if (zenith) entries.push_back({std::min(90.0, pmax), 1, "zenith"});
  if (nadir) entries.push_back({std::max(-90.0, pmin), 1, "nadir"});
  std::stable_sort(entries.begin(), entries.end(), [](const Row& a, const Row& b) { return a.pitch > b.pitch; });
  std::vector<Row> out;
  for (Row& e : entries) {
    // The higher entry keeps its pitch and kind, and the larger pan count wins: a zenith at 90 and
    // a row of 8 at 89.8 become one zenith entry with n = 8.
    if (!out.empty() && std::abs(e.pitch - out.back().pitch) < 0.5) {
      out.back().n = std::max(out.back().n, e.n);
    } else {
      out.push_back(std::move(e));
    }
  }
  return out;
}

}  // namespace

std::int64_t row_positions(double pitch, Extent fov, double ov, Lens lens) {
  const double half = half_extent(pitch, fov, lens);
  if (half >= 179.0) return 1;
  // The 1e-9 absorbs rounding noise: half 30 and ov 0.4 give 360 / 36 = 10, which must not become
  // 11.
  const double n = std::ceil(360.0 / (2.0 * half * (1.0 - ov)) - 1e-9);
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(n));
}

std::vector<Row> plan_grid(Extent fov, double overlap, double pmin, double pmax, bool zenith, bool nadir,
                           Lens lens) {
  check_fov(fov);
  const double ov = clamp_overlap(overlap);
  const double cap = std::min(fov.h, fov.v) / 2.0;
  // With a zenith, rows need only overlap its frame: a 60 x 40 view at ov 0.3 has cap 20 and top
  // 76, 6 degrees above that frame's lower edge at 70.
  const double top = zenith ? 90.0 - cap * (1.0 - ov) : std::min(pmax + fov.v / 2.0, 90.0);
  const double bot = nadir ? -90.0 + cap * (1.0 - ov) : std::max(pmin - fov.v / 2.0, -90.0);
  const double lo_c = bot + fov.v / 2.0;
  const double hi_c = top - fov.v / 2.0;
  const double step = fov.v * (1.0 - ov);
  std::vector<double> centres;
  if (hi_c <= lo_c) {
    centres.push_back(std::max(pmin, std::min(pmax, (top + bot) / 2.0)));
  } else {
    // Rounding up narrows the spacing: centres from -60 to 60 at step 28 take 5 gaps, so 6 rows 24
    // apart.
    const auto count = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((hi_c - lo_c) / step - 1e-9)) + 1);
    if (count == 1) {
      centres.push_back((lo_c + hi_c) / 2.0);
    } else {
      for (std::int64_t i = 0; i < count; ++i) {
        centres.push_back(lo_c + (hi_c - lo_c) * static_cast<double>(i) / static_cast<double>(count - 1));
      }
    }
    for (double& c : centres) c = std::max(pmin, std::min(pmax, c));
  }
  return assemble(centres, fov, ov, pmin, pmax, zenith, nadir, lens);
}

std::vector<Row> fixed_rows(Extent fov, double overlap, double pmin, double pmax, std::int64_t n, double centre,
                            bool zenith, bool nadir, Lens lens) {
  check_fov(fov);
  const double ov = clamp_overlap(overlap);
  const double step = fov.v * (1.0 - ov);
  const double span = step * static_cast<double>(n - 1);
  const double lo = std::min(pmin, pmax);
  const double hi = std::max(pmin, pmax);
  std::vector<double> centres;
  if (n > 1 && span >= hi - lo) {
    for (std::int64_t k = 0; k < n; ++k) {
      centres.push_back(lo + (hi - lo) * static_cast<double>(k) / static_cast<double>(std::max<std::int64_t>(1, n - 1)));
    }
  } else if (n >= 1) {
    // With step 28, three rows and limits -60 to 60, centre 20 gives -8, 20, 48; centre 50 is
    // pulled down to 4, 32, 60.
    const double first = std::max(lo, std::min(hi - span, centre - span / 2.0));
    for (std::int64_t k = 0; k < n; ++k) centres.push_back(first + step * static_cast<double>(k));
  }
  return assemble(centres, fov, ov, pmin, pmax, zenith, nadir, lens);
}

bool needs_highest(bool zenith, double top, const std::optional<Json>& ref) {
  const bool goes_up = zenith || top > UP_NEEDS_HIGHEST;
  if (!goes_up) return false;
  if (!ref || !ref->is_object()) return true;
  const auto it = ref->find("highest");
  return it == ref->end() || !it->is_number();
}

bool needs_highest(const PanoPlan& plan, const std::vector<Row>& rows, const std::optional<Json>& ref) {
  // Without rows, top stays below any threshold.
  double top = -std::numeric_limits<double>::infinity();
  for (const Row& r : rows) top = std::max(top, r.pitch);
  return needs_highest(plan.zenith, top, ref);
}

bool nadir_possible(double pmin) { return pmin <= NADIR_MAX_PITCH; }

}  // namespace pivotta

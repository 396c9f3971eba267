/*
 * Orders the rows and their pan positions into one shooting path, and formats the short labels for
 * rows and bracket steps. shot_list starts at the row nearest the horizon, climbs, then descends,
 * reversing the pan direction between full rows so that the head need not unwind.
 */
#include "app/panorama/shot_order.h"

#include <algorithm>
#include <cmath>

#include "app/panorama/brackets.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

std::vector<Shot> shot_list(const std::vector<Row>& rows) {
  std::vector<Shot> shots;
  if (rows.empty()) return shots;
  std::size_t first = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (std::abs(rows[i].pitch) < std::abs(rows[first].pitch)) first = i;
  }
  const double p0 = rows[first].pitch;
  std::vector<Row> up;
  std::vector<Row> down;
  for (const Row& r : rows) {
    // Pitches must be distinct: a second row exactly at p0 would enter neither list.
    if (r.pitch > p0) up.push_back(r);
    if (r.pitch < p0) down.push_back(r);
  }
  std::stable_sort(up.begin(), up.end(), [](const Row& a, const Row& b) { return a.pitch < b.pitch; });
  std::stable_sort(down.begin(), down.end(), [](const Row& a, const Row& b) { return a.pitch > b.pitch; });
  std::vector<Row> order{rows[first]};
  order.insert(order.end(), up.begin(), up.end());
  order.insert(order.end(), down.begin(), down.end());

  double c = 0.0;
  double sense = 1.0;
  std::int64_t k = 0;
  for (const Row& r : order) {
    ++k;
    const std::int64_t n = std::max<std::int64_t>(1, r.n);
    if (n == 1) {
      shots.push_back({k, 1, c, r.pitch, r.kind, r.n});
      continue;
    }
    const double step = 360.0 / static_cast<double>(n);
    // Starts at the multiple of step nearest the last yaw: after six positions ending at 300, a
    // row of four starts at 270 and runs 270, 180, 90, 0. Single-position rows above keep both yaw
    // and direction.
    const double start = static_cast<double>(pyfmt::round_int(c / step)) * step;
    for (std::int64_t j = 0; j < n; ++j) {
      shots.push_back({k, j + 1, start + (sense * static_cast<double>(j)) * step, r.pitch, r.kind, r.n});
    }
    sense = -sense;
    c = shots.back().yaw;
  }
  return shots;
}

std::string row_label(const Row& row) { return pyfmt::fixed_signed(row.pitch, 0) + "° x" + std::to_string(row.n); }

bool seen_by_any_shot(const Dir& d, const std::vector<Shot>& shots, Extent half, Lens lens) {
  return std::any_of(shots.begin(), shots.end(),
                     [&](const Shot& s) { return in_view(d, s.yaw, s.pitch, half, lens); });
}

std::string signed_g(double x) {
  const std::string text = pyfmt::g(x, 6);
  // The sign bit is tested rather than x < 0, so negative zero gets no plus.
  if (std::signbit(x) && !std::isnan(x)) return text;
  return "+" + text;
}

std::string bracket_label(const BracketShutter& entry) { return signed_g(entry.offset) + " EV = " + entry.shutter; }

}  // namespace pivotta

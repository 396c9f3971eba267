/*
 * Tells the user about a planned panorama before it is shot: its rows as one line, a rough
 * duration and the covered share of the sphere. The three functions keep no state and do not call
 * one another. Coverage is a sampled estimate that tests directions against the frames, so its
 * cost grows with samples times shots.
 */
#include "app/panorama/plan_summary.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/constants.h"
#include "app/motion/axis_model.h"
#include "app/panorama/coverage_masks.h"
#include "app/panorama/shot_order.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

std::string rows_text(const std::vector<Row>& rows, const std::string& note) {
  std::vector<const Row*> proper;
  std::vector<const Row*> single;
  for (const Row& r : rows) (r.kind == "row" ? proper : single).push_back(&r);
  std::string text = std::to_string(proper.size()) + (proper.size() == 1 ? " row: " : " rows: ");
  for (std::size_t i = 0; i < proper.size(); ++i) {
    if (i > 0) text += "  ";
    text += row_label(*proper[i]);
  }
  text += note;
  if (!single.empty()) {
    text += ", plus ";
    for (std::size_t i = 0; i < single.size(); ++i) {
      if (i > 0) text += " and ";
      text += "a " + single[i]->kind + " shot at " + pyfmt::fixed_signed(single[i]->pitch, 0) + "°";
    }
  }
  return text;
}

double pano_seconds(const std::vector<Shot>& shots, std::int64_t frames, double settle, bool watch,
                    const Model& model) {
  const double rate = std::max(0.5, model.rate(FAST_SPEED));
  double pan = 0.0;
  double tilt = 0.0;
  for (std::size_t i = 1; i < shots.size(); ++i) {
    // Turns are summed unwrapped, as the run drives to its start yaw plus the shot's yaw: 350 to
    // 10 counts 340 degrees, not 20. Pan and tilt add up because the run makes them one after the
    // other.
    pan += std::abs(shots[i].yaw - shots[i - 1].yaw);
    tilt += std::abs(shots[i].pitch - shots[i - 1].pitch);
  }
  const double each = 6.0 + settle + 1.8 * static_cast<double>(frames) + (watch ? 2.0 : 0.0);
  return (pan + tilt) / rate + each * static_cast<double>(shots.size());
}

Coverage coverage(const std::vector<Shot>& shots, Extent fov, int samples, Lens lens) {
  Coverage out;
  if (samples <= 0) return out;
  const Extent half = halves(fov, lens);
  // Each shot's turn worked out once; a direction beyond a frame's reach is
  // passed over before the exact test, which decides as in_view does.
  std::vector<ShotFrame> frames;
  frames.reserve(shots.size());
  for (const Shot& s : shots) frames.emplace_back(s.yaw, s.pitch);
  const double min_dot = reach_min_dot(half, lens);
  const double ga = std::numbers::pi * (3.0 - std::sqrt(5.0));
  int covered = 0;
  for (int i = 0; i < samples; ++i) {
    // Equal steps in z give bands of equal area, and the half step keeps z off the poles: with
    // 3000 samples the first z is 0.99967, so the highest pitch reported stays near 88.5.
    const double z = 1.0 - 2.0 * (i + 0.5) / samples;
    const double r = std::sqrt(1.0 - z * z);
    const Dir d{r * std::cos(ga * i), r * std::sin(ga * i), z};
    const bool seen = std::any_of(frames.begin(), frames.end(),
                                  [&](const ShotFrame& f) { return f.sees(d, half, lens, min_dot); });
    if (!seen) continue;
    ++covered;
    const double p = std::asin(z) * 180.0 / std::numbers::pi;
    out.lowest = std::min(out.lowest, p);
    out.highest = std::max(out.highest, p);
  }
  out.fraction = static_cast<double>(covered) / samples;
  return out;
}

}  // namespace pivotta

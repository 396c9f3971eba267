/*
 * Answers questions about a move by sampling its curves at fixed times instead of solving them.
 * start_directions puts travel_direction to ever longer intervals from time 0 until one gives a
 * sign; check_realtime compares the fastest sampled velocity with the rate the axis's model makes
 * at the playback cap. Results follow the order of the curves, and nothing is kept between calls.
 */
#include "app/keyframes/directions.h"

#include <algorithm>
#include <cmath>

#include "app/core/constants.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {
namespace {

// A change of value of this much or less is no movement.
constexpr double STILL_DV = 1e-9;
// Where the curve is flat, look this share of the move's length further on.
constexpr double LOOK_AHEAD = 0.05;
constexpr double LOOK_AHEAD_FLOOR = 1e-6;
constexpr int START_SCAN = 40;
constexpr int CHECK_STEPS = 400;

double sign_of(double dv) {
  if (std::fabs(dv) > STILL_DV) return dv > 0.0 ? 1.0 : -1.0;
  return 0.0;
}

double at(const AxisCurve& curve, double t) {
  return curve.value(t).value_or(0.0);
}

}  // namespace

double travel_direction(const AxisCurve& curve, double t0, double t1, double length) {
  const double from = at(curve, t0);
  if (const double d = sign_of(at(curve, t1) - from); d != 0.0) return d;
  // Still measured from t0, only to a later time: with length 10 and t1 = 4 it looks at 4.5, with
  // t1 = 9.8 at 10 rather than 10.3.
  const double ahead = std::min(length, t1 + LOOK_AHEAD * std::max(length, LOOK_AHEAD_FLOOR));
  return sign_of(at(curve, ahead) - from);
}

std::vector<std::pair<std::string, double>> start_directions(const Curves& curves, double length) {
  std::vector<std::pair<std::string, double>> out;
  out.reserve(curves.size());
  for (const auto& [axis, curve] : curves) {
    double d = 0.0;
    // Starts at 1 because an interval from 0 to 0 has no direction. With length 10 the ends are
    // 0.25, 0.5 and so on; the first non-zero sign stops the scan.
    for (int i = 1; i <= START_SCAN && d == 0.0; ++i)
      d = travel_direction(curve, 0.0, length * i / START_SCAN, length);
    out.emplace_back(axis, d);
  }
  return out;
}

double speed_for(const Model& model, double rate) {
  return model.speed_for(rate);
}

std::vector<std::string> check_realtime(const Curves& curves, const AxisModels& models, double length) {
  namespace pyfmt = daderuvid::pyfmt;
  std::vector<std::string> out;
  for (const auto& [axis, curve] : curves) {
    const auto found = models.find(axis);
    if (found == models.end()) continue;
    double vmax = 0.0;
    for (int i = 0; i <= CHECK_STEPS; ++i)
      vmax = std::max(vmax, std::fabs(curve.velocity(length * i / CHECK_STEPS)));
    const double cap = found->second.get().rate(PLAY_MAX_SPEED);
    if (vmax > cap) {
      const std::string unit(axis_unit(axis));
      out.push_back(axis + " would need " + pyfmt::fixed(vmax, 2) + unit + "/s; it can do about " +
                    pyfmt::fixed(cap, 2) + unit + "/s here -- spread the keys further apart.");
    }
  }
  return out;
}

}  // namespace pivotta

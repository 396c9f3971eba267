#include "app/keyframes/pose_timing.h"

#include <algorithm>
#include <cmath>

#include "daderuvid/pyfmt.h"

namespace pivotta {
namespace {

// Ramp shares of a segment.
constexpr double RAMP_MIN = 0.05;
constexpr double RAMP_MAX = 0.45;
constexpr double RAMP_LINEAR = 0.05;
constexpr double RAMP_SMOOTH = 0.15;
// Start delays outside this range are not believed.
constexpr double LAT_MIN = 0.3;
constexpr double LAT_MAX = 1.6;
// Floors that keep the model away from zero divisors and logarithms of zero.
constexpr double ACCEL_FLOOR = 1e-9;
constexpr double MOTION_FLOOR = 1e-6;
constexpr double TM_FLOOR = 0.1;
constexpr double K_FLOOR = 0.2;

double clamp(double x, double lo, double hi) {
  return std::max(lo, std::min(hi, x));
}

double ramp_side(const MotionKey& key) {
  switch (key.mode()) {
    case Interp::LINEAR:
      return RAMP_LINEAR;
    case Interp::SMOOTH:
      return RAMP_SMOOTH;
    case Interp::EASE:
      break;
  }
  return clamp(0.5 * key.weight(), RAMP_MIN, RAMP_MAX);
}

// A finite, non-zero number stored under `name`; none for anything else.
std::optional<double> stored_figure(const Json& obj, const char* name) {
  const auto it = obj.find(name);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  const double x = it->get<double>();
  if (!std::isfinite(x) || x == 0.0) return std::nullopt;
  return x;
}

}  // namespace

double rt_min_move(std::string_view sdk) noexcept {
  return axis_figure(RT_MIN_MOVE, sdk).value_or(RT_MIN_MOVE_OTHER);
}

double rt_accel(const MotionKey& k0, const MotionKey& k1) {
  return daderuvid::pyfmt::round((ramp_side(k0) + ramp_side(k1)) / 2.0, 3);
}

const PoseHwRow& pose_hw(std::string_view sdk, bool rig) noexcept {
  return pose_hw(rig).row(sdk);
}

double pose_accel(std::string_view sdk, double share, bool rig) {
  return accel_at_share(pose_hw(sdk, rig), share);
}

double pose_share(std::string_view sdk, double accel, bool rig) {
  const PoseHwRow& row = pose_hw(sdk, rig);
  return 0.25 + (0.25 * std::log(std::max(ACCEL_FLOOR, accel) / row.a25)) / std::log(row.a50 / row.a25);
}

double pose_seconds(double dist, double speed, double share, std::string_view sdk, bool rig) {
  const double v = std::max(MOTION_FLOOR, speed * pose_hw(sdk, rig).vmax);
  const double a = std::max(MOTION_FLOOR, pose_accel(sdk, share, rig));
  return trapezoid_s(dist, v, a);
}

PoseTiming rt_unit_model(const Model& model, const Json& prof, double direction) {
  static const Json EMPTY = Json::object();
  const Json& p = prof.is_object() ? prof : EMPTY;
  PoseTiming out;
  if (const auto k3 = p.find("pose_k3"); k3 != p.end() && k3->is_object()) {
    out.k = stored_figure(*k3, direction >= 0.0 ? "+" : "-").value_or(1.0);
  }
  out.lat = clamp(stored_figure(p, "pose_lat").value_or(model.latency), LAT_MIN, LAT_MAX);
  return out;
}

RtSettings rt_settings(double dist, double T, double ramp, std::string_view sdk, RtSettingsOptions options) {
  const bool rig = options.rig;
  const double d = std::fabs(dist);
  const double vmax = pose_hw(sdk, rig).vmax;
  const double r = clamp(ramp, RAMP_MIN, RAMP_MAX);
  const double k = std::max(K_FLOOR, options.k);
  // The time to plan for in the model's own terms: a unit whose moves take k
  // times the prediction then really takes T.
  const double tm = std::max(TM_FLOOR, T / k);
  // A trapezoid that ramps over r x tm at each end and lasts tm.
  double v = d / (tm * (1.0 - r));
  double share = pose_share(sdk, v / (r * tm), rig);
  const double acc_lo = rig ? RIG_ACC_MIN : RT_ACC_MIN;
  if (!(acc_lo <= share && share <= RT_ACC_MAX)) {
    share = clamp(share, acc_lo, RT_ACC_MAX);
    const double a = pose_accel(sdk, share, rig);
    const double disc = (a * tm) * (a * tm) - 4.0 * a * d;
    // No trapezoid of that acceleration fits in tm: the peak of the triangle,
    // which lasts longer; else the lower cruise speed that lasts exactly tm.
    v = disc < 0.0 ? std::sqrt(a * d) : 0.5 * (a * tm - std::sqrt(disc));
  }
  // The briskest ramps allowed, and the fastest cruise, both with ramps of r.
  const double a_top = pose_accel(sdk, acc_lo, rig);
  const double t_min =
      std::max(d / (RT_MAX_SPEED * vmax * (1.0 - r)), std::sqrt(d / (r * (1.0 - r) * a_top)));
  return {v / vmax, share, t_min * k};
}

}  // namespace pivotta

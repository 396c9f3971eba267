// The mover's pure rules (readings of a pose field, extrapolation, zones, tiers,
// limits) and the JSON form of its records.
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/motion/mover.h"

namespace pivotta {

namespace {

constexpr double EXTRAPOLATE_MIN_GAP_S = 0.05;  // readings closer than this give no speed
constexpr double EXTRAPOLATE_MAX_AGE_S = 1.0;
constexpr double ZONE_COASTS = 1.5;
constexpr double ZONE_NEXT_SHARE = 0.5;

Json optional_json(const std::optional<double>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// Sets the speed of the one named axis; an unknown name leaves all three as constructed.
daderuvid::JoystickSpeeds joystick_for(std::string_view sdk, double speed) {
  daderuvid::JoystickSpeeds speeds;
  if (sdk == "pan") speeds.pan = speed;
  if (sdk == "tilt") speeds.tilt = speed;
  if (sdk == "slide") speeds.slide = speed;
  return speeds;
}

std::optional<double> pose_value(const daderuvid::DeviceStatus& status, std::string_view field) {
  return pose_value(status.pose, field);
}

std::optional<double> pose_value(const daderuvid::RigPose& pose, std::string_view field) {
  if (field == "pan_deg") return pose.pan_deg;
  if (field == "tilt_deg") return pose.tilt_deg;
  if (field == "slide_cm") return pose.slide_cm;
  if (field == "focus_cm") return pose.focus_cm;
  if (field == "jib_pan_deg") return pose.jib_pan_deg;
  if (field == "jib_tilt_deg") return pose.jib_tilt_deg;
  return std::nullopt;
}

namespace detail {

// Carries the newest sample forward to wall_now at the speed of the last two. Samples of 10.0 at
// 1.0 s and 10.5 at 1.1 s give 5 per second, so at 1.2 s the result is 11.0. Returns last
// unchanged when no usable speed comes out.
std::optional<double> extrapolate(const Samples& hist, double sign, bool moving, std::optional<double> last,
                                  std::optional<double> vmax, double wall_now) {
  if (!moving || hist.size() < 2 || !last) return last;
  const auto& [t1, p1] = hist[hist.size() - 2];
  const auto& [t2, p2] = hist.back();
  // Also keeps the division below away from a zero gap.
  if (t2 - t1 < EXTRAPOLATE_MIN_GAP_S) return last;
  double v = (p2 - p1) / (t2 - t1);
  // A speed against the commanded direction, or none, is not extended.
  if (v * sign <= 0.0) return last;
  if (vmax && *vmax != 0.0) v = sign * std::min(std::fabs(v), *vmax);
  // A clock behind the sample counts as age 0, and an old sample is extended by one second at
  // most.
  const double age = std::clamp(wall_now - t2, 0.0, EXTRAPOLATE_MAX_AGE_S);
  return p2 + v * age;
}

// Distance ahead of the target at which a leg stops. Coast 0.4 and next rate 2 give 0.6 + 1.0,
// plus the travel during one READ_AGE; two eps are the least.
double zone(double coast, double rate, std::optional<double> next_rate, double eps) {
  double z = ZONE_COASTS * coast + rate * Mover::READ_AGE;
  if (next_rate) z += ZONE_NEXT_SHARE * *next_rate;
  return std::max(z, 2.0 * eps);
}

// Gives one to three distinct speeds, fastest first. If fast is no higher than the middle speed,
// mid equals fast and one of them drops out.
std::vector<double> tiers(double fast, std::optional<double> creep) {
  if (!creep || *creep == 0.0) return {fast};
  const double mid = std::min(fast, std::max(3.0 * *creep, MID_SPEED));
  std::vector<double> out{fast, mid, *creep};
  // Sorting comes first because unique removes only neighbouring equals.
  std::sort(out.begin(), out.end(), std::greater<>());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Only motion toward a limit is held: with high 90 and margin 0.5, an axis at 89.6 may not go up
// but may still go down. An unknown position or zero speed gives false.
bool at_limit(const std::optional<Limits>& limits, std::optional<double> p, double speed, double margin) {
  if (!limits || !p) return false;
  if (speed > 0.0) return *p + margin >= limits->high;
  if (speed < 0.0) return *p - margin <= limits->low;
  return false;
}

}  // namespace detail

// ---------------------------------------------------------------- records

Json TraceRow::to_json() const {
  // The row is positional, so the order of the values is the format.
  return Json::array({phase, speed, time, pos, kind, reason});
}

Json DriveResult::to_json() const {
  Json points = Json::array();
  for (const auto& [t, p] : samples) points.push_back(Json::array({t, p}));
  Json out = Json::object();
  out["reason"] = reason;
  out["samples"] = std::move(points);
  out["last"] = optional_json(last);
  out["start"] = optional_json(start);
  // A drive that did not start has no stop, time or latency to report.
  if (!started) return out;
  out["at_stop"] = optional_json(at_stop);
  out["seconds"] = seconds;
  out["latency"] = optional_json(latency);
  return out;
}

Json GotoResult::to_json() const {
  Json out = Json::object();
  out["target"] = target;
  out["final"] = optional_json(final);
  // A refused move gets a shorter record without first, first_speed and nudged.
  if (refused) {
    out["error"] = optional_json(error);
    out["reason"] = reason;
    out["seconds"] = seconds;
    out["retried"] = retried;
    return out;
  }
  out["first"] = optional_json(first);
  out["first_speed"] = optional_json(first_speed);
  out["error"] = optional_json(error);
  out["reason"] = reason;
  out["retried"] = retried;
  out["nudged"] = nudged;
  out["seconds"] = seconds;
  return out;
}

Json NudgeResult::to_json() const {
  Json out = Json::object();
  out["final"] = optional_json(final);
  out["gain"] = optional_json(gain);
  out["moved"] = optional_json(moved);
  // These three keys appear only when set, whereas final, gain and moved are written as null when
  // empty.
  if (reason) out["reason"] = *reason;
  if (speed) out["speed"] = *speed;
  if (seconds) out["seconds"] = *seconds;
  return out;
}

}  // namespace pivotta

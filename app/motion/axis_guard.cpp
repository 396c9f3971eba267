/*
 * Compares the travel an axis should have made under its commands with the travel its readings
 * show. Commands set the direction and leave a short history of speeds; readings are unwrapped
 * into a continuous position and kept as samples. The check first waits for movement in the
 * commanded direction, then judges progress over a sliding window of samples. Both judgements use
 * the slowest speed in force, and a new direction clears the histories they rest on.
 */
#include "app/motion/axis_guard.h"

#include <algorithm>
#include <cmath>

#include "app/core/tilt_ref.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

constexpr double COMMAND_HISTORY_S = 6.0;
constexpr double READING_HISTORY_S = 4.0;
constexpr double MOVED_STEPS = 3.0;      // movement is seen beyond this many resolution steps
constexpr double JUDGED_STEPS = 4.0;     // less expected travel than this is never judged
constexpr double LAG_EXTRA_S = 0.4;      // added to the model's start delay
constexpr double WINDOW_FILL = 0.7;      // share of the contact window the readings must span
constexpr std::size_t WINDOW_READINGS = 3;

}  // namespace

// The axis model must not be null, because res and angular are read from it. A renewal time that
// is negative or not finite becomes 0.
AxisGuard::AxisGuard(std::string label_text, std::shared_ptr<const Model> axis_model, double renew)
    : label(std::move(label_text)),
      model(std::move(axis_model)),
      res(model->spec.res),
      angular(model->spec.angular),
      renew_s(std::isfinite(renew) && renew > 0.0 ? renew : 0.0) {
  reset(0);
}

void AxisGuard::reset(int new_sign, double t) {
  sign = new_sign;
  t0 = t;
  cmds.clear();
  samples.clear();
  start.reset();
  moved_at.reset();
  last_raw_.reset();
  value_.reset();
  changed_at_ = t;
}

// Commands in an unchanged direction only add to the history, so a held stick does not restart the
// startup grace. A stop leaves the guard idle with an empty history.
void AxisGuard::command(double t, double speed) {
  const int direction = speed == 0.0 ? 0 : (speed > 0.0 ? 1 : -1);
  if (direction != sign) reset(direction, t);
  if (direction == 0) return;
  cmds.emplace_back(t, std::fabs(speed));
  while (cmds.size() > 1 && cmds.front().first < t - COMMAND_HISTORY_S) cmds.pop_front();
}

void AxisGuard::reading(double t, std::optional<double> raw) {
  if (!raw || sign == 0) return;
  const bool repeated = last_raw_ && *raw == *last_raw_;
  if (!value_ || !last_raw_) {
    value_ = *raw;
  } else {
    double d = *raw - *last_raw_;
    // Crossing the seam from 179 to -179 gives -358, which wraps to 2, so the position runs on to
    // 181.
    if (angular) d = wrap180(d);
    *value_ += d;
  }
  last_raw_ = *raw;
  if (!start) start = *value_;
  if (!repeated) changed_at_ = t;
  // A repeat the unit may not have renewed yet says nothing about movement.
  if (repeated && t - changed_at_ < renew_s) return;
  samples.emplace_back(t, *value_);
  while (!samples.empty() && samples.front().first < t - READING_HISTORY_S) samples.pop_front();
  // Movement against the command does not count. With a resolution of 0.1 the axis must travel
  // more than 0.3 the commanded way.
  if (!moved_at && (*value_ - *start) * sign > MOVED_STEPS * res) moved_at = t;
}

// With speeds 0.8 at 1 s, 0.3 at 2 s and 0.6 at 3 s, the span 1.5 to 2.5 gives 0.3. Without any
// command it gives 0, which leaves nothing to judge.
double AxisGuard::min_speed(double a, double b) const {
  std::optional<double> least;
  const std::pair<double, double>* before = nullptr;
  for (const auto& entry : cmds) {
    if (entry.first < a) {
      before = &entry;  // the newest one earlier than a: still in force at a
    } else if (entry.first <= b) {
      least = least ? std::min(*least, entry.second) : entry.second;
    }
  }
  if (before) least = least ? std::min(*least, before->second) : before->second;
  return least.value_or(0.0);
}

std::string AxisGuard::check(double now) const {
  namespace pyfmt = daderuvid::pyfmt;
  if (sign == 0) return "";
  const double lag = std::max(LATENCY, model->latency + LAG_EXTRA_S);
  const double floor = JUDGED_STEPS * res;

  if (!moved_at) {
    const double run = now - t0;
    // The first renewed position that shows the start may come renew_s late.
    if (run < STARTUP_GRACE + renew_s) return "";
    // Until the lag has passed this is zero or less, so it stays under the floor and no verdict
    // falls.
    const double expected = GUARD_SHARE * model->rate(min_speed(t0, now)) * (run - lag);
    if (expected >= floor && start) {
      return label + " did not start moving -- it may be at the end of its travel, blocked, or the motor did not wake";
    }
    return "";
  }

  // Judging starts at the later of the movement seen and the end of the lag, and CONTACT_SKIP
  // leaves out the run-up after it.
  const double begun = std::max(*moved_at, t0 + lag);
  if (now - begun < CONTACT_SKIP) return "";
  const double from = std::max(now - CONTACT_WINDOW, begun);
  const auto first = std::find_if(samples.begin(), samples.end(), [&](const auto& s) { return s.first >= from; });
  if (static_cast<std::size_t>(samples.end() - first) < WINDOW_READINGS) return "";
  const auto& [t_first, p_first] = *first;
  const auto& [t_last, p_last] = samples.back();
  const double dt = t_last - t_first;
  if (dt < WINDOW_FILL * CONTACT_WINDOW) return "";
  // The span begins LATENCY early, because a command sent just before the first sample may still
  // be taking effect in it.
  const double expected = GUARD_SHARE * model->rate(min_speed(t_first - LATENCY, t_last)) * dt;
  if (expected < floor) return "";
  // Progress is signed, so an axis drifting backwards comes out negative and trips as well.
  const double progress = (p_last - p_first) * sign;
  if (progress < CONTACT_RATIO * expected) {
    return label + " stopped moving (expected about " + pyfmt::fixed(expected, 2) + " " +
           std::string(model->spec.unit) + " in " + pyfmt::fixed(dt, 1) + " s, moved " +
           pyfmt::fixed(progress, 2) + ") -- end of travel, a jam or too much load";
  }
  return "";
}

}  // namespace pivotta

// The mover's positioning: go_to in speed tiers with the last approach from one
// side, back-offs, re-approaches after an overshoot, learning from each stop,
// and the timed nudge.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/core/abort.h"
#include "app/core/helpers.h"
#include "app/motion/mover.h"

namespace pivotta {

namespace {

constexpr double BUDGET_FACTOR = 2.0;  // a leg may take this many times its distance's time ...
constexpr double BUDGET_EXTRA_S = 5.0;  // ... plus this
constexpr double RATE_FLOOR = 1e-06;
constexpr int MAX_REAPPROACHES = 4;
constexpr double REAPPROACH_SHARE = 0.8;   // share of the overshoot a re-approach aims short by
constexpr double ALLOW_BACKLASHES = 3.0;   // the aim moves short by at most this many backlashes
constexpr int MAX_NUDGES_SHORT_TOL = 3;
constexpr double PUSH_MIN = 1.0;           // a carry above max(this, PUSH_COASTS tuned carry-ons) is a push
constexpr double PUSH_COASTS = 4.0;
constexpr double PUSH_BACK = -0.5;         // so is a carry back beyond this
constexpr double GAIN_MIN = 0.4;
constexpr double GAIN_MAX = 2.5;
constexpr double EXTRA_MAX_S = 2.0;        // run-on beyond the start delay a pulse counts on, at most
constexpr double PULSE_MIN_S = 0.3;        // a shorter pulse is made slower instead
constexpr double PULSE_FLOOR_S = 0.15;

double side_of(double x) {
  return x >= 0.0 ? 1.0 : -1.0;
}

// The floor on the rate keeps the division finite when the model gives a rate of zero. A distance
// of 10 at rate 5 gets 10 / 5 * 2 + 5 = 9 seconds.
double budget(double distance, double rate) {
  return std::fabs(distance) / std::max(rate, RATE_FLOOR) * BUDGET_FACTOR + BUDGET_EXTRA_S;
}

// A creep speed that makes a move precise: given and not 0.
std::optional<double> precise_creep(std::optional<double> creep) {
  if (creep && *creep != 0.0) return creep;
  return std::nullopt;
}

}  // namespace

double Mover::needed(std::optional<double> p) const {
  if (!p) throw Abort(label + ": no position reading");
  return *p;
}

// Drives one leg per speed tier, fastest first. The direction is fixed from the first reading, so
// an axis found past the target has a negative remainder and the later tiers are skipped; travel
// never turns round to come back. Returns the reason of the last leg driven, or "none" when no leg
// was needed.
std::string Mover::travel(double target, double fast, std::optional<double> creep) {
  const std::vector<double> speeds = detail::tiers(fast, creep);
  double p = needed(pos());
  const double dirn = target > p ? 1.0 : -1.0;
  std::string reason = "none";
  for (std::size_t i = 0; i < speeds.size(); ++i) {
    const double s = speeds[i];
    const bool last_tier = i + 1 == speeds.size();
    // Earlier tiers stop a zone ahead, which leaves room for the next speed; the last one stops
    // exactly one predicted coast ahead, so that the carry-on ends at the target.
    const double stop_at = last_tier ? model->coast(s, dirn) : zone(s, speeds[i + 1], dirn);
    if (i > 0) p = needed(fresh_pos());
    const double rem = (target - p) * dirn;
    // A short move skips the tiers it has no room for: with 1.5 left and a fast zone of 2, the
    // first leg already runs at the next slower speed.
    if (rem <= stop_at) continue;
    const DriveResult leg =
        drive(dirn * s, budget(rem, model->rate(s)), {.target = target, .zone = stop_at});
    reason = leg.reason;
    if (reason == "limit") break;
  }
  return reason;
}

// Moves the axis to the far side of point, against side, so that the next approach can come from
// the wanted direction. Does nothing when the axis is already at or beyond the point on that far
// side.
void Mover::back_off(double point, double side, double fast, std::optional<double> creep) {
  double p = needed(fresh_pos());
  if ((p - point) * side <= 0.0) return;
  const std::vector<double> speeds = detail::tiers(fast, creep);
  // With one tier only (fast equal to creep, or no creep) the slow leg runs at fast.
  const double mid = creep && speeds.size() > 1 ? speeds[1] : fast;
  const double fast_zone = zone(fast, mid, -side);
  // The fast leg runs only if a real distance remains outside its zone; otherwise the slower leg
  // below covers the whole way.
  if ((p - point) * side > fast_zone + spec.backlash) {
    drive(-side * fast, budget(p - point, model->rate(fast)), {.target = point, .zone = fast_zone});
  }
  p = needed(fresh_pos());
  if ((p - point) * side > 0.0) {
    // The stop goes out at the point; the carry-on takes the axis past it.
    drive(-side * mid, budget(p - point, model->rate(mid)), {.target = point, .zone = 0.0});
  }
}

// Compares where the axis settled with where the stop was given and feeds the carry to the model.
// Takes last_stop and clears it, so that one stop is not learned twice. Returns how much the
// predicted coast changed, which go_to subtracts from an overshoot.
double Mover::learn_stop(std::optional<double> settled) {
  const std::optional<std::pair<double, double>> stop = last_stop;
  last_stop.reset();
  if (!stop || !settled) return 0.0;
  const auto [speed, at] = *stop;
  const double side = speed > 0.0 ? 1.0 : -1.0;
  // Must be read before learn_carry, since the returned value is the difference the learning made.
  const double before = model->coast(speed, side);
  const double moved = (*settled - at) * side;
  // With a tuned coast of 0.2 the limit is max(1.0, 4 * 0.2) = 1.0, so a carry of 1.3 counts as a
  // push, and so does -0.6. Neither may reach the learned coast.
  if (moved > std::max(PUSH_MIN, PUSH_COASTS * model->coast(speed, side, {.tuned = true})) || moved < PUSH_BACK) {
    // Not a carry-on: the axis moved by itself after the stop (a cable, the balance).
    link_.note_push(sdk, moved);
    return 0.0;
  }
  link_.learn_carry(sdk, side, std::fabs(speed), moved, *model);
  return model->coast(speed, side) - before;
}

// Runs in phases: a refusal before any motion, a back-off if needed, the approach, re-approaches
// while the stop is too far over, then nudges while it is too short. Without a creep speed only
// the approach takes place. Driving aims at target, while over and short are measured against
// judge.
GotoResult Mover::go_to(double target, GotoOptions options) {
  const double started = clock_->now();
  const double judge = options.judge.value_or(target);
  const std::optional<double> creep = precise_creep(options.creep);
  const double fast = options.fast;

  if (limits && !(limits->low <= target && target <= limits->high)) {
    GotoResult refused;
    refused.refused = true;
    refused.target = r3(target);
    refused.final = r3(pos());
    refused.reason = "outside the safe travel";
    return refused;
  }

  const std::optional<double> p = fresh_pos();
  double side = 1.0;
  if (options.approach == 0.0) {
    // With no preferred side the direction of travel decides, and an unknown position counts as
    // upward.
    side = !p || target >= *p ? 1.0 : -1.0;
  } else {
    side = side_of(options.approach);
  }
  const double c = creep.value_or(fast);
  // The run-in starts short of the target by the backlash plus one coast: target 10, side +1,
  // backlash 0.5 and coast 0.3 give 9.2.
  double pre = target - side * (spec.backlash + model->coast(c, side));
  if (limits) pre = std::clamp(pre, limits->low + spec.eps, limits->high - spec.eps);

  phase = "back-off";
  // Needed only when the axis lies beyond the target by more than eps; from the other side the
  // approach already runs the right way.
  if (options.one_direction && creep && p && (target - *p) * side < -spec.eps) back_off(pre, side, fast, creep);

  phase = "approach";
  // Drops the stop left by the back-off, which would otherwise be learned as the approach's.
  last_stop.reset();
  std::string reason = travel(target, fast, creep);
  const std::optional<double> first_speed =
      last_stop ? std::optional<double>(std::fabs(last_stop->first)) : std::nullopt;
  std::optional<double> final = creep ? settled_pos() : fresh_pos();
  const std::optional<double> first = final;
  double grew = creep ? learn_stop(final) : 0.0;
  bool retried = false;
  bool nudged = false;

  double tol = std::max({2.0 * spec.eps, 0.5 * model->coast(c, side, {.tuned = true}) + spec.eps,
                         std::min(model->err_max, PRECISE_ACCEPT), options.accept});
  // Caps the tolerance, so that a large tuned coast cannot excuse a large error.
  tol = std::min(tol, std::max(PRECISE_ACCEPT, options.accept));
  // over_tol can only tighten the tolerance, while short_tol replaces it outright.
  const double tol_over = options.over_tol > 0.0 ? std::min(tol, options.over_tol) : tol;
  const double tol_short = options.short_tol > 0.0 ? options.short_tol : std::max(tol, 2.0 * spec.eps);

  double allow = 0.0;
  for (int k = 1; k <= MAX_REAPPROACHES; ++k) {
    if (!(options.reapproach && options.one_direction && creep && final && reason != "limit" &&
          (*final - judge) * side > tol_over)) {
      break;
    }
    phase = fmt::format("re-approach {}", k);
    retried = true;
    // The allowance adds up over the rounds. What the model just learned is subtracted, as the
    // next stop already comes earlier by that much: an overshoot of 0.5 with grew 0.1 adds 0.8 *
    // 0.4 = 0.32.
    allow = std::min(allow + REAPPROACH_SHARE * std::max(0.0, (*final - judge) * side - grew),
                     ALLOW_BACKLASHES * spec.backlash);
    // The start point shifts with the aim, which keeps the run-in length unchanged.
    back_off(pre - side * allow, side, fast, creep);
    last_stop.reset();
    reason = travel(target - side * allow, fast, creep);
    final = settled_pos();
    grew = learn_stop(final);
  }

  const int nudges = options.short_tol > 0.0 ? MAX_NUDGES_SHORT_TOL : 1;
  for (int k = 0; k < nudges; ++k) {
    if (!(options.finish && creep && final && reason != "limit" && (judge - *final) * side > tol_short)) break;
    phase = "nudge";
    const NudgeResult nd = nudge(judge);
    nudged = true;
    final = nd.final;
    // A pulse that moved nothing, or whose result could not be read, ends the loop.
    if (!nd.moved || *nd.moved == 0.0) break;
  }

  GotoResult out;
  out.target = r3(target);
  out.final = r3(final);
  out.first = r3(first);
  out.first_speed = first_speed;
  out.error = final ? r3(std::optional<double>(*final - target)) : std::nullopt;
  out.reason = reason;
  out.retried = retried;
  out.nudged = nudged;
  out.seconds = r3(clock_->now() - started);
  return out;
}

// Closes a small gap with one pulse of computed length, without watching the position on the way.
// The returned gain is the observed travel over the predicted one.
NudgeResult Mover::nudge(double target, NudgeOptions options) {
  const std::optional<double> p = fresh_pos();
  if (!p) return {};
  double d = target - *p;
  const double side = d > 0.0 ? 1.0 : -1.0;
  d = std::fabs(d);
  if (d <= spec.res) return {.final = r3(p), .moved = 0.0};

  const double gain = options.gain && *options.gain != 0.0 ? *options.gain : 1.0;
  const double k = std::max(GAIN_MIN, std::min(GAIN_MAX, gain));
  const auto speed_for_pulse = [&](double seconds) {
    return std::max(MIN_SPEED, std::min(options.cap, model->speed_for(d / (k * seconds))));
  };
  const auto extra_for = [&](double s) {
    return std::max(0.0, std::min(EXTRA_MAX_S, model->run_on(s, side) - model->latency));
  };
  double s = speed_for_pulse(NUDGE_TARGET_S);
  double extra = extra_for(s);
  double t = d / (k * model->rate(s)) - extra;
  // Too short a pulse is replaced by a slower one. With d 0.3, k 1, rate 1 and extra 0.2, t is
  // 0.1, so the rate sought becomes 0.3 / 0.5 = 0.6. The run-on depends on the speed and is worked
  // out again.
  if (t < PULSE_MIN_S) {
    s = speed_for_pulse(PULSE_MIN_S + extra);
    extra = extra_for(s);
    t = std::max(PULSE_FLOOR_S, d / (k * model->rate(s)) - extra);
  }
  if (limits && at_limit(p, side * s)) return {.final = r3(p), .moved = 0.0, .reason = "limit"};

  drive(side * s, t);
  const std::optional<double> after = settled_pos();
  const std::optional<double> moved = after ? std::optional<double>((*after - *p) * side) : std::nullopt;
  const double pred = model->rate(s) * (t + extra);
  std::optional<double> k_obs;
  // The prediction leaves out k, so the result can serve as the next gain: 0.4 moved of 0.5
  // predicted gives 0.8, which lengthens the next pulse.
  if (moved && *moved > 0.0 && pred > 0.0) k_obs = *moved / pred;
  return {.final = r3(after), .gain = r3(k_obs), .moved = r3(moved), .speed = r3(s), .seconds = r3(t)};
}

}  // namespace pivotta

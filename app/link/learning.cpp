/*
 * Blends a new observation into the figure held so far by a share of the difference or miss, with
 * bounds on the lean, the pulse gain and each observed run-on.
 */
#include "app/link/learning.h"

#include <algorithm>
#include <cmath>

#include "app/core/constants.h"
#include "app/core/helpers.h"

namespace pivotta {

namespace {

constexpr double LEAN_ERR_FACTOR = 3.0;
constexpr double LEAN_EPS_FACTOR = 4.0;
constexpr double LEAN_CAP_FLOOR = 1.0;

}  // namespace

int side_key(double side) {
  return side >= 0.0 ? 1 : -1;
}

double lean_cap(const Model& model) {
  return std::max({LEAN_ERR_FACTOR * model.err_max, LEAN_EPS_FACTOR * model.spec.eps, LEAN_CAP_FLOOR});
}

double next_lean(double old, double error, double cap) {
  // A lean of 0.2 and a miss of 0.5 give 0.35.
  return std::clamp(old + LEAN_SHARE * error, -cap, cap);
}

std::optional<double> observed_extra(const Model& model, double side, double speed,
                                     std::optional<double> carried) {
  if (!carried || !std::isfinite(*carried) || !std::isfinite(speed) || !std::isfinite(side))
    return std::nullopt;
  const double rate = model.rate(speed);
  // The rate is the divisor below, so it must be positive and finite.
  if (!(rate > 0.0) || !std::isfinite(rate) || !(*carried > 0.0)) return std::nullopt;
  const double tuned = model.coast(speed, static_cast<double>(side_key(side)), {.tuned = true});
  // Carrying on 3.0 where the tuning says 2.0, at a rate of 4, is 0.25 s extra.
  const double extra = (*carried - tuned) / rate;
  if (!std::isfinite(extra)) return std::nullopt;
  return std::clamp(extra, CARRY_EXTRA_MIN, CARRY_EXTRA_MAX);
}

double carry_key(double speed) {
  return r3(std::fabs(speed));
}

double next_carry(double old, double observed) {
  // From 0.2, observing 0.4 gives 0.34; from 0.4, observing 0.1 gives 0.31.
  const double share = observed > old ? CARRY_LONGER_SHARE : CARRY_SHORTER_SHARE;
  return r3(old + share * (observed - old));
}

double next_pulse(double old, double k_obs) {
  return std::clamp(old + PULSE_SHARE * (k_obs - old), PULSE_MIN, PULSE_MAX);
}

}  // namespace pivotta

/*
 * Converts between raw head angles and the link's continuous frame, and predicts how far an axis
 * still runs. unwrap_step maintains the pair of raw reading and continuous position; travel_limits
 * uses that pair to carry taught raw angles into the same frame, and travel_empty tests the
 * outcome.
 */
#include "app/link/travel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/tilt_ref.h"

namespace pivotta {

namespace {

constexpr double COMMAND_S = 0.25;  // one joystick command counts this long before the stop

double number_at(const Json& ref, const char* key) {
  return ref.at(key).get<double>();
}

}  // namespace

double taught_margin(const Model& model) {
  return std::clamp(model.coast(MID_SPEED) + model.err_max, LIMIT_MARGIN_MIN, LIMIT_MARGIN_MAX);
}

std::optional<TaughtLimits> taught_limits(const Json& ref, const Model& model) {
  // This check must stay first, because number_at throws on a missing key or a value that is not a
  // number.
  if (!tilt_ref_ok(ref)) return std::nullopt;
  TaughtLimits out;
  out.lowest = number_at(ref, "lowest");
  out.level = number_at(ref, "level");
  const auto highest = ref.find("highest");
  if (highest != ref.end() && highest->is_number()) {
    const double value = highest->get<double>();
    if (std::isfinite(value)) out.highest = value;
  }
  out.margin = taught_margin(model);
  out.down = tilt_down_sign(ref);
  return out;
}

UnwrapRecord unwrap_step(const std::optional<UnwrapRecord>& last, double raw, bool angular) {
  if (!last || !angular) return {raw, raw};
  // Crossing the seam: after raw 170 and value 170, a reading of -170 gives a difference of -340,
  // which folds to 20, so the value becomes 190. A real turn of more than 180 degrees between two
  // readings would be taken as the shorter way round.
  return {raw, last->value + wrap180(raw - last->raw)};
}

std::optional<Limits> travel_limits(const std::optional<Limits>& soft,
                                    const std::optional<TaughtLimits>& taught,
                                    const std::optional<UnwrapRecord>& unwrap, std::optional<double> margin) {
  if (!taught || !unwrap) return soft;
  const double m = margin.value_or(taught->margin);
  if (!std::isfinite(m)) throw ValueError("the margin of a travel limit must be a finite number");
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double here = unwrap->value;
  // Both ends are measured from the present reading, then pulled inwards. With value 370, raw 10,
  // down -1 and margin 2, a lowest of -30 gives 370 - 40 + 2 = 332, and a highest of 50 gives 370
  // + 40 - 2 = 408.
  const double lo = here + wrap180(taught->lowest - unwrap->raw) - taught->down * m;
  std::optional<double> hi;
  if (taught->highest) hi = here + wrap180(*taught->highest - unwrap->raw) + taught->down * m;
  Limits out;
  // When down is negative the lowest tilt is the numeric low; otherwise it is the numeric high and
  // the two ends swap places.
  if (taught->down < 0.0) {
    out = {lo, hi.value_or(inf)};
  } else {
    out = {hi.value_or(-inf), lo};
  }
  if (soft) {
    out.low = std::max(out.low, soft->low);
    out.high = std::min(out.high, soft->high);
  }
  return out;
}

bool travel_empty(const Limits& travel) {
  // Written as a negated comparison so that a NaN end also counts as no room.
  return !(travel.low < travel.high);
}

double limit_travel(const Model& model, double spd, double queued, double lag) {
  const double rate = model.rate(spd);
  // The carry-on is floored at zero so that a long lag cannot shorten the rest: with a coast of 3
  // and a rate of 10, a lag of 0.2 leaves 1, and a lag of 0.5 leaves 0 rather than -2.
  return queued + rate * (COMMAND_S + READ_LAG) + std::max(0.0, model.coast(spd) - rate * lag);
}

}  // namespace pivotta

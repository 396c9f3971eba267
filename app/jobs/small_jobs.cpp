/*
 * Gives each job its own mover for one axis, set up with the link's label, model and clock and the
 * limits the job chooses. Turning back and unwinding share one helper that drives its mover
 * directly, while the relative move uses its mover only to read and check, then hands the motion
 * to job_goto. Both paths take a fresh reading before they move, since the side of approach or the
 * target depends on it.
 */
#include "app/jobs/small_jobs.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/abort.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/jobs/goto_jobs.h"
#include "app/jobs/job_support.h"
#include "app/jobs/move_limits.h"
#include "app/motion/mover.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

Mover mover_for(ILink& link, UnitDevice& dev, const std::string& sdk, std::optional<Limits> limits) {
  return Mover(link, dev, sdk, link.label_for(sdk), link.model_for(sdk), link.clock(), limits);
}

// The turn-back's move and the limits its mover held.
std::pair<GotoResult, std::optional<Limits>> turn_back(ILink& link, UnitDevice& dev, const std::string& sdk,
                                                       double target) {
  Mover m = mover_for(link, dev, sdk, link.limits_for(sdk, std::nullopt));
  const std::optional<double> here = fresh_reading(m);
  // Approaches from the side the axis is already on, so the landing asks for no change of
  // direction. Without a reading it is treated as coming from below.
  const double side = !here || target >= *here ? 1.0 : -1.0;
  // The target goes to the mover as it is: no bias, no lean, nothing learned.
  GotoResult moved = m.go_to(target, {.fast = UNWIND_SPEED,
                                      .creep = MID_SPEED,
                                      .one_direction = false,
                                      .approach = side,
                                      .finish = false,
                                      .reapproach = false});
  // The limits are returned with the result because the mover ends here and job_unwind names them
  // in its refusal.
  return {std::move(moved), m.limits};
}

// How far past the end of `lim` a move from `start` to `target` would go, as
// the refusal says it.
std::string past_travel_text(double start, double target, const Limits& lim, std::string_view unit,
                             const std::optional<TaughtLimits>& taught, double kept) {
  // Expects a target outside the travel, where just one of the two differences is positive. For a
  // travel of -30 to 80, a start of 70 and a target of 95, `over` is 15 and `room` is 10.
  const double over = std::max(lim.low - target, target - lim.high);
  // Held at zero for a start that already lies beyond the end being crossed.
  const double room = std::max(0.0, target > lim.high ? lim.high - start : start - lim.low);
  const std::string u(unit);
  if (taught) {
    // The sign of `down` tells which end of the travel is the lowest tilt: crossing the low end
    // with `down` negative, or the high end with `down` not negative, says "lowest", and the other
    // two cases say "highest".
    const char* end = (target < lim.low) == (taught->down < 0.0) ? "lowest" : "highest";
    return "that move would go " + pyfmt::fixed(over, 1) + u + " past the " + end +
           " tilt you taught (less the " + pyfmt::fixed(kept, 0) + u + " kept clear); there is room for " +
           pyfmt::fixed(room, 1) + u +
           " that way -- nothing moved. If the camera, lens or mount changed since the limits were set, SET "
           "LIMITS again.";
  }
  return "that move would go " + pyfmt::fixed(over, 2) + u +
         " past the end of the tuned travel; there is room for " + pyfmt::fixed(room, 2) + u +
         " that way -- nothing moved";
}

}  // namespace

Json job_where(ILink& link, UnitDevice& dev, const std::string& sdk) {
  Mover m = mover_for(link, dev, sdk, std::nullopt);
  const std::optional<double> p = fresh_reading(m);
  return Json{{"pos", p ? Json(*p) : Json(nullptr)}};
}

Json job_turn_back(ILink& link, UnitDevice& dev, const std::string& sdk, double target) {
  return turn_back(link, dev, sdk, target).first.to_json();
}

Json job_unwind(ILink& link, UnitDevice& dev, const std::string& sdk) {
  const std::string label = link.label_for(sdk);
  const std::optional<UnwindTarget> tw = link.unwind_target(sdk);
  if (!tw) throw Abort(label + ": no position reading");
  // Compared by size, so turns in either direction count alike, and exactly 180.0 is still left
  // alone.
  if (std::fabs(tw->turned) <= UNWIND_HALF_TURN) return Json{{"final", nullptr}, {"turned", 0.0}};
  const auto [moved, limits] = turn_back(link, dev, sdk, tw->target);
  // A refused way back moved nothing: say so rather than report an unwind.
  if (moved.reason == "outside the safe travel") {
    throw Abort(safe_travel_text(label, tw->target, sdk_axis(sdk).unit, limits.value_or(Limits{})));
  }
  link.log(label + " unwound " + pyfmt::fixed(std::fabs(tw->turned), 0) +
               "° the way it came, back to where it was when the tool connected.",
           C_TEAL);
  return moved.to_json();
}

Json job_move_by(ILink& link, UnitDevice& dev, const std::string& sdk, double delta) {
  const Clock& clock = *link.clock();
  const std::string label = link.label_for(sdk);
  Mover m = mover_for(link, dev, sdk, link.limits_for(sdk, std::nullopt));
  const std::optional<double> start = fresh_reading(m);
  if (!start) throw Abort(label + ": no position reading");
  const double target = *start + delta;

  // An axis with no limits leaves this empty, which skips the refusal below.
  std::optional<Limits> lim = m.limits;
  const std::optional<TaughtLimits> taught = link.taught_for(sdk);
  const double kept = move_margin(link, sdk).value_or(0.0);
  // On a linked rig the head's own move keeps the smaller clearance.
  if (taught && numeric_ok(link, sdk)) lim = move_limits(link, sdk);
  // Checked before job_goto is called, so the refusal can truthfully say that nothing moved.
  if (lim && !within(target, *lim)) {
    throw Abort(past_travel_text(*start, target, *lim, m.spec.unit, taught, kept));
  }

  const double t0 = clock.now();
  // The last approach runs the same way as the move itself; a delta of zero counts as from below.
  Json r = job_goto(link, dev, sdk, target, true, {.approach = delta >= 0.0 ? 1.0 : -1.0});
  r["start"] = r3(*start);
  r["delta"] = r3(delta);
  // Replaces any figure the goto record brought; the clock starts after the first reading and the
  // limit check, so neither is counted.
  r["seconds"] = r3(clock.now() - t0);
  return r;
}

}  // namespace pivotta

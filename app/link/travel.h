// Pure rules of a unit link about positions and travel: the record kept for a
// hand-taught tilt reference with its safety margin, one step of unwrapping a
// reading into the link's continuous frame, the safe travel of an axis from a
// tuned slider's ends and the taught tilt limits, whether a travel leaves any
// room, and how far a jogged axis still travels after one more command.
//
// Plain functions of their arguments: no lock, any thread; the link copies its
// records under its lock and hands the copies in. Nothing here reads time.
//
// Units: the axis unit (degrees, centimetres); taught angles are raw head angles
// as the unit reports them; travel is in the link's unwrapped frame.
#pragma once

#include <optional>

#include "app/core/ilink.h"
#include "app/core/values.h"
#include "app/motion/axis_model.h"

namespace pivotta {

// The last raw reading of an axis and its unwrapped position at that moment.
struct UnwrapRecord {
  double raw = 0.0;
  double value = 0.0;

  friend bool operator==(const UnwrapRecord&, const UnwrapRecord&) = default;
};

// The margin inside a taught limit: how far the axis carries on after a stop at
// MID_SPEED (the larger side, learned run-on included) plus the tuning's largest
// landing error, within LIMIT_MARGIN_MIN .. LIMIT_MARGIN_MAX.
double taught_margin(const Model& model);

// The record of a taught reference for an axis with this model; none when
// tilt_ref_ok rejects it. A "highest" that is not a finite number gives no
// upper limit.
std::optional<TaughtLimits> taught_limits(const Json& ref, const Model& model);

// The record after a reading `raw` (finite): the first reading, or any on an
// axis that does not turn, sets both members to it; on a turning axis the step
// from the last raw reading, folded into -180 .. 180 (both ends kept), is added.
UnwrapRecord unwrap_step(const std::optional<UnwrapRecord>& last, double raw, bool angular);

// The safe travel of an axis: `soft` (a tuned slider's ends) narrowed by the
// taught limits, converted from the latest reading into the unwrapped frame and
// brought `margin` (the taught one when none) towards level; a side that was not
// taught is open. Without taught limits or without a reading, `soft`. A low above
// the high (a taught range narrower than twice the margin) is returned as it is.
// ValueError for a margin that is not a finite number, when it is used.
std::optional<Limits> travel_limits(const std::optional<Limits>& soft,
                                    const std::optional<TaughtLimits>& taught,
                                    const std::optional<UnwrapRecord>& unwrap, std::optional<double> margin);

// The travel leaves no room to move in: its low is at or above its high.
bool travel_empty(const Limits& travel);

// How far a jogged axis still travels if the joystick runs at speed `spd` for
// one more command and is then stopped: `queued` (commanded, not yet seen in the
// readings) + one command of 0.25 s plus READ_LAG at the rate of `spd` + the
// carry-on after the stop less what `lag` seconds of readings already cover.
double limit_travel(const Model& model, double spd, double queued, double lag);

}  // namespace pivotta

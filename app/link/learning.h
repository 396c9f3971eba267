// Pure rules of what a unit link learns about an axis during one connection:
// the lean of its precise landings per approach side, its extra run-on after a
// stop per side and speed, and the gain of its timed pulses per side. Each
// takes the figure held so far and a new observation and gives the next figure.
//
// Plain functions of their arguments: no lock, any thread; the link holds its
// lock only to read and store the figures. Nothing here reads time.
//
// Units: leans in the axis unit, run-on in seconds, gains as a fraction of
// speed times pulse length. A side of 0 or more is +1, anything else -1.
#pragma once

#include <cstddef>
#include <optional>

#include "app/motion/axis_model.h"

namespace pivotta {

// The landing errors kept per axis, the most recent.
inline constexpr std::size_t LANDINGS_KEPT = 8;
// Share of each new miss added to the lean.
inline constexpr double LEAN_SHARE = 0.3;
// Share of a longer run-on taken in, and of a shorter one.
inline constexpr double CARRY_LONGER_SHARE = 0.7;
inline constexpr double CARRY_SHORTER_SHARE = 0.3;
// Lowest learned extra run-on (the highest is CARRY_EXTRA_MAX).
inline constexpr double CARRY_EXTRA_MIN = -1.0;
// Share of each observed pulse gain taken in, and the gain's range.
inline constexpr double PULSE_SHARE = 0.5;
inline constexpr double PULSE_MIN = 0.4;
inline constexpr double PULSE_MAX = 2.5;

// +1 for a side of 0 or more, else -1.
int side_key(double side);

// The largest lean an axis may learn: the largest of 3 x its tuning's largest
// landing error, 4 x its position tolerance, and 1.0.
double lean_cap(const Model& model);
// The lean after a landing `error` (landed minus target, the lean already
// applied): 30 % of the miss is added, held within -cap .. cap.
double next_lean(double old, double error, double cap);

// The run-on seconds a stop at `speed` towards `side` took beyond the tuning's
// figure, when it `carried` on that far: (carried - tuned carry-on) / rate, held
// within -1.0 .. CARRY_EXTRA_MAX; none when nothing can be learned (no rate at
// that speed, no carry-on, or a figure that is not finite).
std::optional<double> observed_extra(const Model& model, double side, double speed,
                                     std::optional<double> carried);
// The speed key of a learned run-on: the speed's magnitude to 3 decimals.
double carry_key(double speed);
// The learned figure after an observation: 70 % of a longer run-on is taken in,
// 30 % of a shorter one; 3 decimals.
double next_carry(double old, double observed);

// The pulse gain after observing `k_obs`: half the difference taken in, held
// within 0.4 .. 2.5.
double next_pulse(double old, double k_obs);

}  // namespace pivotta

// What the positioning jobs share: the position readings they take through an
// axis's mover, the tests and clamps of a travel, and the refusal that names a
// travel. A job's own reading counts as missing whenever the unit's latest
// reading holds no value for the axis: a move is never judged by the position
// the link merely held from before.
//
// Threads: the link thread of the job that calls them. Time: the readings wait
// on the mover's clock; the rest reads none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/ilink.h"
#include "app/core/values.h"
#include "app/motion/mover.h"

namespace pivotta {

// The axis's unwrapped position in the unit's latest reading; none when that
// reading holds no value for the axis. Sends nothing.
std::optional<double> reading_pos(Mover& m);
// The same after asking the unit for a reading and waiting for it (up to 1.5 s).
std::optional<double> fresh_reading(Mover& m);
// The position once the axis has come to rest, or the last one at the time-out;
// none when the latest reading holds no value. Abort "stopped" on STOP.
std::optional<double> settled_reading(Mover& m, double timeout = 3.5);

// A position or figure for a job's record: rounded to 3 decimals, null for none.
Json r3_json(std::optional<double> x);

// Whether `x` lies within the travel, ends included.
bool within(double x, const Limits& travel);
// `x` brought into the travel: raised to its low, then lowered to its high.
double clamp_into(double x, const Limits& travel);

// The refusal of a target outside the safe travel:
//   TILT: 95.00° is outside its safe travel (-30.00 to 80.00) -- a taught tilt limit or a slider end
std::string safe_travel_text(std::string_view label, double target, std::string_view unit,
                             const Limits& travel);

}  // namespace pivotta

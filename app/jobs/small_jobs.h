// The small unit jobs beside goto and step: a fresh reading of an axis
// (job_where), turning a head back the way it came (job_turn_back), unwinding
// it through every turn it made since the connection began (job_unwind), and
// the CONTROL tab's precise relative move, refused before anything moves when
// it would end outside the safe travel (job_move_by).
//
// Like every unit job they run on the unit's link thread, bound into the
// callable that the link's submit() queues, give an ordered record and end a
// fault with Abort.
//
// Threads: the unit's link thread only; STOP reaches a turn-back or a move-by
// through the mover. Time: the link's clock.
#pragma once

#include <string>

#include "app/core/ilink.h"
#include "app/core/unit_device.h"
#include "app/core/values.h"

namespace pivotta {

// An axis turned by no more than this is not unwound.
inline constexpr double UNWIND_HALF_TURN = 180.0;

// {"pos": the unwrapped position of a fresh reading, unrounded, or null}.
Json job_where(ILink& link, UnitDevice& dev, const std::string& sdk);

// Turns the axis to `target` the way of travel, briskly, with one approach and
// never a second one back; the mover's record unchanged, its refusal of a
// target outside the link's limits included.
Json job_turn_back(ILink& link, UnitDevice& dev, const std::string& sdk, double target);

// Turns the head back through every turn since the connection began, never the
// short way, and logs it: the turn-back's record, or {"final": null,
// "turned": 0.0} when it turned no more than half a turn. Abort "<label>: no
// position reading" without an origin, and the safe-travel text when the
// link's limits refuse the way back.
Json job_unwind(ILink& link, UnitDevice& dev, const std::string& sdk);

// A precise move by `delta` (the unit's own direction) from where the axis is:
// the goto record with "start" and "delta" added and "seconds" the whole move.
// Abort "<label>: no position reading", or a text saying how far past the
// safe travel the move would go and how much room there is.
Json job_move_by(ILink& link, UnitDevice& dev, const std::string& sdk, double delta);

}  // namespace pivotta

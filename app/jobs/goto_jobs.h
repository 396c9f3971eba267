// The goto and step jobs: the one way the runs and the window place an axis of
// a unit (job_goto), and one frame of a stepped move (job_step).
//
// A goto is precise (speed tiers, the last approach from one side at the axis's
// creep speed, the tuned landing bias and the lean learned on this connection
// taken off the aim, the landing judged against the real target, and the
// landing teaching the link) or fast (a faster last tier, no allowance). A step
// never drives backwards on a one-way move: an axis already past its frame's
// target holds until the curve catches up, and a step too small to steer by
// readings is made as timed nudges whose gain the caller keeps. On a linked rig
// both try the head's own numeric move first.
//
// A job is bound into the callable the link's submit() queues, for example
//   link.submit("move TURN", [=](ILink& l, UnitDevice& d) { return job_goto(l, d, "pan", 90.0, true); });
// Its result is an ordered record with positions rounded to 3 decimals, none as
// null; a fault ends it with Abort, whose text is shown to the user.
//
// Threads: the unit's link thread only, which the job blocks; STOP reaches it
// through the link's stop_requested(). Time: the link's clock.
#pragma once

#include <string>

#include "app/core/ilink.h"
#include "app/core/unit_device.h"
#include "app/core/values.h"

namespace pivotta {

struct GotoJobOptions {
  // Side of the last approach: > 0 from below, < 0 from above, 0 the way of travel.
  double approach = 1.0;
  // False: never drive back after an overshoot (a turntable keeps turning one way).
  bool reapproach = true;
  double accept = 0.0;     // the landing error the caller accepts
  double short_tol = 0.0;  // tolerance for landing short (0.0: the mover's own)
  double over_tol = 0.0;   // tolerance for landing past (0.0: the mover's own)
};

// Places the axis `sdk` on `target` (unwrapped units):
//   {"target", "final", "first", "first_speed", "error", "reason", "retried",
//    "nudged", "seconds", "lean"}
// or, by a linked rig's numeric move, that move's record with "target", "error"
// and "lean" (0.0) set. Abort with the safe-travel text for a target outside
// the safe travel (on the mover's path after its trace is written).
Json job_goto(ILink& link, UnitDevice& dev, const std::string& sdk, double target, bool precise,
              GotoJobOptions options = {});

// Moves the axis by one frame to `target`; `travel` is the curve's direction
// here (+1, -1, or 0 where it is flat), `final` marks the last frame and `gain`
// is the nudge gain learned so far:
//   {"target", "held", "nudged", "gain", "final", "error", "seconds"}
// with "how": "numeric" added for a frame the rig's head placed. Abort
// "<label>: no position reading" and "<label>: this frame (<target>) is outside
// the safe travel".
Json job_step(ILink& link, UnitDevice& dev, const std::string& sdk, double target, double travel,
              bool precise, bool final, double gain = 1.0);

}  // namespace pivotta

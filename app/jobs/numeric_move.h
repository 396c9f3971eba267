// A linked rig's own numeric move: the head is sent a value and places the
// axis there itself. numeric_goto places one axis on a target in the link's
// unwrapped units: a joystick lead-in first when the target is far, one
// numeric move, and one more when the axis settled outside the tolerance. It
// answers none when no reading allows a numeric move, and the caller then
// steers the axis with the closed-loop mover. A move that ends normally gets no
// stop command; only a lead-in, an overrun budget and STOP send one.
//
// The value sent is the target in the frame of the head's readings (its pan
// reading runs on past ±180 and its numeric move takes the short way there),
// rounded to thousandths; it goes out through UnitDevice::numeric_move.
//
// Threads: the link thread of the job, which it blocks for the whole move; STOP
// reaches it through the link's stop_requested(), tested before every reading
// of a wait and in every lead-in cycle, and the link's status reports keep
// coming (report_maybe). Time: every wait and stamp goes through the mover's
// clock (the link's): now() for budgets and pauses, wall() for the trace's times.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/ilink.h"
#include "app/core/unit_device.h"
#include "app/core/values.h"
#include "app/motion/axis_model.h"
#include "app/motion/mover.h"

namespace pivotta {

// A figure per device axis: pan, tilt, slide.
using AxisFigures = std::array<std::pair<std::string_view, double>, 3>;

// How close a numeric move must land (degrees, centimetres).
inline constexpr AxisFigures NUMERIC_TOL{{{"pan", 0.1}, {"tilt", 0.1}, {"slide", 0.03}}};
// The speed assumed for a numeric move's time budget, units per second.
inline constexpr AxisFigures NUMERIC_RATE{{{"pan", 12.0}, {"tilt", 12.0}, {"slide", 1.2}}};
// A target farther than this gets a joystick lead-in first.
inline constexpr AxisFigures LEADIN_FROM{{{"pan", 8.0}, {"tilt", 6.0}, {"slide", 1.5}}};
// The lead-in's joystick speed, a fraction of top speed.
inline constexpr AxisFigures LEADIN_SPEED{{{"pan", 0.15}, {"tilt", 0.1}, {"slide", 0.25}}};
// The lead-in ends once the distance left in the direction of travel is at most this.
inline constexpr AxisFigures LEADIN_WINDOW{{{"pan", 5.0}, {"tilt", 4.0}, {"slide", 1.5}}};

// The figure of a device axis; KeyError for any other name.
double figure(const AxisFigures& figures, std::string_view sdk);

// The time budget of one numeric move over `distance`: distance / NUMERIC_RATE + 8.0 s.
double numeric_budget(std::string_view sdk, double distance);

// The values to send for a numeric move to the unwrapped `target` (always one),
// or none without a reading: the slide's target itself, an angle moved into the
// frame of the head's readings.
std::optional<std::vector<double>> numeric_legs(Mover& m, const std::string& sdk, double target);

// Sends the head's numeric move of one axis to `value`, rounded to thousandths.
void send_numeric(UnitDevice& dev, const std::string& sdk, double value);

// Watches a numeric move towards `want` and gives the position after it (none
// without a reading): over once the axis has read within `tol` for 0.8 s, or
// has stood 3.0 s outside it (after moving, or 6.0 s into the wait). Past
// `limit_s` the unit is stopped and Abort "<label> did not finish its move in
// time"; on STOP the unit is stopped and Abort "stopped".
std::optional<double> numeric_wait(MoverLink& link, UnitDevice& dev, Mover& m, double want, double tol,
                                   double limit_s, const std::string& label);

// Drives the axis with the joystick towards a far `target` at LEADIN_SPEED until
// it is within LEADIN_WINDOW (or makes no progress for 4.0 s, or 60.0 s pass),
// then stops and lets it come to rest; appends its two trace rows to `rows`.
// Nothing (no rows) for a target within LEADIN_FROM, or whose clamp into the
// mover's limits lies within LEADIN_WINDOW. Abort "stopped" on STOP.
void numeric_leadin(MoverLink& link, UnitDevice& dev, Mover& m, const std::string& sdk, double target,
                    std::vector<TraceRow>& rows);

// Places a linked rig's axis on `target` with the head's numeric move and
// gives the record {"final", "first", "reason" ("target" or "numeric off"),
// "how": "numeric", "seconds"}; none when no reading allows the move. Writes
// the move trace when the link has a trace folder. Abort as the wait and the
// lead-in, and "<label>: no position reading" when a reading vanishes between
// computing a value and sending it.
std::optional<Json> numeric_goto(ILink& link, UnitDevice& dev, const std::string& sdk, double target,
                                 const std::string& label, ModelRef model);

}  // namespace pivotta

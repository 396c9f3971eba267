// The closed-loop mover: drives one axis of a connected unit with the joystick
// command and lands it on a target, steering by the position readings that come
// back. Every move is made of constant-speed drives (`drive`) that estimate where
// the axis is now from its last two readings (a reading arrives only every 0.4
// to 0.7 s while driving), are guarded against a stall (allowing for a unit
// that renews its positions only now and then), stale readings and STOP,
// and always end with the stop sequence. `go_to` reaches a target in speed tiers
// with the last approach from one side, re-approaches after an overshoot and
// finishes a short landing with a timed `nudge`. Failures are Abort.
//
// Threads: a mover is made per job and used only on its unit link's thread,
// which it blocks for every move; STOP reaches it through the link's
// stop_requested(). Time: every time comes from the Clock it is given: now() for
// loop timing, budgets and samples, wall() for the extrapolation history and the
// trace; a reading's status().at is compared with wall() only.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/core/constants.h"
#include "app/core/ilink.h"
#include "app/core/unit_device.h"
#include "app/core/values.h"
#include "app/motion/axis_model.h"
#include "daderuvid/api/status.h"

namespace pivotta {

// The value of a reading's pose field ("pan_deg", "tilt_deg", "slide_cm" ...);
// none when the pose lacks it.
std::optional<double> pose_value(const daderuvid::DeviceStatus& status, std::string_view field);
std::optional<double> pose_value(const daderuvid::RigPose& pose, std::string_view field);

// Joystick speeds that drive the device axis `sdk` ("pan", "tilt", "slide") at
// `speed` and every other axis at 0.
daderuvid::JoystickSpeeds joystick_for(std::string_view sdk, double speed);

namespace detail {

// Where the axis is now, projected from the two newest (wall time, position)
// entries of `hist` to `wall_now`: `last` unless the axis is moving, both
// entries lie 0.05 s apart or more and they move the `sign` way; the speed is
// capped at `vmax` (none or 0: no cap) and the age at 1.0 s.
std::optional<double> extrapolate(const Samples& hist, double sign, bool moving, std::optional<double> last,
                                  std::optional<double> vmax, double wall_now);
// The stop zone of a tier: 1.5 carry-ons plus the travel of a reading's age at
// `rate`, plus half the next tier's rate; never less than 2 x eps.
double zone(double coast, double rate, std::optional<double> next_rate, double eps);
// The tier speeds of one approach, fastest first: `fast` alone without a creep
// (none or 0), else the distinct values of fast, the middle speed and creep.
std::vector<double> tiers(double fast, std::optional<double> creep);
// Whether a stop sent at `p` while moving at `speed` (signed) would carry the
// axis `margin` into the end of `limits`.
bool at_limit(const std::optional<Limits>& limits, std::optional<double> p, double speed, double margin);

}  // namespace detail

// ---------------------------------------------------------------- records

// One row of a move trace: six text columns.
struct TraceRow {
  std::string phase;
  std::string speed;  // signed, three decimals
  std::string time;   // wall-clock seconds, three decimals
  std::string pos;    // three decimals, or empty
  std::string kind;   // "" for a reading, "stop"
  std::string reason;

  Json to_json() const;
  friend bool operator==(const TraceRow&, const TraceRow&) = default;
};

struct DriveOptions {
  std::optional<double> target = std::nullopt;
  double zone = 0.0;  // stop this far before the target in the direction of travel
};

struct DriveResult {
  std::string reason = "";  // "target", "limit" or "budget"
  Samples samples = {};    // (seconds since the loop started, position) per new reading
  std::optional<double> last = std::nullopt;  // the last new reading's position; the start without one
  std::optional<double> start = std::nullopt;
  // False for a drive that did not start because it stood at its limit: its
  // record holds the four keys above only.
  bool started = true;
  std::optional<double> at_stop = std::nullopt;  // where the axis was estimated as the stop went out
  double seconds = 0.0;           // the loop and the stop sequence
  std::optional<double> latency = std::nullopt;  // from the loop's start to the first movement seen

  Json to_json() const;
  friend bool operator==(const DriveResult&, const DriveResult&) = default;
};

struct GotoOptions {
  double fast = FAST_SPEED;
  std::optional<double> creep = std::nullopt;  // given and not 0: a precise move
  bool one_direction = true;
  double approach = 1.0;  // +1 from below, -1 from above, 0 the way of travel
  bool finish = true;
  bool reapproach = true;
  double accept = 0.0;
  std::optional<double> judge = std::nullopt;  // the position the landing is judged against
  double short_tol = 0.0;
  double over_tol = 0.0;
};

// Numbers rounded to 3 decimals, but first_speed.
struct GotoResult {
  // A target outside the safe travel: the six-key record (target, final, error,
  // reason, seconds, retried).
  bool refused = false;
  double target = 0.0;
  std::optional<double> final = std::nullopt;
  std::optional<double> first = std::nullopt;
  std::optional<double> first_speed = std::nullopt;
  std::optional<double> error = std::nullopt;
  std::string reason = "";  // "none", a drive's reason, or "outside the safe travel"
  bool retried = false;
  bool nudged = false;
  double seconds = 0.0;

  Json to_json() const;
  friend bool operator==(const GotoResult&, const GotoResult&) = default;
};

struct NudgeOptions {
  std::optional<double> gain = 1.0;  // none or 0 counts as 1.0
  double cap = MID_SPEED;
};

// Numbers rounded to 3 decimals. Which keys a case has: no reading (final, gain,
// moved all none), already there (moved 0.0), at the limit (with reason
// "limit"), a pulse made (with speed and seconds).
struct NudgeResult {
  std::optional<double> final = std::nullopt;
  std::optional<double> gain = std::nullopt;
  std::optional<double> moved = std::nullopt;
  std::optional<std::string> reason = std::nullopt;
  std::optional<double> speed = std::nullopt;
  std::optional<double> seconds = std::nullopt;

  Json to_json() const;
  friend bool operator==(const NudgeResult&, const NudgeResult&) = default;
};

// ---------------------------------------------------------------- the mover

class Mover {
 public:
  // Seconds of reading age a tier's stop zone allows for.
  static constexpr double READ_AGE = 0.3;

  Mover(MoverLink& link, UnitDevice& dev, std::string sdk, std::string label, ModelRef model, ClockRef clock,
        std::optional<Limits> limits = std::nullopt);

  // ---- readings
  // This axis's value in the unit's latest reading, not unwrapped.
  std::optional<double> raw() const;
  // The unwrapped position, continuous across jobs; sends nothing.
  std::optional<double> pos();
  // Asks for a reading and waits up to 1.5 s for it; the older position when
  // none comes.
  std::optional<double> fresh_pos();
  // The position once the axis has stopped carrying on, or the last one at the
  // time-out; Abort "stopped" on STOP.
  std::optional<double> settled_pos(double timeout = 3.5);

  // ---- moves
  // Drives at `speed` until within the target's zone, the limit or `max_s`;
  // always stops.
  DriveResult drive(double speed, double max_s, DriveOptions options = {});
  GotoResult go_to(double target, GotoOptions options = {});
  NudgeResult nudge(double target, NudgeOptions options = {});
  // Whether a stop sent at `p` while moving at `speed` (signed) would carry the
  // axis, with its carry-on and eps, into the end of its limits; false without
  // limits or a position, and for a speed of 0.
  bool at_limit(std::optional<double> p, double speed) const;

  MoverLink& link() const { return link_; }
  UnitDevice& dev() const { return dev_; }
  const ClockRef& clock() const { return clock_; }

  std::string sdk;
  std::string label;
  ModelRef model;
  const AxisSpec& spec;
  std::string field;
  std::optional<Limits> limits;
  std::vector<double> latencies;  // the start delay of every drive that saw movement
  // The job's trace, when it keeps one: a row per reading and per stop.
  std::optional<std::vector<TraceRow>> trace;
  std::string phase;
  std::optional<std::pair<double, double>> last_stop;  // (speed, position) of the last stop
  std::optional<double> loop_period;

 private:
  std::optional<double> raw_of(const daderuvid::DeviceStatus& status) const;
  double zone(double speed, std::optional<double> next_speed, std::optional<double> side = std::nullopt) const;
  std::string travel(double target, double fast, std::optional<double> creep);
  void back_off(double point, double side, double fast, std::optional<double> creep);
  double learn_stop(std::optional<double> settled);
  // A position the move cannot do without.
  double needed(std::optional<double> p) const;

  MoverLink& link_;
  UnitDevice& dev_;
  ClockRef clock_;
};

}  // namespace pivotta

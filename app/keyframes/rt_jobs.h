// The real-time unit jobs of keyed motion: clearing and reading back the pose
// slots that hold a move's keys, storing a key, the unit's own move to a stored
// pose and its watch, the glide that covers a distance too short for such a
// move, and the joystick playback of one axis along its curve.
//
// Each job runs on its unit link's thread, bound into the callable that the
// link's submit() queues, with the link, the connected unit and the device axis
// ("pan", "tilt", "slide") first. It answers an ordered record with its keys
// in a fixed order (numbers rounded to 3 decimals, half to even on the exact
// double) and ends a fault of a move under way, or STOP, with Abort. The slot
// jobs report a unit fault in their record instead.
//
// Threads: the unit's link thread only; STOP and quit reach a job through the
// link's stop_requested(). Time: the link's clock: monotonic time for send and
// start times (t_send, t_go, t_start) and for the watch's passes, wall time for
// the command's stamp, the same base the unit stamps its readings with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ilink.h"
#include "app/core/unit_device.h"
#include "app/core/values.h"
#include "app/keyframes/curves.h"
#include "app/motion/axis_model.h"
#include "app/motion/mover.h"

namespace pivotta {

// ---------------------------------------------------------------- pose slots

// Clears the slots of `clear` that the unit holds, highest first (a dolly
// refuses to clear a slot while later ones hold poses), taking the unit's list
// again before each, and answers {"stored": the slots held afterwards, or null
// when that list cannot be read}. A failed clear is passed over.
Json job_slots(ILink& link, UnitDevice& dev, const std::string& sdk, const std::vector<std::int64_t>& clear = {});

// {"poses": {slot: the position stored there on this axis in the unit's own
// numbers, or null}} for each slot of `slots` in the order given (a repeated
// slot keeps its place and its last value). Only slots the unit lists as held
// are read back; a pan or tilt pose without its own field gives the head's
// other angle.
Json job_slot_poses(ILink& link, UnitDevice& dev, const std::string& sdk, const std::vector<std::int64_t>& slots);

// {"ok": whether the unit stored where it stands in `slot` (keeping its other
// slots), "here": the slot it then says it stands on, or null, "pos": the
// axis's continuous position from its latest reading, or the link's last one,
// or null}. A failed store still answers "here" and "pos".
Json job_store_key(ILink& link, UnitDevice& dev, const std::string& sdk, std::int64_t slot);

// ---------------------------------------------------------------- status polling

// While it lives, the unit's status polling is stopped and the link's
// status_paused is set, so the link's readings watch leaves the poller alone.
// Leaving the scope, by a return or an exception, clears the flag and starts
// the polling again. On a unit without a session only the flag changes; a
// failing stop or start of the polling is ignored.
class PauseStatus {
 public:
  PauseStatus(ILink& link, UnitDevice& dev);
  ~PauseStatus();
  PauseStatus(const PauseStatus&) = delete;
  PauseStatus& operator=(const PauseStatus&) = delete;

 private:
  ILink& link_;
  UnitDevice& dev_;
};

// Sets the link's status_paused to `pause` and stops (true) or starts (false)
// the unit's status polling; never throws for the unit.
void pause_status(ILink& link, UnitDevice& dev, bool pause);

// ---------------------------------------------------------------- the stored-pose move

// The pass period of the watch, seconds, and the settle of the stops it sends.
inline constexpr double WATCH_PASS_S = 0.05;
inline constexpr double POSE_STOP_SETTLE_S = 1.0;

// The arrival tolerance of a stored-pose move on a device axis (POSE_REACHED,
// else PRECISE_ACCEPT) and the outer edge of its near band (POSE_NEAR, else
// that tolerance).
double pose_reached(const std::string& sdk);
double pose_near(const std::string& sdk);

// What the watch is told of the move it watches.
struct WatchArgs {
  std::int64_t slot = 0;
  double speed = 0.0;  // relative speed of the unit's move, 0 to 1
  double accel = 0.0;  // its acceleration share, 0 to 1
  double t_cmd = 0.0;  // monotonic time just before the command went out
  std::optional<double> p0 = std::nullopt;  // the continuous position just before it
  double expect_s = 0.0;                    // how long the move should take
  std::optional<double> target = std::nullopt;  // where the stored pose is, continuous
};

// Watches a unit's own move to a stored pose until the axis has come to rest
// and answers t_move, t_end, final, samples, t_cmd, reached, why, max_gap,
// est, other_samples. It reads positions through `m`, asks the unit for its
// estimate at 0.6, 2.0 and 4.0 s, and stops the unit (settle 1.0 s) only on
// STOP (Abort "stopped"), at its time limit (Abort "<label> did not finish its
// move in time") or when the axis settles away from a known target. Appends
// the move's rows to the link's move trace when the link has a trace folder.
Json watch_pose_move(ILink& link, UnitDevice& dev, const std::string& sdk, Mover& m, const std::string& label,
                     const Model& model, const WatchArgs& args);

// The arguments of a stored-pose move job.
struct PoseMoveArgs {
  std::int64_t slot = 0;
  double speed = 0.0;
  double accel = 0.0;
  double t_send = 0.0;   // monotonic time at which to send the command
  double expect_s = 0.0;
  std::optional<double> target = std::nullopt;
  // A stored neighbour of `slot` to plan the unit's move from, tried first.
  std::optional<std::int64_t> start = std::nullopt;
};

// Waits until the monotonic time `t_send` (Abort "stopped" on STOP meanwhile;
// a time already past sends at once), starts the unit's own move to the pose in
// `slot` and watches it with its status polling paused: the watch's record.
// When the move cannot be started the refusal record instead: t_move, t_end
// null, final, samples empty, t_cmd, reached false and "error" the one-line
// reason ("P3 holds no stored position"); nothing is paused or watched then.
Json job_pose_move(ILink& link, UnitDevice& dev, const std::string& sdk, const PoseMoveArgs& args);

// ---------------------------------------------------------------- the glide

// Covers `dist` (its sign the direction, zero counting as positive) at one
// steady joystick speed over `seconds`, starting at the monotonic time `t_go`:
// {"final": where the axis settled, "start": where it stood before the first
// command}. Abort "stopped" on STOP before `t_go`, before anything moves.
Json job_glide(ILink& link, UnitDevice& dev, const std::string& sdk, double dist, double t_go, double seconds);

// The joystick speed and drive time of a glide, signed speed first.
struct GlidePlan {
  double speed = 0.0;
  double max_s = 0.0;

  friend bool operator==(const GlidePlan&, const GlidePlan&) = default;
};
// The speed is that for |dist| over at least 0.5 s (never below MIN_SPEED), the
// drive the segment's time plus the start delay less the run-on after the stop,
// at least 0.3 s.
GlidePlan glide_plan(const Model& model, double dist, double seconds);

// ---------------------------------------------------------------- joystick playback

inline constexpr double PLAY_HZ = 10.0;
inline constexpr double PLAY_KP = 0.8;
inline constexpr double PLAY_ABORT_S = 2.0;
// The spacing of the samples a run hands the playback, and how far ahead of
// the first submit it sets the common start.
inline constexpr double PLAY_SAMPLE_S = 0.05;
inline constexpr double PLAY_START_AHEAD_S = 1.5;

// One point of a sampled curve: seconds from the start of the move, the axis's
// position (the link's unwrapped units) and its velocity there.
struct PlaySample {
  double t = 0.0;
  double value = 0.0;
  double velocity = 0.0;

  friend bool operator==(const PlaySample&, const PlaySample&) = default;
};
using PlaySamples = std::vector<PlaySample>;

struct PlayArgs {
  PlaySamples samples;  // evenly spaced, in rising time
  double t_start = 0.0;  // the monotonic time that is time 0 of the move
  double lead = 0.0;     // seconds ahead at which the velocity is taken
  double tol = 0.0;      // an error above this counts as behind
};

// Plays one axis along its sampled curve with the joystick command, closed
// loop on the readings, from `t_start` to the last sample's time:
// {"rms", "max": the following errors of the ticks (null without a tick),
// "final": the position after the stop}. The stop (settle 1.0 s) is sent once
// however the job ends. Abort "stopped"; "<label>: no position readings for
// 1.2 s"; "<label> could not keep up with the move (<error> off the curve)".
Json job_play(ILink& link, UnitDevice& dev, const std::string& sdk, const PlayArgs& args);

// The sample nearest `t`: t / dt_s rounded half to even, kept within 0..n-1.
std::size_t play_index(double t, double dt_s, std::size_t n);

// What a run hands the playback of one axis:
// the curve sampled every 0.05 s, n = trunc(length / 0.05) + 1 samples;
PlaySamples play_samples(const AxisCurve& curve, double length);
// the common start, 1.5 s from `now` (read once for every axis);
double play_t_start(double now);
// the plan's look-ahead, or the axis's start delay when that is 0;
double play_lead(double plan_lead, const Model& model);
// the larger of 10 x the axis's eps and 0.15 x the samples' span (at least 1e-6).
double play_tol(const PlaySamples& samples, const Model& model);

}  // namespace pivotta

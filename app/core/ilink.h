// The faces of a unit link, the worker thread that owns one connected unit (or a
// linked rig) and alone calls the device library for it.
//
// MoverLink is what a unit job and the closed-loop mover use of the link they run
// on, from the link's own thread: the continuous position of an axis, whether
// STOP or quit was asked, a status report when one is due, and what a move
// teaches the link (ignored by a link that learns nothing).
//
// ILink adds the thread-safe surface the window, the tabs and the runs call from
// any thread: jog speeds, roles, the queued commands (beeps, stored positions,
// jobs), the readers of limits, positions and learned figures, a motion run's
// key envelope, STOP and quit, and the link's identity fields. Jobs are
// submitted as a Job and answered through a JobFuture; a link that has ended
// refuses the future at once. A job reads the link's clock, its trace folder and
// writes its log lines through the link.
//
// Time: a link reads its Services' clock (clock()); nothing here waits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/core/job_future.h"
#include "app/core/values.h"

namespace pivotta {

class Model;  // the response model of one device axis (app/motion)
class UnitDevice;
class ILink;

// The travel an axis must stay inside, in the link's unwrapped units; a side
// that is not limited is infinite.
struct Limits {
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();

  friend bool operator==(const Limits&, const Limits&) = default;
};

// The hand-taught tilt limits of an axis, as raw head angles, with the safety
// margin kept inside them.
struct TaughtLimits {
  double lowest = 0.0;            // the lowest position the camera may look down to
  std::optional<double> highest;  // the highest; none when it was not taught
  double level = 0.0;
  double margin = 0.0;  // degrees kept inside each limit
  double down = 1.0;    // +1.0 when the head angle grows as the camera looks down, else -1.0

  friend bool operator==(const TaughtLimits&, const TaughtLimits&) = default;
};

// What takes an axis back to where it stood when the connection began, the way
// it came: the unwrapped target and the degrees turned since.
struct UnwindTarget {
  double target = 0.0;
  double turned = 0.0;

  friend bool operator==(const UnwindTarget&, const UnwindTarget&) = default;
};

// What the unit estimated its last watched stored-pose move would take, and
// that move's signature: its slot, its relative speed rounded to 4 decimals and
// its acceleration share rounded to 3.
struct PoseEstimate {
  double seconds = 0.0;
  std::int64_t slot = 0;
  double speed = 0.0;
  double accel = 0.0;

  friend bool operator==(const PoseEstimate&, const PoseEstimate&) = default;
};

// The last raw reading of an axis and its unwrapped position at that moment.
struct UnwrapRecord {
  double raw = 0.0;
  double value = 0.0;

  friend bool operator==(const UnwrapRecord&, const UnwrapRecord&) = default;
};

// Joystick speeds by device axis name.
using AxisSpeeds = std::map<std::string, double>;

// A unit job: runs on the link's thread with the link and its connected unit and
// returns its result; an exception fails its future.
using Job = std::function<Json(ILink& link, UnitDevice& dev)>;

class MoverLink {
 public:
  virtual ~MoverLink() = default;

  // The continuous position of an axis for a raw reading (angles unwrapped
  // against the previous reading); with no reading, the last value held, or
  // none. Link thread only.
  virtual std::optional<double> unwrapped(const std::string& sdk, std::optional<double> raw) = 0;
  // STOP or quit has been asked.
  virtual bool stop_requested() const = 0;
  // A status report, when the last one is older than the report interval.
  virtual void report_maybe(UnitDevice& dev) = 0;
  // Extra run-on of one precise stop: `carried` is how far the axis really
  // carried on after a stop at `speed` moving towards `side`.
  virtual void learn_carry(const std::string& sdk, double side, double speed, std::optional<double> carried,
                           Model& model);
  // The axis moved by itself after a stop, by `moved`.
  virtual void note_push(const std::string& sdk, double moved);
  // The longest the unit may go without renewing the positions it reports (0:
  // every reading is renewed). Every axis guard of the unit, a move's and the
  // jog's, allows for it.
  virtual double renew_s() const;
};

class ILink : public MoverLink {
 public:
  // ---- identity (fixed once connected)
  virtual std::string mac() const = 0;
  virtual std::string display() const = 0;
  // Names this connection within the program's run: the run tag, ".", a count.
  virtual std::string epoch() const = 0;
  // Names this connection: the address, "@", the wall-clock start with 3 decimals.
  virtual std::string session() const = 0;
  // The unit's identity record once connected; an empty object before.
  virtual Json info() const = 0;
  // The link's natural axes: device axis name to the link's axis label.
  virtual std::map<std::string, std::string> axes() const = 0;
  // The link drives a linked rig, and the rig has a tilt axis.
  virtual bool rig() const = 0;
  virtual bool rig_tilt() const = 0;
  // A linked rig's head renews its positions only RIG_RENEW_S apart at most; a
  // single unit with every reading.
  double renew_s() const override;
  // The name of the job running now; empty when idle.
  virtual std::string busy() const = 0;
  virtual bool mute() const = 0;

  // ---- jog and roles
  virtual void set_jog(const AxisSpeeds& speeds) = 0;
  virtual void release() = 0;
  // New labels, an axis model per axis from `profiles` (device axis name to
  // tuning record), a new display name, and the taught tilt limits (device axis
  // name to tilt reference), applied to every move of that axis.
  virtual void set_roles(const std::map<std::string, std::string>& labels, const Json& profiles,
                         const std::string& display, const std::optional<Json>& taught) = 0;

  // ---- queued commands
  virtual void set_mute(bool muted) = 0;
  virtual void clear(std::int64_t slot) = 0;
  virtual void clear_all() = 0;
  virtual void store(std::int64_t slot) = 0;
  virtual void go(std::int64_t slot, double speed, double accel) = 0;
  // Queues a job; a link that has ended refuses the future at once with Abort
  // "the unit disconnected (<reason>)".
  virtual JobFuture submit(const std::string& name, Job job) = 0;

  // ---- readers
  // The safe travel of an axis, or none; `margin` replaces the taught margin.
  virtual std::optional<Limits> limits_for(const std::string& sdk, std::optional<double> margin) const = 0;
  virtual std::optional<double> last_pos(const std::string& sdk) const = 0;
  virtual std::optional<double> turned(const std::string& sdk) const = 0;
  virtual std::optional<UnwindTarget> unwind_target(const std::string& sdk) const = 0;
  // The axis's last raw reading and its unwrapped position, both from one
  // update; none before the axis's first reading on this connection.
  virtual std::optional<UnwrapRecord> unwrap_record(const std::string& sdk) const = 0;
  // The taught tilt limits in force on an axis; none when it has none.
  virtual std::optional<TaughtLimits> taught_for(const std::string& sdk) const = 0;
  virtual std::string label_for(const std::string& sdk) const = 0;
  // The axis model; an untuned one, not kept, when the link has none. Never null.
  virtual std::shared_ptr<Model> model_for(const std::string& sdk) const = 0;

  // ---- a motion run's key envelope
  // The lowest and highest position the keys of a running motion give an axis,
  // set when the run starts; none removes it when the run ends.
  virtual void set_motion_env(const std::string& sdk, std::optional<Limits> envelope) = 0;
  virtual std::optional<Limits> motion_env(const std::string& sdk) const = 0;

  // ---- learned on this connection
  virtual void note_landing(const std::string& sdk, double error) = 0;
  virtual double lean(const std::string& sdk, double side) const = 0;
  virtual void learn_landing(const std::string& sdk, double side, double error, Model& model) = 0;
  virtual double pushes(const std::string& sdk) const = 0;
  // Side (+1, -1) to speed to extra run-on seconds.
  virtual std::map<int, std::map<double, double>> carry_extras(const std::string& sdk) const = 0;
  virtual double pulse_gain(const std::string& sdk, double side) const = 0;
  virtual void learn_pulse(const std::string& sdk, double side, double k_obs) = 0;
  virtual std::map<int, double> pulse_gains(const std::string& sdk) const = 0;
  virtual std::map<int, double> leans(const std::string& sdk) const = 0;
  // Forgets what was learned for one axis, or for every axis without one.
  virtual void forget_lean(const std::optional<std::string>& sdk) = 0;
  virtual std::vector<double> landings(const std::string& sdk) const = 0;

  // ---- STOP and quit
  // No jog speeds; every queued job fails with Abort "stopped"; the unit stops.
  virtual void stop_all() = 0;
  // STOP, then the thread ends.
  virtual void quit() = 0;
  // Asked to quit and not yet gone.
  virtual bool quitting() const = 0;

  // ---- the link's thread
  // Starts the link's thread; a second call, or a link without a thread of its
  // own (a test's), does nothing.
  virtual void start() {}
  // Asks a connection attempt under way to give up (the window is closing);
  // quit() alone lets the attempt finish.
  virtual void cancel_connect() {}

  // ---- called by jobs on the link's thread
  // Reports a Precision Tuning step to the window.
  virtual void tune_step(const std::string& text) = 0;
  // A log line: the display name, ": " and `msg`, in `colour` (empty: the default).
  virtual void log(const std::string& msg, std::string_view colour = "") = 0;
  // The clock every wait and stamp of the link and its jobs goes through.
  virtual const ClockRef& clock() const = 0;
  // The folder the move trace files go to; empty: no trace is written.
  virtual std::filesystem::path trace_dir() const = 0;
  // ---- set by the window
  // The folder for later traces; safe from any thread (jobs read it as they write).
  virtual void set_trace_dir(std::filesystem::path folder) = 0;
  // The shutter signal length (seconds) the shutter job last asked of this
  // connection's unit; none until it first asks. Only the shutter job reads and
  // writes it; the link itself never does.
  virtual std::optional<double> card_hold() const = 0;
  virtual void set_card_hold(std::optional<double> seconds) = 0;

  // ---- kept for the stored-pose move jobs (the link's thread only)
  // A job has stopped the unit's status polling itself: while this is set the
  // link's readings watch does not start it again.
  virtual bool status_paused() const = 0;
  virtual void set_status_paused(bool paused) = 0;
  // The estimate the last watched stored-pose move on this link accepted; none
  // before one. It outlives the move, so the next watch can tell a repeated
  // figure from a fresh one.
  virtual std::optional<PoseEstimate> last_estimate() const = 0;
  virtual void set_last_estimate(const PoseEstimate& estimate) = 0;
};

}  // namespace pivotta

// SimAxis: one simulated axis (a head's pan or tilt, a slider's carriage) with
// its physics. Two kinds of motion drive it: relative speed commands, queued
// with a latency and followed with a limited acceleration, a dead-man lapse, a
// wake-up delay after idling, travel limits and, where configured, a softer
// braking that lets it run on; and planned moves on a trapezoid speed profile
// (SimPlan), which follow their profile exactly and end on their goal.
//
// Threads: the clock of every unit that holds the axis steps it; the units'
// callers command it and replace its plan. Every field is guarded by the axis's
// own mutex, held for a whole tick, so a tick sees a command, a new plan or a
// stop's freeze completely or not at all. Position, velocity and whether a plan
// is set are also kept in atomics, so readings, the moving test and the
// current-slot test read them without the lock.
// Time: none of its own; every call is given the time on the units' monotonic
// clock (seconds).
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "app/core/pose_hw.h"

namespace pivotta {

// A planned move: it stands at x0 until t0, then follows the trapezoid profile
// of top speed v and acceleration acc over the signed distance dist.
struct SimPlan {
  double t0 = 0.0;    // start on the monotonic clock; may lie ahead
  double x0 = 0.0;    // start position
  double dist = 0.0;  // signed distance: the move ends at x0 + dist
  double v = 0.0;     // top speed, units per second
  double acc = 0.0;   // acceleration and deceleration, units per second squared

  friend bool operator==(const SimPlan&, const SimPlan&) = default;
};

// trapezoid_s (app/core/pose_hw.h) is how long such a plan lasts.

// Where a plan stands at `now`: (position, velocity), or none once the move is
// over. Before t0 it stands at x0 at rest. A plan without distance, or with a
// top speed or acceleration that is not positive, is over at once.
std::optional<std::pair<double, double>> plan_pos(const SimPlan& plan, double now);

struct SimAxisSpec {
  double pos = 0.0;                         // start position
  double rate_per_speed = 1.0;              // units per second at relative speed 1.0
  std::optional<double> lo = std::nullopt;  // lower travel limit; none: open
  std::optional<double> hi = std::nullopt;  // upper travel limit; none: open
  double wake = 0.0;                        // wake-up hold after idling, seconds
  double overshoot = 0.0;                   // non-zero: braking to rest at 0.6 of the acceleration
};

// Everything an axis holds, copied under its lock (tests and diagnostics).
struct SimAxisState {
  double pos = 0.0;
  double vel = 0.0;
  double cmd = 0.0;
  double cmd_at = 0.0;
  double wake_until = 0.0;
  std::optional<double> idle_since;
  std::optional<SimPlan> plan;
  std::size_t queued = 0;
};

class SimAxis {
 public:
  // Commands smaller than this count as none.
  static constexpr double DEAD_BAND = 0.003;
  // A command lapses this long after it took effect.
  static constexpr double LAPSE_S = 1.5;
  // Idle longer than this and the next command waits `wake`.
  static constexpr double WAKE_IDLE_S = 3.0;
  // The drive's acceleration is this many times the rate per second.
  static constexpr double ACCEL_PER_RATE = 6.0;
  // Braking to rest with overshoot uses this share of the acceleration.
  static constexpr double OVERSHOOT_BRAKE = 0.6;
  // The joystick's command latency.
  static constexpr double LATENCY_S = 0.25;

  explicit SimAxis(const SimAxisSpec& spec);
  SimAxis(const SimAxis&) = delete;
  SimAxis& operator=(const SimAxis&) = delete;

  // Queues a relative speed to take effect at the first tick at or after
  // now + latency. Takes the lock: never call it while holding it.
  void command(double speed, double now, double latency = LATENCY_S);
  // One tick, `dt` seconds after the previous one, at `now`.
  void step(double dt, double now);

  // A stop's freeze: a running plan is cut where it stands at `now` (its
  // position and speed stay) and dropped; a plan that has not started leaves
  // the axis at its start at rest; one already over is dropped.
  void freeze_plan(double now);
  // Empties the command queue and sets the plan `make` builds from the position
  // (none: no plan), all under the lock; answers the position it was given.
  double replan(const std::function<std::optional<SimPlan>(double pos)>& make);
  // Puts the axis at rest at `pos`: no plan, no queued command, no speed in
  // force (a demonstration's or a test's set-up).
  void place(double pos, double now);

  // Read without the lock: each is a whole value of one tick or the next.
  double pos() const noexcept { return pos_.load(std::memory_order_acquire); }
  double vel() const noexcept { return vel_.load(std::memory_order_acquire); }
  bool has_plan() const noexcept { return planned_.load(std::memory_order_acquire); }
  // Moving: |vel| above 0.0001 or a plan set.
  bool moving() const noexcept;

  double rps() const noexcept { return rps_; }
  double pose_scale() const noexcept { return pose_scale_; }
  double pose_lat() const noexcept { return pose_lat_; }
  std::optional<double> lo() const noexcept { return lo_; }
  std::optional<double> hi() const noexcept { return hi_; }

  SimAxisState state() const;

 private:
  void set_pos(double pos) noexcept { pos_.store(pos, std::memory_order_release); }
  void set_vel(double vel) noexcept { vel_.store(vel, std::memory_order_release); }
  void set_plan(std::optional<SimPlan> plan) noexcept;
  void take_due_commands(double now);

  const double rps_;
  const std::optional<double> lo_;
  const std::optional<double> hi_;
  const double wake_;
  const double overshoot_;
  const double pose_scale_ = 1.0;
  const double pose_lat_ = 0.8;

  mutable std::mutex mutex_;  // guards what follows; the atomics are written under it too
  std::atomic<double> pos_;
  std::atomic<double> vel_{0.0};
  std::atomic<bool> planned_{false};
  double wake_until_ = 0.0;
  std::optional<double> idle_since_ = 0.0;
  double cmd_ = 0.0;
  double cmd_at_ = 0.0;
  std::deque<std::pair<double, double>> queue_;  // (due time, speed), in the order queued
  std::optional<SimPlan> plan_;
};

}  // namespace pivotta

/*
 * Advances one simulated axis tick by tick, along a plan if one is set and otherwise towards the
 * last commanded speed. Each step first takes the due commands, which drop any plan, and only then
 * moves. The private helpers take no lock themselves and count on the caller holding mutex_. All
 * times passed in must come from one clock, as they are compared with each other.
 */
#include "app/sim/sim_axis.h"

#include <algorithm>
#include <cmath>

namespace pivotta {

namespace {

// An axis moves while its speed is above this (units per second).
constexpr double REST_VEL = 0.0001;
// A velocity below this with nothing wanted is rest.
constexpr double STILL_VEL = 1e-06;

}  // namespace

// With dist 10, v 2 and acc 1 the ramps last 2 s and cover 2 units each, leaving 3 s at top speed,
// so the move takes 7 s; at t = 3 it stands 4 units along.
std::optional<std::pair<double, double>> plan_pos(const SimPlan& plan, double now) {
  const double t = now - plan.t0;
  const double d = std::fabs(plan.dist);
  // Nothing to travel, or no way to travel it: over as soon as it is looked at.
  if (d == 0.0 || !(plan.v > 0.0) || !(plan.acc > 0.0)) return std::nullopt;
  if (t < 0.0) return std::pair{plan.x0, 0.0};
  const double sgn = plan.dist >= 0.0 ? 1.0 : -1.0;
  const double acc = plan.acc;
  // On a short move the two ramps would need more than the distance, so the peak is lowered until
  // they just fill it: dist 1 with acc 1 peaks at 1.
  const double v = std::min(plan.v, std::sqrt(acc * d));
  const double ta = v / acc;
  const double da = 0.5 * v * ta;
  const double tc = std::max(0.0, (d - 2.0 * da) / v);
  double x = 0.0;
  double vel = 0.0;
  if (t < ta) {
    x = 0.5 * acc * t * t;
    vel = acc * t;
  } else if (t < ta + tc) {
    x = da + v * (t - ta);
    vel = v;
  } else if (t < 2.0 * ta + tc) {
    const double u = t - ta - tc;
    x = da + v * tc + v * u - 0.5 * acc * u * u;
    vel = v - acc * u;
  } else {
    return std::nullopt;
  }
  return std::pair{plan.x0 + sgn * x, sgn * vel};
}

SimAxis::SimAxis(const SimAxisSpec& spec)
    : rps_(spec.rate_per_speed),
      lo_(spec.lo),
      hi_(spec.hi),
      wake_(spec.wake),
      overshoot_(spec.overshoot),
      pos_(spec.pos) {}

void SimAxis::set_plan(std::optional<SimPlan> plan) noexcept {
  plan_ = plan;
  planned_.store(plan.has_value(), std::memory_order_release);
}

void SimAxis::command(double speed, double now, double latency) {
  std::lock_guard lock(mutex_);
  queue_.emplace_back(now + latency, speed);
}

void SimAxis::take_due_commands(double now) {
  // Only the front is looked at: a due command waits behind one that is not.
  while (!queue_.empty() && queue_.front().first <= now) {
    const double sp = queue_.front().second;
    queue_.pop_front();
    // Compares with the previous command, so it must run before cmd_ is overwritten; only a start
    // from rest is held back.
    if (std::fabs(sp) > DEAD_BAND && std::fabs(cmd_) <= DEAD_BAND && idle_since_ &&
        now - *idle_since_ > WAKE_IDLE_S) {
      wake_until_ = now + wake_;
    }
    cmd_ = sp;
    cmd_at_ = now;
    set_plan(std::nullopt);
  }
}

void SimAxis::step(double dt, double now) {
  dt = std::max(dt, 0.0);
  std::lock_guard lock(mutex_);
  take_due_commands(now);

  if (plan_) {
    if (const auto at = plan_pos(*plan_, now)) {
      set_pos(at->first);
      set_vel(at->second);
      idle_since_.reset();
    } else {
      // Set from the goal and not from the profile, so the move ends exactly there.
      set_pos(plan_->x0 + plan_->dist);
      set_vel(0.0);
      set_plan(std::nullopt);
      idle_since_ = now;
    }
    return;
  }

  double want = 0.0;
  // A command has to be renewed within LAPSE_S or the axis brakes to rest.
  if (now - cmd_at_ > LAPSE_S || std::fabs(cmd_) < DEAD_BAND || now < wake_until_) {
    want = 0.0;
  } else {
    want = cmd_ * rps_;
  }
  // The largest speed change in one tick: rps 10 and dt 0.05 allow 3, or 1.8 when braking with
  // overshoot.
  double step_v = ACCEL_PER_RATE * rps_ * dt;
  if (want == 0.0 && overshoot_ != 0.0) step_v *= OVERSHOOT_BRAKE;
  double vel = this->vel();
  vel += std::clamp(want - vel, -step_v, step_v);
  double pos = this->pos() + vel * dt;
  if (lo_ && pos < *lo_) {
    pos = *lo_;
    vel = 0.0;
  }
  if (hi_ && pos > *hi_) {
    pos = *hi_;
    vel = 0.0;
  }
  set_pos(pos);
  set_vel(vel);
  if (std::fabs(vel) < STILL_VEL && want == 0.0) {
    // Keeps the first resting tick, so the idle time covers the whole rest.
    if (!idle_since_) idle_since_ = now;
  } else {
    idle_since_.reset();
  }
}

// The queue and the command in force are left alone; the next step ramps on from the speed kept
// here.
void SimAxis::freeze_plan(double now) {
  std::lock_guard lock(mutex_);
  if (!plan_) return;
  const auto at = plan_pos(*plan_, now);
  set_plan(std::nullopt);
  if (at) {
    set_pos(at->first);
    set_vel(at->second);
  }
}

// make runs with the lock held and must not call a locking method of this axis, which would
// deadlock.
double SimAxis::replan(const std::function<std::optional<SimPlan>(double pos)>& make) {
  std::lock_guard lock(mutex_);
  queue_.clear();
  const double pos = this->pos();
  set_plan(make(pos));
  return pos;
}

void SimAxis::place(double pos, double now) {
  std::lock_guard lock(mutex_);
  queue_.clear();
  set_plan(std::nullopt);
  set_pos(pos);
  set_vel(0.0);
  cmd_ = 0.0;
  idle_since_ = now;
}

bool SimAxis::moving() const noexcept {
  // A plan waiting for its start has no speed yet but counts as moving.
  return std::fabs(vel()) > REST_VEL || has_plan();
}

SimAxisState SimAxis::state() const {
  std::lock_guard lock(mutex_);
  return {.pos = pos(),
          .vel = vel(),
          .cmd = cmd_,
          .cmd_at = cmd_at_,
          .wake_until = wake_until_,
          .idle_since = idle_since_,
          .plan = plan_,
          .queued = queue_.size()};
}

}  // namespace pivotta

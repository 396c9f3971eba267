// SimDevice: the drive. The joystick queues speed commands, the numeric move
// plans one axis of a rig, the stop cuts plans and queues zero, and is_moving
// reads the axes. The axes move only on the unit's clock.

#include <array>
#include <cmath>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/sim/sim_device.h"

namespace pivotta {

namespace {

// A joystick value at least this large leaves the current slot.
constexpr double LEAVES_SLOT = 0.05;
// An axis moves while its speed is above this.
constexpr double REST_VEL = 0.0001;
// A numeric move starts this long after it is sent.
constexpr double NUMERIC_DELAY_S = 0.3;
// A numeric move shorter than this is not planned.
constexpr double NUMERIC_MIN_DIST = 1e-06;

// A numeric move's top speed, acceleration and landing spread.
struct NumericFigures {
  double v;
  double acc;
  double spread;
};
constexpr NumericFigures ANGLE_MOVE{25.0, 40.0, 0.02};
constexpr NumericFigures SLIDE_MOVE{2.5, 5.0, 0.008};

double speed_of(const daderuvid::JoystickSpeeds& speeds, const std::string& kind) {
  if (kind == "pan") return speeds.pan;
  if (kind == "tilt") return speeds.tilt;
  return speeds.slide;
}

}  // namespace

void SimDevice::joystick(const daderuvid::JoystickSpeeds& speeds) {
  core_->alive();
  const std::array<double, 7> values{speeds.pan,      speeds.tilt,   speeds.slide,  speeds.jib_pan,
                                     speeds.jib_tilt, speeds.linear, speeds.angular};
  for (const double v : values) {
    if (!std::isfinite(v)) throw ValueError("SIM: joystick speeds must be finite numbers");
  }
  const Clock& clock = *core_->ctx->clock;
  clock.sleep(JOYSTICK_WAIT_S);
  core_->alive();
  const double now = clock.now();
  for (const double v : values) {
    if (std::fabs(v) >= LEAVES_SLOT) {
      core_->aim_slot.store(SLOT_NONE);
      break;
    }
  }
  for (const detail::SimAxisSlot& a : core_->axes) {
    const double sp = a.sign * speed_of(speeds, a.kind);
    if (sp != 0.0 && core_->ctx->faults->stalled(a.mac)) continue;
    a.axis->command(sp, now);
  }
}

void SimDevice::stop(double settle) {
  const Clock& clock = *core_->ctx->clock;
  if (core_->drop_check(clock.now())) return;
  if (std::isnan(settle) || settle < 0.0) settle = 0.0;
  const double now = clock.now();
  for (const detail::SimAxisSlot& a : core_->axes) {
    a.axis->freeze_plan(now);
    a.axis->command(0.0, now, STOP_LATENCY_S);
  }
  clock.sleep(STOP_WAIT_S);
  const double t0 = clock.now();
  while (core_->any_axis_moving_fast() && clock.now() - t0 < settle) clock.sleep(STOP_POLL_S);
  core_->publish(true, clock.wall());
}

bool detail::SimUnitCore::any_axis_moving_fast() const {
  for (const SimAxisSlot& a : axes) {
    if (std::fabs(a.axis->vel()) > REST_VEL) return true;
  }
  return false;
}

std::optional<bool> SimDevice::is_moving() const {
  for (const detail::SimAxisSlot& a : core_->axes) {
    if (a.axis->moving()) return true;
  }
  return false;
}

void SimDevice::numeric_move(std::string_view sdk, double value) {
  core_->alive();
  const detail::SimAxisSlot* slot = nullptr;
  for (const detail::SimAxisSlot& a : core_->axes) {
    if (a.kind == sdk) slot = &a;
  }
  if (!core_->rig || !slot) throw RuntimeError("SIM: no numeric move for " + std::string(sdk));
  if (!std::isfinite(value)) throw ValueError("SIM: a numeric move needs a finite target");
  const double now = core_->ctx->clock->now();
  const NumericFigures& f = slot->kind == "slide" ? SLIDE_MOVE : ANGLE_MOVE;
  double goal = slot->sign * value;
  {
    std::lock_guard lock(core_->mutex);
    goal += core_->caller_rng.uniform(-f.spread, f.spread);
  }
  if (!core_->ctx->faults->stalled(slot->mac)) {
    slot->axis->replan([&](double cur) -> std::optional<SimPlan> {
      if (std::fabs(goal - cur) <= NUMERIC_MIN_DIST) return std::nullopt;
      return SimPlan{now + NUMERIC_DELAY_S, cur, goal - cur, f.v, f.acc};
    });
  }
  core_->aim_slot.store(SLOT_NONE);
}

}  // namespace pivotta

/*
 * Time arguments arrive as variants and become plain seconds here before the unit's own operations
 * run. stop() and wait_until_idle() share that check but order it differently, the first acting
 * before it refuses and the second refusing before it waits. The moving flag is worked out from
 * the session alone, and text() is built on it.
 */
#include "daderuvid/api/move_group.h"

#include <cmath>
#include <variant>

#include "daderuvid/api/errors.h"

namespace daderuvid {

namespace {

// A time argument: a whole or real number, finite, zero or more (a negative
// zero counts as zero). Truth values, texts and None are refused.
std::optional<double> non_negative(const ArgValue& value) {
  double seconds = 0.0;
  if (const auto* whole = std::get_if<std::int64_t>(&value)) {
    seconds = static_cast<double>(*whole);
  } else if (const auto* real = std::get_if<double>(&value)) {
    seconds = *real;
  } else {
    return std::nullopt;
  }
  // NaN and the infinities fail the first test. -0.0 passes because -0.0 < 0.0 is false.
  if (!std::isfinite(seconds) || seconds < 0.0) return std::nullopt;
  return seconds;
}

SessionError bad(std::string_view command, std::string_view name, const ArgValue& value) {
  return SessionError(SessionFailure::INVALID_ARGUMENT,
                      std::string(name) + " must be a finite number of seconds, zero or more, got " + debug_form(value),
                      std::string(command));
}

}  // namespace

MoveControl::MoveControl(std::shared_ptr<DaderuvidSession> session, CapabilitySet capabilities,
                         MoveControlOptions operations)
    : session_(std::move(session)),
      capabilities_(std::move(capabilities)),
      drive_(std::move(operations.drive)),
      stop_(std::move(operations.stop)),
      wait_idle_(std::move(operations.wait_idle)) {}

void MoveControl::joystick(const JoystickSpeeds& speeds) {
  surfaced([&] { drive_(speeds); });
}

void MoveControl::stop(const ArgValue& settle) {
  surfaced([&] {
    const std::optional<double> seconds = non_negative(settle);
    // Runs before the throw below, so settle = -1 calls stop_(0.0) first and raises afterwards.
    stop_(seconds.value_or(0.0));
    if (!seconds) throw bad("move.stop", "settle", settle);
  });
}

bool MoveControl::wait_until_idle(const ArgValue& timeout) {
  return surfaced([&] {
    const std::optional<double> seconds = non_negative(timeout);
    if (!seconds) throw bad("move.wait_until_idle", "timeout", timeout);
    return static_cast<bool>(wait_idle_(*seconds));
  });
}

std::optional<bool> MoveControl::is_moving() const {
  return surfaced([&]() -> std::optional<bool> {
    // Asked first, so manual control answers true even when no motion state exists yet.
    if (session_->is_manual_control_active()) return true;
    const std::optional<MotionState> motion = motion_state_of(session_->state());
    if (!motion) return std::nullopt;
    // The qualified name is needed: inside the class, is_moving alone finds this member and not
    // the free function.
    return daderuvid::is_moving(*motion);
  });
}

std::string MoveControl::text() const {
  const std::optional<bool> moving = is_moving();
  const char* word = !moving ? "unknown" : (*moving ? "moving" : "idle");
  return std::string("MoveControl(") + word + ")";
}

}  // namespace daderuvid

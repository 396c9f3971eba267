#include "daderuvid/api/settings.h"

#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "daderuvid/api/errors.h"
#include "daderuvid/devices/hand_models.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace detail {

namespace {

// Calls fn with the state's settings record (null when there is none); a
// focus motor's record carries neither field, so it counts as none.
template <class Fn>
auto with_settings(const DeviceState& state, Fn&& fn) {
  if (auto* s = dynamic_cast<const HeadModuleState*>(&state)) return fn(s->settings.load().get());
  if (auto* s = dynamic_cast<const SlideModuleState*>(&state)) return fn(s->settings.load().get());
  if (auto* s = dynamic_cast<const JibState*>(&state)) return fn(s->settings.load().get());
  if (auto* s = dynamic_cast<const DollyState*>(&state)) return fn(s->settings.load().get());
  if (auto* s = dynamic_cast<const TripodState*>(&state)) return fn(s->settings.load().get());
  return fn(static_cast<const LibTripodSettings*>(nullptr));
}

}  // namespace

std::optional<std::int64_t> shutter_ms(const DeviceState& state) {
  if (state.family() == DeviceFamily::DORAZ_OVIR) return std::nullopt;
  return with_settings(state, [](const auto* settings) -> std::optional<std::int64_t> {
    if (!settings) return std::nullopt;
    return static_cast<std::int64_t>(settings->trigger_duration_ms);
  });
}

std::optional<bool> buzzer_muted(const DeviceState& state) {
  if (state.family() == DeviceFamily::DORAZ_OVIR) return std::nullopt;
  return with_settings(state, [](const auto* settings) -> std::optional<bool> {
    if (!settings) return std::nullopt;
    return static_cast<bool>(settings->is_buzzer_muted);
  });
}

namespace {

// The bound on the side of the value, with the warning; `shown` writes the value.
template <class Shown>
std::int64_t held_at_the_limit(bool above, const Shown& shown) {
  const std::int64_t held = above ? TRIPOD_SPEED_LIMIT : -TRIPOD_SPEED_LIMIT;
  DaderuvidLog::warning([&] {
    return fmt::format(
        "drive_tripod({}) is outside the documented \u00b1{} and was held at {}: the device obeys a larger number "
        "and drives the column faster than any application can ask for.",
        shown(), TRIPOD_SPEED_LIMIT, held);
  });
  return held;
}

}  // namespace

std::int64_t tripod_speed(std::int64_t value) {
  if (value >= -TRIPOD_SPEED_LIMIT && value <= TRIPOD_SPEED_LIMIT) return value;
  return held_at_the_limit(value > 0, [value] { return std::to_string(value); });
}

std::int64_t tripod_speed(double rounded) {
  if (rounded >= -static_cast<double>(TRIPOD_SPEED_LIMIT) && rounded <= static_cast<double>(TRIPOD_SPEED_LIMIT)) {
    return static_cast<std::int64_t>(rounded);
  }
  // A whole double written out in full, as the unbounded integer it stands for.
  return held_at_the_limit(rounded > 0, [rounded] { return fmt::format("{:.0f}", rounded); });
}

}  // namespace detail

namespace {

// A finite number as a double; the guard has already refused everything else.
double number_of(const ArgValue& value) {
  if (const auto* whole = std::get_if<std::int64_t>(&value)) return static_cast<double>(*whole);
  return std::get<double>(value);
}

}  // namespace

SettingsControl::SettingsControl(std::shared_ptr<DaderuvidSession> session, CapabilitySet capabilities)
    : session_(std::move(session)), capabilities_(std::move(capabilities)) {}

const std::string& SettingsControl::unit_name() const { return session_->device()->display_name(); }

void SettingsControl::require(std::string_view what) const {
  if (capabilities_.contains(Capability::SETTINGS)) return;
  throw SessionError(SessionFailure::UNSUPPORTED, unit_name() + " carries no settings surface",
                     "settings." + std::string(what));
}

void SettingsControl::require_tripod(std::string_view what) const {
  if (session_->family() == DeviceFamily::TRIPOD) return;
  throw SessionError(SessionFailure::UNSUPPORTED, unit_name() + " is not a tripod", "settings." + std::string(what));
}

void SettingsControl::require_shutter(std::string_view what) const {
  require(what);
  if (!is_gimbal_module(session_->device()->model())) return;
  throw SessionError(SessionFailure::UNSUPPORTED,
                     "the shutter signal is not offered on the " + unit_name() +
                         " in this release: it has no camera port and works the camera through the gimbal",
                     "settings." + std::string(what));
}

void SettingsControl::buzzer(const ArgValue& muted) {
  surfaced([&] {
    const bool* flag = std::get_if<bool>(&muted);
    if (!flag) {
      throw guards::refuse("settings.buzzer", "muted must be True or False, got " + debug_form(muted));
    }
    require("buzzer");
    const bool wanted = *flag;
    const bool taken = session_->send_setting(session_->commands().settings().buzzer_muted(wanted),
                                              [wanted](const DeviceState& state) {
                                                const auto now = detail::buzzer_muted(state);
                                                return now && *now == wanted;
                                              });
    if (!taken) {
      DaderuvidLog::warning([&] {
        return unit_name() + " did not confirm buzzer(muted=" + pyfmt::boolean(wanted) + ") within 4 s";
      });
    }
  });
}

void SettingsControl::shutter_duration(const ArgValue& seconds) {
  surfaced([&] {
    constexpr std::string_view COMMAND = "settings.shutter_duration";
    guards::finite(COMMAND, "seconds", seconds);
    // Ties go to the even neighbour; compared as a real, so a huge value is
    // refused for its range instead of overflowing a whole number.
    const double ms = std::nearbyint(number_of(seconds) * 1000.0);
    if (!(ms >= static_cast<double>(SHUTTER_MIN_MS) && ms <= static_cast<double>(SHUTTER_MAX_MS))) {
      throw guards::refuse(COMMAND, "seconds must be from " + pyfmt::g(SHUTTER_MIN_MS / 1000.0) + " to " +
                                        pyfmt::g(SHUTTER_MAX_MS / 1000.0) + ", got " + debug_form(seconds));
    }
    require_shutter("shutter_duration");
    const auto wanted = static_cast<std::int64_t>(ms);
    const bool taken = session_->send_setting(session_->commands().settings().trigger_duration_ms(wanted),
                                              [wanted](const DeviceState& state) {
                                                return detail::shutter_ms(state) == wanted;
                                              });
    if (!taken) {
      DaderuvidLog::warning([&] {
        return unit_name() + " did not confirm shutter_duration(" + debug_form(seconds) + ") within 4 s";
      });
    }
  });
}

std::int64_t SettingsControl::dolly_shutter_ms() {
  std::optional<std::int64_t> kept = detail::shutter_ms(session_->state());
  if (!kept) {
    try {
      session_->send(session_->commands().settings_get());
    } catch (const SessionError&) {
      // fired with the default length below
    }
    kept = detail::shutter_ms(session_->state());
  }
  if (kept && *kept >= SHUTTER_MIN_MS && *kept <= SHUTTER_MAX_MS) return *kept;
  return SHUTTER_DEFAULT_MS;
}

void SettingsControl::fire_shutter() {
  surfaced([&] {
    require_shutter("fire_shutter");
    const std::int64_t length = session_->family() == DeviceFamily::DOLLY ? dolly_shutter_ms() : 0;
    session_->send(session_->commands().settings().trigger_test(length));
  });
}

void SettingsControl::level_tripod() {
  surfaced([&] {
    require_tripod("level_tripod");
    session_->send(session_->commands().settings().tripod_auto_level());
  });
}

void SettingsControl::drive_tripod(const ArgValue& relative_speed) {
  surfaced([&] {
    guards::finite("settings.drive_tripod", "relative_speed", relative_speed);
    require_tripod("drive_tripod");
    // A whole number stays one: as a double a large one would lose its last digits.
    const auto* whole = std::get_if<std::int64_t>(&relative_speed);
    const std::int64_t speed = whole ? detail::tripod_speed(*whole)
                                     : detail::tripod_speed(std::nearbyint(std::get<double>(relative_speed)));
    session_->send(session_->commands().settings().tripod_move(speed));
  });
}

}  // namespace daderuvid

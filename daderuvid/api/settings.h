#pragma once
// The settings group of a connected unit (device.settings): the buzzer, the
// length of the camera shutter signal, firing the shutter, and on a tripod its
// automatic levelling and its column drive.
//
// Every operation checks its argument first, then whether the unit offers the
// function, and only then talks to the unit. The two settings writes are
// confirmed against the settings the unit reports back (an unconfirmed write is
// logged as a warning, not raised); the other three write one command and wait
// for nothing.
//
// Arguments are ArgValue, so that a value whose type is only known at run time
// (a setting read from a file, a script) gets the same refusals as the typed
// call: device.settings.buzzer(true); device.settings.shutter_duration(0.25);
// device.settings.drive_tripod(-40).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "daderuvid/api/capability.h"
#include "daderuvid/api/guards.h"
#include "daderuvid/session/session.h"

namespace daderuvid {

// Bound of a tripod column speed either way; beyond it a speed is held there.
inline constexpr std::int64_t TRIPOD_SPEED_LIMIT = 100;
// Accepted shutter signal lengths, milliseconds (9999, not 10000).
inline constexpr std::int64_t SHUTTER_MIN_MS = 10;
inline constexpr std::int64_t SHUTTER_MAX_MS = 9999;
// The length a dolly is fired with when the length it keeps is unknown or out of range.
inline constexpr std::int64_t SHUTTER_DEFAULT_MS = 250;

class SettingsControl {
 public:
  SettingsControl(std::shared_ptr<DaderuvidSession> session, CapabilitySet capabilities);
  SettingsControl(const SettingsControl&) = delete;
  SettingsControl& operator=(const SettingsControl&) = delete;

  // Mutes or unmutes the buzzer: a truth value only ("muted must be True or
  // False, got <value>" otherwise, numbers included).
  void buzzer(const ArgValue& muted);
  // Seconds, rounded to whole milliseconds (ties to even), from 0.01 to 9.999.
  // Refused on the gimbal head model, which has no camera port.
  void shutter_duration(const ArgValue& seconds);
  // One shutter signal now; a dolly is given the length it keeps (read once if
  // unknown), every other family uses its own.
  void fire_shutter();
  // Tripods only.
  void level_tripod();
  // Tripods only: a whole-number column speed (ties to even), held at ±100
  // with a warning; positive extends the column. Repeat to keep it moving.
  void drive_tripod(const ArgValue& relative_speed);

 private:
  void require(std::string_view what) const;
  void require_tripod(std::string_view what) const;
  void require_shutter(std::string_view what) const;
  std::int64_t dolly_shutter_ms();
  const std::string& unit_name() const;

  std::shared_ptr<DaderuvidSession> session_;
  const CapabilitySet capabilities_;
};

namespace detail {
// The unit's kept shutter length and buzzer flag from its latest settings
// record; empty without one (and always on a focus motor).
std::optional<std::int64_t> shutter_ms(const DeviceState& state);
std::optional<bool> buzzer_muted(const DeviceState& state);
// The column speed held at ±TRIPOD_SPEED_LIMIT, with the warning when held,
// for a whole number and for a double already rounded to a whole value.
std::int64_t tripod_speed(std::int64_t value);
std::int64_t tripod_speed(double rounded);
}  // namespace detail

}  // namespace daderuvid

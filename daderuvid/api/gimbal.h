#pragma once
// The gimbal group of a connected unit (device.gimbal): the gimbal head model's
// three commands (recenter, lock, unlock), its two flags from the latest status,
// and the motion gate that the joystick drive and the stored-pose moves ask
// before every pan or tilt move. On every other unit the commands are refused
// with NotSupported, both flags are empty and the gate lets every move through.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "daderuvid/session/session.h"

namespace daderuvid {

class GimbalControl {
 public:
  explicit GimbalControl(std::shared_ptr<DaderuvidSession> session);
  GimbalControl(const GimbalControl&) = delete;
  GimbalControl& operator=(const GimbalControl&) = delete;

  // Each sends one command and returns once the unit has answered it with its
  // status; NotSupported unsupported on any unit but the gimbal head.
  void recenter();
  void lock();
  void unlock();

  // True, false, or empty before the first status and on any other unit.
  std::optional<bool> is_connected() const;
  std::optional<bool> is_locked() const;

  // The motion gate: returns when a pan or tilt move may go ahead; CommandError
  // gimbal_not_connected (checked first) or gimbal_locked otherwise, each
  // message headed by `command`. An empty flag never blocks.
  void check_ready(std::string_view command) const;

  // Whether the unit is the gimbal head model itself (by catalogue identity).
  bool is_gimbal() const noexcept;

  // "GimbalControl(<unit>)"
  std::string text() const;

 private:
  void require(std::string_view command) const;
  std::pair<std::optional<bool>, std::optional<bool>> bits() const;

  std::shared_ptr<DaderuvidSession> session_;
};

}  // namespace daderuvid

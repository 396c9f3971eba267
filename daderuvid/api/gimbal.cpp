#include "daderuvid/api/gimbal.h"

#include "daderuvid/api/errors.h"
#include "daderuvid/devices/hand_models.h"

namespace daderuvid {

GimbalControl::GimbalControl(std::shared_ptr<DaderuvidSession> session) : session_(std::move(session)) {}

bool GimbalControl::is_gimbal() const noexcept { return is_gimbal_module(session_->device()->model()); }

void GimbalControl::require(std::string_view command) const {
  if (is_gimbal()) return;
  throw NotSupported(std::string(reasons::UNSUPPORTED),
                     "gimbal." + std::string(command) + ": a " + session_->device()->display_name() +
                         " has no gimbal; this is the Divaro Dovozo's");
}

void GimbalControl::recenter() {
  surfaced([&] {
    require("recenter");
    session_->send(session_->commands().gimbal_recenter());
  });
}

void GimbalControl::lock() {
  surfaced([&] {
    require("lock");
    session_->send(session_->commands().gimbal_lock(true));
  });
}

void GimbalControl::unlock() {
  surfaced([&] {
    require("unlock");
    session_->send(session_->commands().gimbal_lock(false));
  });
}

std::pair<std::optional<bool>, std::optional<bool>> GimbalControl::bits() const {
  if (!is_gimbal()) return {};
  const auto* head = dynamic_cast<const HeadModuleState*>(&session_->state());
  if (!head) return {};
  std::pair<std::optional<bool>, std::optional<bool>> out;
  if (const auto connected = head->gimbal_connected.load()) out.first = *connected;
  if (const auto locked = head->gimbal_locked.load()) out.second = *locked;
  return out;
}

std::optional<bool> GimbalControl::is_connected() const { return bits().first; }
std::optional<bool> GimbalControl::is_locked() const { return bits().second; }

void GimbalControl::check_ready(std::string_view command) const {
  const auto [connected, locked] = bits();
  if (connected == false) {
    throw CommandError(std::string(reasons::GIMBAL_NOT_CONNECTED),
                       std::string(command) +
                           ": the Divaro Dovozo reports the gimbal is not answering, and it drops every pan and tilt "
                           "move until it does. Check that the gimbal is switched on and its cable is in.");
  }
  if (locked == true) {
    throw CommandError(std::string(reasons::GIMBAL_LOCKED),
                       std::string(command) + ": the gimbal is locked. Call device.gimbal.unlock() first.");
  }
}

std::string GimbalControl::text() const { return "GimbalControl(" + session_->device()->display_name() + ")"; }

}  // namespace daderuvid

/*
 * Small decisions a link makes without touching its own state. jog_input ranks the reasons for not
 * driving, the text functions turn a unit's identity into display strings, and connect_request and
 * session_config form a pair: the first fills in the request, the second later translates its poll
 * interval into library settings.
 */
#include "app/link/link_rules.h"

#include <cctype>
#include <cmath>
#include <utility>

#include "app/core/constants.h"
#include "app/core/text_case.h"

namespace pivotta {

// The order of the tests decides the answer. Speeds of at most JOG_INPUT_MIN are Inactive however
// old they are, so a released joystick never reads as a lapse; an old input reads as DeadMan even
// when the link is also tripped.
JogInput jog_input(const AxisSpeeds& speeds, double age, bool tripped) {
  bool active = false;
  for (const auto& [sdk, speed] : speeds) {
    // The magnitude is compared, so -0.5 drives just as 0.5 does; one axis above the threshold is
    // enough.
    if (std::fabs(speed) > JOG_INPUT_MIN) active = true;
  }
  if (!active) return JogInput::Inactive;
  if (age > DEADMAN_S) return JogInput::DeadMan;
  if (tripped) return JogInput::Tripped;
  return JogInput::Active;
}

std::vector<std::string> axis_names(const daderuvid::Info& info) {
  std::vector<std::string> out;
  out.reserve(info.axes.size());
  for (const daderuvid::RigAxis& axis : info.axes) {
    std::string name(axis.name());
    // The cast to unsigned char matters: std::toupper is undefined for a negative char value.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.push_back(std::move(name));
  }
  return out;
}

std::string firmware_text(const std::optional<daderuvid::Info>& info) {
  if (!info) return "?";
  if (info->firmware.empty()) return "None";
  // The library writes the advertised major and minor numbers whether or not
  // the unit sent any.
  if (info->firmware == "0.0") return "?";
  return info->firmware;
}

std::string layout_text(const std::optional<daderuvid::Info>& info) {
  if (!info) return "?";
  if (!info->layout) return "None";
  return ascii_lower(std::string(info->layout->name()));
}

ConnectRequest connect_request(const std::string& mac, const std::vector<std::string>& with_modules,
                               std::stop_token stop) {
  ConnectRequest request;
  request.mac = mac;
  // Left unset for a single unit, so a backend can tell no modules from a list of them.
  if (!with_modules.empty()) request.with_modules = with_modules;
  request.timeout = with_modules.empty() ? UNIT_CONNECT_TIMEOUT : RIG_CONNECT_TIMEOUT;
  request.status_interval = STATUS_POLL_S;
  request.stop = std::move(stop);
  return request;
}

std::optional<daderuvid::SessionConfig> session_config(const ConnectRequest& request) {
  if (!request.status_interval) return std::nullopt;
  const double interval = *request.status_interval;
  // The finite test also catches NaN, which would slip past the comparison with zero.
  if (!std::isfinite(interval) || interval <= 0.0) return std::nullopt;
  daderuvid::SessionConfig config;
  config.status_interval = interval;
  return config;
}

}  // namespace pivotta

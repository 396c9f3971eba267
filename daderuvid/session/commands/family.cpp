#include "daderuvid/session/commands/family.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "daderuvid/failures.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

double held_speed(double value, std::string_view name) {
  if (value >= -1.0 && value <= 1.0) return value;
  const double held = value > 0 ? 1.0 : -1.0;
  DaderuvidLog::warning([&] {
    return fmt::format(
        "{}={} is outside the documented -1..1 and was held at {}: on the wire an out-of-range fraction overflows a "
        "signed 16-bit field and drives the motor backwards.",
        name, pyfmt::repr(value), pyfmt::repr(held));
  });
  return held;
}

namespace commands_detail {

SessionError unsupported(const DeviceLibraries& libs, std::string_view command) {
  return SessionError(SessionFailure::UNSUPPORTED,
                      fmt::format("{} is not a {} command ({})", command, family_value(libs.family()),
                                  libs.model().display_name()),
                      std::string(command));
}

void require_head(const DeviceLibraries& libs, std::string_view command) {
  if (libs.family() != DeviceFamily::HEAD_MODULE) throw unsupported(libs, command);
}

void unknown_family(DeviceFamily family) {
  throw StateError(fmt::format("unknown device family {}", static_cast<int>(family)));
}

DaderuvidCommand data_command(std::string name, PacketBuilder build, std::optional<std::int64_t> expects) {
  return DaderuvidCommand{.name = std::move(name), .channel = Channel::DATA, .build = std::move(build), .expects = expects};
}

std::string prefix(const DeviceLibraries& libs) { return fmt::format("{}.", family_value(libs.family())); }

std::int64_t pose_slot_count(DeviceFamily family) {
  switch (family) {
    case DeviceFamily::HEAD_MODULE:
      return 16;
    case DeviceFamily::SLIDE_MODULE:
    case DeviceFamily::DOLLY:
    case DeviceFamily::JIB:
      return 12;
    case DeviceFamily::DORAZ_OVIR:
      return 6;
    case DeviceFamily::TRIPOD:
      return 0;
  }
  unknown_family(family);
}

void check_pose_slot(const DeviceLibraries& libs, std::string_view command, std::string_view what,
                     std::int64_t index, std::initializer_list<std::int64_t> special) {
  const std::int64_t count = pose_slot_count(libs.family());
  if (index >= 0 && index < count) return;
  for (std::int64_t allowed : special) {
    if (index == allowed) return;
  }
  std::string also;
  for (std::int64_t allowed : special) also += fmt::format(" or {}", allowed);
  throw bad_argument(command, fmt::format("{} {} is not a pose slot of a {} unit (0..{}{})", what, index,
                                          family_value(libs.family()), count - 1, also));
}

void check_group_id(std::string_view command, std::int64_t group_id) {
  if (group_id >= 0 && group_id <= 0xFFFF) return;
  throw bad_argument(command, fmt::format("group id {} does not fit 16 bits (0..65535)", group_id));
}

std::vector<std::int64_t> checked_mac(std::string_view command, std::span<const std::int64_t> mac) {
  if (mac.size() != 6) {
    throw bad_argument(command, fmt::format("a MAC address has 6 bytes, not {}", mac.size()));
  }
  for (std::int64_t b : mac) {
    if (b < 0 || b > 255) throw bad_argument(command, fmt::format("MAC address byte {} is outside 0..255", b));
  }
  return {mac.begin(), mac.end()};
}

}  // namespace commands_detail

FamilyCommands::FamilyCommands(DeviceLibraries libs) : libs_(std::move(libs)) {}

SessionError FamilyCommands::unsupported(std::string_view command) const {
  return commands_detail::unsupported(libs_, command);
}

void FamilyCommands::require_head(std::string_view command) const { commands_detail::require_head(libs_, command); }

}  // namespace daderuvid

/*
 * Resolves axis names by exact, case-sensitive match: logical names to display units, device names
 * by scanning the SDK_AXIS table.
 */
#include "app/core/constants.h"

#include <string>

#include "app/core/errors.h"

namespace pivotta {

std::string_view axis_unit(std::string_view logical) {
  if (logical == "TURN" || logical == "PAN" || logical == "TILT") return "°";
  if (logical == "SLIDE") return "cm";
  return {};
}

bool is_sdk_axis(std::string_view name) {
  for (const auto& [key, spec] : SDK_AXIS) {
    if (key == name) return true;
  }
  return false;
}

const AxisSpec& sdk_axis(std::string_view name) {
  for (const auto& [key, spec] : SDK_AXIS) {
    // Refers into the constant table itself, so the reference never dangles.
    if (key == name) return spec;
  }
  throw KeyError("no device axis named '" + std::string(name) + "'");
}

}  // namespace pivotta

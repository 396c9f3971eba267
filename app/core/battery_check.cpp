/*
 * Turns battery readings under BATTERY_REFUSE into refusal sentences, unit by unit in the order
 * given: the unit's own battery first, then its slider, then its tilt head. An empty result means
 * that no reading refuses the start.
 */
#include "app/core/battery_check.h"

#include <cmath>
#include <optional>

#include "app/core/constants.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// A NaN or infinite reading counts as missing, so it neither refuses a start nor gets printed.
std::optional<double> level(const std::optional<double>& v) {
  return v && std::isfinite(*v) ? v : std::nullopt;
}

std::string refusal(const std::string& who, double pct) {
  return who + " battery is at " + daderuvid::pyfmt::fixed(pct, 0) + " % -- charge or swap it first.";
}

// A rig member's level.
std::optional<double> module_level(const StatusReport& status, const std::string& sdk) {
  const double* pct = entry_of(status.module_battery, sdk);
  return pct == nullptr ? std::nullopt : level(*pct);
}

}  // namespace

std::vector<std::string> start_battery_problems(const std::vector<BatteryUnit>& units) {
  std::vector<std::string> out;
  for (const BatteryUnit& u : units) {
    // The unrounded value is compared, and a reading equal to the limit passes; a refused 9.6 is
    // printed as 10 %.
    if (const auto pct = level(u.status.battery); pct && *pct < BATTERY_REFUSE) out.push_back(refusal(u.display, *pct));
    for (const auto& [sdk, what] : {std::pair<std::string, const char*>{"slide", "the linked slider's"},
                                    {"tilt", "the linked tilt head's"}}) {
      if (const auto pct = module_level(u.status, sdk); pct && *pct < BATTERY_REFUSE) {
        out.push_back(refusal(u.display + ": " + what, *pct));
      }
    }
  }
  return out;
}

}  // namespace pivotta

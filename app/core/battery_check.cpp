#include "app/core/battery_check.h"

#include <cmath>
#include <optional>

#include "app/core/constants.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

std::optional<double> level(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  const double x = v.get<double>();
  return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

std::string refusal(const std::string& who, double pct) {
  return who + " battery is at " + daderuvid::pyfmt::fixed(pct, 0) + " % -- charge or swap it first.";
}

// A rig member's level: "module_battery" as {"slide": 42} or [["slide", 42]].
std::optional<double> module_level(const Json& status, const std::string& sdk) {
  const auto it = status.find("module_battery");
  if (it == status.end()) return std::nullopt;
  if (it->is_object()) {
    const auto m = it->find(sdk);
    return m == it->end() ? std::nullopt : level(*m);
  }
  if (it->is_array()) {
    for (const Json& pair : *it) {
      if (pair.is_array() && pair.size() == 2 && pair[0] == sdk) return level(pair[1]);
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> start_battery_problems(const std::vector<BatteryUnit>& units) {
  std::vector<std::string> out;
  for (const BatteryUnit& u : units) {
    if (!u.status.is_object()) continue;
    if (const auto it = u.status.find("battery"); it != u.status.end()) {
      if (const auto pct = level(*it); pct && *pct < BATTERY_REFUSE) out.push_back(refusal(u.display, *pct));
    }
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

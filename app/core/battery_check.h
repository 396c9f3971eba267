// The battery check every tab's START and RESUME makes before a run drives the
// units: one refusal per unit whose latest status has a battery below
// BATTERY_REFUSE, and one per linked rig member (slider, tilt head) whose
// module battery is below it. A missing reading passes.
//
// A pure function of the status records, safe on any thread (the tabs call it
// on the GUI thread). Nothing here reads time.
#pragma once

#include <string>
#include <vector>

#include "app/core/status_report.h"

namespace pivotta {

// A unit a run will drive: its display name and its link's latest status.
struct BatteryUnit {
  std::string display;
  StatusReport status;
};

// "<name> battery is at 9 % -- charge or swap it first." (percent half to even,
// no decimals), then "<name>: the linked slider's battery is at ..." and the
// tilt head's, for each unit in order.
std::vector<std::string> start_battery_problems(const std::vector<BatteryUnit>& units);

}  // namespace pivotta

// LogFn: how a component is handed the window's log. One time-stamped line in
// the log view and the day's log file; `colour` is a palette colour ("#RRGGBB"),
// empty for the default dim one.
//
// Called on the GUI thread only (workers log through the hub). No time is read
// here: the log stamps its lines with the window's clock.
#pragma once

#include <functional>
#include <string>

namespace pivotta {

using LogFn = std::function<void(const std::string& text, const std::string& colour)>;

}  // namespace pivotta

#pragma once
// TabOwner: the one interface every tab panel (and the tilt-limits window) calls
// on the main window. The window implements it; a panel's tests hand the panel
// a fake. A panel never reaches the window in any other way.
//
// GUI thread only: every call is made from a panel's handlers or builders. The
// links a panel gets are thread-safe themselves and may be handed to a run. No
// time is read here; the window's clock is part of its Services.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/units/unit_tables.h"

namespace pivotta {

class EngineFactory;
class Prefs;

class TabOwner {
 public:
  virtual ~TabOwner() = default;

  // One time-stamped line in the log view and the day's log file; `colour` is a
  // palette colour, empty for the default dim one.
  virtual void log(const std::string& msg, const std::string& colour = "") = 0;
  // Something that drives the units is running: no second job may start.
  virtual bool busy() const = 0;
  // Brings the controls of every page into line after something started or ended.
  virtual void set_busy_ui() = 0;
  // The settings every page reads and changes; the window saves them.
  virtual Prefs& prefs() = 0;
  // The link and device axis that drive a logical axis ("TURN", "PAN", "TILT",
  // "SLIDE") now; none when no connected unit gives it.
  virtual std::optional<AxisLink> axis_link(std::string_view logical) const = 0;
  // The OK / Cancel question; true for OK.
  virtual bool ask(const std::string& title, const std::string& text) = 0;
  // One button per option and Cancel: the option's position, none for Cancel.
  virtual std::optional<std::size_t> choose(const std::string& title, const std::string& text,
                                            const std::vector<std::string>& options) = 0;
  // Makes the camera engines of a run or a camera check.
  virtual EngineFactory& engines() = 0;
};

}  // namespace pivotta

// What a handler read of the units before it asked, read again after the answer.
//
// A question box (the OK / Cancel question, the choice of buttons, the folder
// and name dialogs) runs a nested event loop: while it is open the links go on
// reporting, and a unit that drops is unlinked, its axes rebuilt and its link
// let go of before the answer comes back. So a handler notes the units it is
// about to act on, asks, and acts only when each of them is still connected
// as it was; otherwise it ends with gone_line and does nothing.
//
//   const HeldUnits held = HeldUnits::of_axes(gear, {"PAN", "TILT"});
//   if (!prompter.ask("Panorama", question)) return;
//   if (held.went_away(gear, log, "Panorama")) return;   // logged in the warning colour
//
// An axis counts as kept while the same unit, device axis and link serve it; a
// unit that dropped and came back during the question has a new link and
// counts as gone too (its axes were rebuilt under the question).
//
// GUI thread only, like the gear it reads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ilink.h"
#include "app/core/log_fn.h"
#include "app/units/unit_tables.h"

namespace pivotta {

class Gear;

// "<action>: <unit> is no longer connected -- nothing was done." (two or more
// units joined with ", " and " and ", with "are").
std::string gone_line(std::string_view action, const std::vector<std::string>& units);

class HeldUnits {
 public:
  // The axes of `logicals` that a connected unit serves now, with their links;
  // an axis that none serves is not held.
  static HeldUnits of_axes(const Gear& gear, const std::vector<std::string>& logicals);

  // Holds one axis or one link as the handler read it.
  void hold_axis(std::string logical, AxisPlace place, std::shared_ptr<ILink> link);
  void hold_link(std::string mac, std::shared_ptr<ILink> link);

  bool empty() const { return axes_.empty() && links_.empty(); }

  // The display names of the held units no longer connected as they were, in
  // the order held, each once; empty when all are.
  std::vector<std::string> gone(const Gear& gear) const;
  // When some are gone: logs gone_line for `action` in the warning colour and
  // answers true.
  bool went_away(const Gear& gear, const LogFn& log, std::string_view action) const;

 private:
  // What the held units are checked against now.
  struct Reads {
    std::function<std::optional<AxisPlace>(std::string_view logical)> axis_place;
    std::function<std::shared_ptr<ILink>(const std::string& mac)> link_of;
    std::function<std::string(const std::string& mac)> display;
  };
  static Reads reads_of(const Gear& gear);
  static HeldUnits of_axes(const Reads& now, const std::vector<std::string>& logicals);
  std::vector<std::string> gone(const Reads& now) const;
  bool went_away(const Reads& now, const LogFn& log, std::string_view action) const;

  struct Axis {
    std::string logical;
    AxisPlace place;
    std::shared_ptr<ILink> link;
  };
  struct Link {
    std::string mac;
    std::shared_ptr<ILink> link;
  };
  std::vector<Axis> axes_;
  std::vector<Link> links_;
};

}  // namespace pivotta

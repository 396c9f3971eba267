// What a handler read of the units before it asked, read again after the answer.
//
// A question box (the OK / Cancel question, the choice of buttons, the folder
// and name dialogs) runs a nested event loop: while it is open the links go on
// reporting, and a unit that drops is unlinked, its axes rebuilt and its link
// let go of before the answer comes back. So a handler notes the units it is
// about to act on and hands them to the question it asks (AskGuard, which
// checks them after the answer and ends with gone_line when one is gone):
//
//   const Questions q = asking.about(HeldUnits::of_axes(gear, {"PAN", "TILT"}));
//   if (!q.confirm("Panorama", question)) return;   // a unit gone meanwhile: said, false
//
// A held unit counts as gone once its link is no longer the one read: it
// dropped, or dropped and came back during the question with a new link (its
// axes were rebuilt under the question). A held axis that another unit or
// device axis serves now, or none, while its unit is still linked as read has
// moved: the unit is not gone, but the units changed under the press.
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
#include "app/units/unit_tables.h"

namespace pivotta {

class Gear;

// "<action>: <unit> is no longer connected -- nothing was done." (two or more
// units joined with ", " and " and ", with "are").
std::string gone_line(std::string_view action, const std::vector<std::string>& units);

class HeldUnits {
 public:
  // Holds nothing: nothing of it can go.
  HeldUnits() = default;
  // Holds nothing yet; what it holds is read again on `gear`, which outlives it.
  explicit HeldUnits(const Gear& gear);
  // The axes of `logicals` that a connected unit serves now, with their links;
  // an axis that none serves is not held.
  static HeldUnits of_axes(const Gear& gear, const std::vector<std::string>& logicals);

  // Holds one axis or one link as the handler read it (on a HeldUnits made on a gear).
  void hold_axis(std::string logical, AxisPlace place, std::shared_ptr<ILink> link);
  void hold_link(std::string mac, std::shared_ptr<ILink> link);

  bool empty() const { return axes_.empty() && links_.empty(); }

  // The display names of the held units no longer connected on the link read,
  // in the order held, each once; empty when all are.
  std::vector<std::string> gone() const;
  // Whether a held axis is served otherwise now (by another unit or device
  // axis, or by none) while its unit is still linked as read.
  bool moved() const;

 private:
  // What the held units are checked against now.
  struct Reads {
    std::function<std::optional<AxisPlace>(std::string_view logical)> axis_place;
    std::function<std::shared_ptr<ILink>(const std::string& mac)> link_of;
    std::function<std::string(const std::string& mac)> display;
  };

  struct Axis {
    std::string logical;
    AxisPlace place;
    std::shared_ptr<ILink> link;
  };
  struct Link {
    std::string mac;
    std::shared_ptr<ILink> link;
  };
  std::optional<Reads> now_;
  std::vector<Axis> axes_;
  std::vector<Link> links_;
};

}  // namespace pivotta

/*
 * Takes a snapshot of which link served an axis or a unit, and later compares it with what the
 * owner reports. of_axes or the hold calls fill it, gone finds the units that differ, and
 * went_away logs them and returns true when there were any.
 */
#include "app/ui/held_units.h"

#include <algorithm>

#include "app/core/palette.h"
#include "app/ui/tab_owner.h"
#include "app/units/unit_queries.h"

namespace pivotta {

std::string gone_line(std::string_view action, const std::vector<std::string>& units) {
  return std::string(action) + ": " + join_and(units) + (units.size() > 1 ? " are" : " is") +
         " no longer connected -- nothing was done.";
}

HeldUnits HeldUnits::of_axes(const TabOwner& owner, const std::vector<std::string>& logicals) {
  HeldUnits held;
  for (const std::string& logical : logicals) {
    const std::optional<AxisPlace> place = owner.axis_place(logical);
    if (!place) continue;
    // An axis without a place or a link is not held, so gone cannot report it.
    if (std::shared_ptr<ILink> link = owner.link_of(place->mac)) held.hold_axis(logical, *place, std::move(link));
  }
  return held;
}

void HeldUnits::hold_axis(std::string logical, AxisPlace place, std::shared_ptr<ILink> link) {
  axes_.push_back({std::move(logical), std::move(place), std::move(link)});
}

void HeldUnits::hold_link(std::string mac, std::shared_ptr<ILink> link) {
  links_.push_back({std::move(mac), std::move(link)});
}

std::vector<std::string> HeldUnits::gone(const TabOwner& owner) const {
  std::vector<std::string> macs;
  const auto note = [&macs](const std::string& mac) {
    // A unit holding two axes is named once, in the order found.
    if (std::find(macs.begin(), macs.end(), mac) == macs.end()) macs.push_back(mac);
  };
  for (const Axis& a : axes_) {
    const std::optional<AxisPlace> now = owner.axis_place(a.logical);
    // Links are compared by identity, so a unit that reconnected through a new link object counts
    // as gone. The held pointer keeps the old object alive, so its address cannot be reused.
    if (!now || *now != a.place || owner.link_of(a.place.mac) != a.link) note(a.place.mac);
  }
  for (const Link& l : links_) {
    if (owner.link_of(l.mac) != l.link) note(l.mac);
  }
  std::vector<std::string> names;
  names.reserve(macs.size());
  for (const std::string& mac : macs) names.push_back(owner.unit_display(mac));
  return names;
}

bool HeldUnits::went_away(TabOwner& owner, std::string_view action) const {
  const std::vector<std::string> names = gone(owner);
  if (names.empty()) return false;
  owner.log(gone_line(action, names), std::string(C_WARN));
  return true;
}

}  // namespace pivotta

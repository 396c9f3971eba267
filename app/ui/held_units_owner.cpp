// HeldUnits read through a tab's owner, for the tabs that still reach the units
// through it.
#include "app/ui/tab_owner.h"
#include "app/units/held_units.h"

namespace pivotta {

HeldUnits::Reads HeldUnits::reads_of(const TabOwner& owner) {
  return Reads{.axis_place = [&owner](std::string_view logical) { return owner.axis_place(logical); },
               .link_of = [&owner](const std::string& mac) { return owner.link_of(mac); },
               .display = [&owner](const std::string& mac) { return owner.unit_display(mac); }};
}

HeldUnits HeldUnits::of_axes(const TabOwner& owner, const std::vector<std::string>& logicals) {
  return of_axes(reads_of(owner), logicals);
}

std::vector<std::string> HeldUnits::gone(const TabOwner& owner) const { return gone(reads_of(owner)); }

bool HeldUnits::went_away(TabOwner& owner, std::string_view action) const {
  return went_away(reads_of(owner), hub_log(owner), action);
}

}  // namespace pivotta

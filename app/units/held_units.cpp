/*
 * Keeps the link pointer and axis place a handler read before its question, and reads the gear
 * again afterwards through three stored functions. gone() compares link pointers by unit; moved()
 * compares places, but only for an axis whose link still matches, so one held axis never counts in
 * both answers.
 */
#include "app/units/held_units.h"

#include <algorithm>
#include <cassert>

#include "app/units/gear.h"
#include "app/units/unit_queries.h"

namespace pivotta {

std::string gone_line(std::string_view action, const std::vector<std::string>& units) {
  return std::string(action) + ": " + join_and(units) + (units.size() > 1 ? " are" : " is") +
         " no longer connected -- nothing was done.";
}

HeldUnits::HeldUnits(const Gear& gear)
    : now_(Reads{.axis_place = [&gear](std::string_view logical) { return gear.axis_place(logical); },
                 .link_of = [&gear](const std::string& mac) { return gear.link_of(mac); },
                 .display = [&gear](const std::string& mac) { return gear.display(mac); }}) {}

HeldUnits HeldUnits::of_axes(const Gear& gear, const std::vector<std::string>& logicals) {
  HeldUnits held(gear);
  for (const std::string& logical : logicals) {
    const std::optional<AxisPlace> place = held.now_->axis_place(logical);
    if (!place) continue;
    // A unit without a link is left out: a null held here would equal a later null, and gone()
    // would not report it.
    if (std::shared_ptr<ILink> link = held.now_->link_of(place->mac)) held.hold_axis(logical, *place, std::move(link));
  }
  return held;
}

void HeldUnits::hold_axis(std::string logical, AxisPlace place, std::shared_ptr<ILink> link) {
  // Without a gear, gone() and moved() return early, so an axis held then would go unchecked.
  assert(now_ && "held on a gear");
  axes_.push_back({std::move(logical), std::move(place), std::move(link)});
}

void HeldUnits::hold_link(std::string mac, std::shared_ptr<ILink> link) {
  assert(now_ && "held on a gear");
  links_.push_back({std::move(mac), std::move(link)});
}

std::vector<std::string> HeldUnits::gone() const {
  if (!now_ || empty()) return {};
  const Reads& now = *now_;
  std::vector<std::string> macs;
  const auto note = [&macs](const std::string& mac) {
    // A unit held through both PAN and TILT, or through an axis and a link, is named once.
    if (std::find(macs.begin(), macs.end(), mac) == macs.end()) macs.push_back(mac);
  };
  for (const Axis& a : axes_) {
    // Compared by address: the held pointer keeps the old link object alive, so a new link cannot
    // reuse its address.
    if (now.link_of(a.place.mac) != a.link) note(a.place.mac);
  }
  for (const Link& l : links_) {
    if (now.link_of(l.mac) != l.link) note(l.mac);
  }
  std::vector<std::string> names;
  names.reserve(macs.size());
  for (const std::string& mac : macs) names.push_back(now.display(mac));
  return names;
}

bool HeldUnits::moved() const {
  if (!now_) return false;
  return std::any_of(axes_.begin(), axes_.end(), [&now = *now_](const Axis& a) {
    const std::optional<AxisPlace> place = now.axis_place(a.logical);
    return now.link_of(a.place.mac) == a.link && (!place || *place != a.place);
  });
}

}  // namespace pivotta

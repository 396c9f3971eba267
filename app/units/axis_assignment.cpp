/*
 * Turns the table of linked units into an answer to which unit drives which logical axis, and
 * derives from it what links and controls are given. assign_axes walks the link records,
 * translates each natural axis with logical_axis_for and hands out each logical axis once.
 * link_roles then picks one link's share out of that result, while axes_in_use reduces it to the
 * set of names that pad_setup and readout_rows work from. Nothing is kept between calls except
 * `noted`, which the caller owns.
 */
#include "app/units/axis_assignment.h"

#include "app/core/constants.h"

namespace pivotta {

std::string logical_axis_for(const std::string& natural, const std::string& use_as, const std::string& role) {
  if (natural == "SLIDE") return "SLIDE";
  if (natural == "HEAD") {
    if (use_as == "turntable") return "TURN";
    if (use_as == "pan") return "PAN";
    if (use_as == "tilt") return "TILT";
    // Reached for "auto" and for values not listed above. A scan role of "-" or "?" falls to PAN,
    // so a head is taken for tilt only when the scan said so.
    return role == "tilt" ? "TILT" : "PAN";
  }
  // A natural PAN axis can become TURN but never TILT: with 'Use as' set to "tilt" it stays PAN.
  if (natural == "PAN") return use_as == "turntable" ? "TURN" : "PAN";
  return natural;
}

AxisAssignment assign_axes(const ByKey<Json>& link_info, const UnitFacts& facts, ConflictsNoted& noted) {
  AxisAssignment out;
  for (const auto& [mac, info] : link_info) {
    // Made before the record is checked, so each linked address has an entry, if an empty one,
    // even when its axes cannot be read.
    AxisLabels& labels = out.labels[mac];
    if (!info.is_object()) continue;
    const auto axes = info.find("axes");
    if (axes == info.end() || !axes->is_object()) continue;
    const std::string use_as = facts.use_as(mac);
    const std::string role = facts.role(mac);
    for (const auto& [sdk, natural] : axes->items()) {
      if (!natural.is_string()) continue;
      const std::string logical = logical_axis_for(natural.get<std::string>(), use_as, role);
      // The first claimant keeps the axis, so the iteration order of `link_info` decides. With two
      // HEAD units both resolving to PAN, the first gets the map entry and the label; the second
      // gets neither, only a warning.
      const auto held = out.axis_map.find(logical);
      if (held == out.axis_map.end()) {
        out.axis_map[logical] = AxisPlace{mac, sdk};
        labels[sdk] = logical;
        continue;
      }
      if (noted.insert({mac, logical}).second) {
        out.warnings.push_back(facts.display(mac) + ": " + logical + " is already used by " +
                               facts.display(held->second.mac) + " -- this unit is not used as " + logical +
                               ". Change 'Use as' on its card.");
      }
    }
  }
  return out;
}

RolesCall link_roles(const std::string& mac, const std::map<std::string, std::string>& link_axes,
                     const AxisAssignment& assignment, const Json& own_profile,
                     const std::function<std::optional<Json>(const std::string& sdk)>& prof,
                     const std::string& display, const std::function<Json()>& ref) {
  RolesCall call;
  if (const auto it = assignment.labels.find(mac); it != assignment.labels.end()) call.labels = it->second;
  // The unit's own profile is the base; an axis for which prof() has a record then has its whole
  // entry replaced, and one without keeps what the base holds.
  call.profiles = own_profile.is_object() ? own_profile : Json::object();
  for (const auto& [sdk, natural] : link_axes) {
    if (auto p = prof(sdk)) call.profiles[sdk] = std::move(*p);
  }
  call.display = display;
  // ref() is called only for the link that holds TILT.
  if (const auto tilt = assignment.axis_map.find("TILT");
      tilt != assignment.axis_map.end() && tilt->second.mac == mac) {
    call.taught[tilt->second.sdk] = ref();
  }
  return call;
}

// Trims the ends only: "  D:/t " has its first kept character at 2 and its last at 5, giving 4
// characters, "D:/t". A field of blanks counts as empty and falls back to the setting, which is
// returned untrimmed.
std::string trace_folder(const std::string& out_field, const std::string& out_pref) {
  const auto first = out_field.find_first_not_of(" \t\r\n");
  if (first != std::string::npos) {
    return out_field.substr(first, out_field.find_last_not_of(" \t\r\n") - first + 1);
  }
  return out_pref;
}

PadSetup pad_setup(const std::set<std::string>& has, const std::string& joy_lock, bool busy) {
  PadSetup pad;
  std::string head;
  // TURN goes before PAN when both are in use, as the pad has one horizontal axis to give.
  if (has.contains("TURN")) {
    head = "TURN";
  } else if (has.contains("PAN")) {
    head = "PAN";
  }
  const bool tilt = has.contains("TILT");
  if (!head.empty() && tilt) {
    pad.xy_label = head + "\nTILT";
    pad.xy_axes = "xy";
  } else if (!head.empty()) {
    pad.xy_label = head;
    pad.xy_axes = "x";
  } else if (tilt) {
    pad.xy_label = "TILT";
    pad.xy_axes = "y";
  } else {
    pad.xy_label = "NO\nHEAD";
  }
  if (has.contains("SLIDE")) {
    pad.s_label = "SLIDE";
    pad.s_axes = "x";
  } else {
    pad.s_label = "NO\nSLIDER";
  }
  // The lock narrows a two-axis pad only; the label keeps both axes.
  if (pad.xy_axes == "xy" && (joy_lock == "x" || joy_lock == "y")) pad.xy_axes = joy_lock;
  pad.x_lock_caption = (head.empty() ? std::string("PAN") : head) + " ONLY";
  // Taken from the axes in use and not from `xy_axes`, which a lock may just have narrowed to "x"
  // or "y"; otherwise an active lock would disable the buttons that release it.
  pad.locks_enabled = !head.empty() && tilt;
  pad.xy_enabled = !pad.xy_axes.empty() && !busy;
  pad.s_enabled = !pad.s_axes.empty() && !busy;
  return pad;
}

std::array<ReadoutRow, 4> readout_rows(const std::set<std::string>& has) {
  std::array<ReadoutRow, 4> rows;
  for (std::size_t i = 0; i < LOGICAL.size(); ++i) {
    const std::string key(LOGICAL[i]);
    const bool in = has.contains(key);
    // With no axis in use, each row but PAN is shown, disabled and reset. With PAN and TILT in
    // use, just those two are visible and enabled. The array has four places, so LOGICAL must not
    // have more entries.
    rows[i] = ReadoutRow{key, in || (has.empty() && key != "PAN"), in, !in};
  }
  return rows;
}

std::set<std::string> axes_in_use(const AxisAssignment& assignment) {
  std::set<std::string> has;
  for (const auto& [logical, place] : assignment.axis_map) has.insert(logical);
  return has;
}

}  // namespace pivotta

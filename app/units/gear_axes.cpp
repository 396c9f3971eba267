// The gear's logical axes and reports: who drives which axis, rebuilt after
// every change of links or roles; what each link is told (its labels, tunings,
// name, tilt limits and trace folder); the status reports; and the note of the
// tilt head's limits once it is linked.
#include <utility>

#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "app/units/gear.h"
#include "app/units/link_events.h"

namespace pivotta {

// ---------------------------------------------------------------- the logical axes

void Gear::rebuild_axes() {
  axes_stale_ = false;
  // Who drives which logical axis.
  const UnitFacts facts{[this](const std::string& mac) { return use_as(mac); },
                        [this](const std::string& mac) { return scan_role(mac); },
                        [this](const std::string& mac) { return display(mac); }};
  assignment_ = assign_axes(tables_.link_info, facts, conflicts_noted_);
  // A new map each time (its entries' keys are constant, so it is swapped in whole).
  ByKey<AxisPlace> axis_map(assignment_.axis_map);
  tables_.axis_map.swap(axis_map);
  for (const std::string& line : assignment_.warnings) log(line, C_WARN);
  send_link_setup();
  emit axes_changed();
}

void Gear::busy_changed() {
  if (axes_stale_ && !d_.busy()) {
    rebuild_axes();
    return;
  }
  send_link_setup();
}

void Gear::send_link_setup() {
  const std::string traces = trace_dir();
  for (const auto& [mac, link] : tables_.links) {
    if (!link || tables_.link_info.find(mac) == tables_.link_info.end()) continue;
    const RolesCall call = link_roles(
        mac, link->axes(), assignment_, store_.read(mac).profile,
        [this, m = mac](const std::string& sdk) { return prof(m, sdk); }, display(mac),
        [this, m = mac] { return ref_for(tables_, store_, m); });
    link->set_trace_dir(traces);
    link->set_roles(call.labels, call.profiles, call.display, call.taught);
  }
}

void Gear::note_tilt_limits() {
  const std::optional<AxisPlace> tu = axis_place("TILT");
  if (!tu) return;
  const std::string owner = tilt_frame(tables_, tu->mac).first;
  if (limits_noted_.contains(owner)) return;
  const Json ref = ref_for(tables_, store_, tu->mac);
  // Unusable limits are not noted, so a later link can still give the note.
  if (!tilt_ref_ok(ref)) return;
  limits_noted_.insert(owner);
  log(tilt_limits_note(ref), C_WARN);
}

// ---------------------------------------------------------------- status reports

void Gear::on_status(const std::string& mac, const Json& payload) {
  const StatusReport st = StatusReport::from_json(payload);
  tables_.link_status[mac] = st;
  // A rig's head passes on its members' charges.
  if (const auto rig = tables_.rig_links.find(mac); rig != tables_.rig_links.end()) {
    for (const auto& [sdk, pct] : st.module_battery) {
      std::string member;
      if (sdk == "slide") member = rig->second.slide;
      if (sdk == "tilt" && rig->second.tilt) member = *rig->second.tilt;
      if (member.empty()) continue;
      tables_.link_status[member] = StatusReport{.battery = pct, .busy = st.busy};
      emit member_status_changed(member);
    }
  }
  emit status_changed(mac);
}

}  // namespace pivotta

// The gear's links: CONNECT and its queue (one link connecting at a time, a rig
// planned and explained once, a pair connected unit by unit offered to be
// relinked), the links' outcomes (linked, failed, ended) and DISCONNECT ALL.
// While closing, an outcome only removes what it ends: nothing connects any more.
#include <exception>
#include <functional>
#include <utility>

#include "app/core/bridge.h"
#include "app/core/helpers.h"
#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/units/ask_guard.h"
#include "app/units/gear.h"
#include "app/units/held_units.h"
#include "app/units/link_events.h"

namespace pivotta {

namespace {

const std::string RIG_TITLE = "Link as one rig";

std::vector<std::string> names_of(const std::vector<std::string>& macs,
                                  const std::function<std::string(const std::string&)>& display) {
  std::vector<std::string> out;
  out.reserve(macs.size());
  for (const std::string& m : macs) out.push_back(display(m));
  return out;
}

}  // namespace

// ---------------------------------------------------------------- what is read of a unit

std::string Gear::scan_role(const std::string& mac) const {
  const ScanRow* row = scan_row(tables_, mac);
  return row != nullptr ? row->role : std::string("?");
}

std::optional<Json> Gear::prof(const std::string& mac, const std::string& sdk) const {
  // Whose tuning a rig's axis moves with is the unit queries' rule.
  const Json* found = pivotta::prof(tables_, store_, mac, sdk);
  if (found == nullptr) return std::nullopt;
  return *found;
}

RigPlanner Gear::rig_planner() const {
  return RigPlanner(tables_, [this](const std::string& mac) { return use_as(mac); }, link_box());
}

// ---------------------------------------------------------------- CONNECT

void Gear::connect_units() {
  if (closing_) return;
  if (tables_.scanning) {
    tables_.connect_after_scan = true;
    tables_.auto_scan_until = 0.0;
    emit buttons_changed();
    log("Connecting as soon as the scan in progress ends (a few seconds).");
    return;
  }
  const auto shown = [this](const std::string& mac) { return display(mac); };

  // A pair ticked for linking but connected unit by unit: offered to be relinked.
  {
    const RigPlanner planner = rig_planner();
    if (const auto pair = planner.separate_pair()) {
      std::vector<std::string> members{pair->first, pair->second};
      if (const auto tilt = planner.tilt_alone(pair->first)) members.push_back(*tilt);
      // The question's own event loop may end a link or start a run
      // meanwhile: a relink quits only the links the question spoke of, all
      // still there, and never under a run; a Cancel then goes on to connect.
      HeldUnits held(*this);
      for (const std::string& m : members) {
        if (std::shared_ptr<ILink> link = link_of(m)) held.hold_link(m, std::move(link));
      }
      const Reply reply =
          d_.asking.about(std::move(held)).ask(RIG_TITLE, relink_question(names_of(members, shown)));
      if (reply == Reply::dropped) {
        emit buttons_changed();
        return;
      }
      if (reply == Reply::yes) {
        tables_.relink = true;
        for (const std::string& m : members) {
          const auto link = tables_.links.find(m);
          if (link == tables_.links.end() || !link->second) continue;
          log("Disconnecting " + shown(m) + " to link it.");
          link->second->quit();
        }
        emit buttons_changed();
        return;
      }
    }
  }

  // Units unticked since they connected.
  std::vector<std::string> unticked;
  for (const auto& [mac, link] : tables_.links) {
    if (!tables_.checked.contains(mac)) unticked.push_back(mac);
  }
  for (const std::string& mac : unticked) {
    log("Disconnecting " + shown(mac) + " (unticked).");
    if (const auto& link = tables_.links.at(mac)) link->quit();
  }

  // The rig plan, explained before the first rig.
  const RigPlanner planner = rig_planner();
  std::optional<RigPlanner::HeadPair> plan = planner.rig_plan();
  std::optional<std::string> tilt;
  if (plan) tilt = planner.rig_tilt_plan(plan->first);
  const bool explained = d_.prefs.boolean("link_explained");
  if (plan && !relink_ok_ && !explained) {
    const std::optional<std::string> tilt_name = tilt ? std::optional(shown(*tilt)) : std::nullopt;
    const Reply reply =
        d_.asking.about().ask(RIG_TITLE, explain_question(shown(plan->first), shown(plan->second), tilt_name));
    // The question's own event loop may have started a run, or connected or
    // ended links meanwhile: nothing connects under a run, and the rig asked
    // about must still be the one to make.
    if (reply == Reply::dropped) {
      emit buttons_changed();
      return;
    }
    const bool yes = reply == Reply::yes;
    const RigPlanner again = rig_planner();
    const std::optional<RigPlanner::HeadPair> fresh = again.rig_plan();
    if (fresh != plan || (fresh && again.rig_tilt_plan(fresh->first) != tilt)) {
      log(RIG_TITLE + ": the units changed while the question was open -- nothing was connected. Press CONNECT again.",
          C_WARN);
      emit buttons_changed();
      return;
    }
    if (!yes) {
      plan.reset();
      tilt.reset();
    }
  }
  if (plan) {
    tables_.rig_links[plan->first] = RigMembers{plan->second, tilt};
    if (!explained) {
      d_.prefs.set("link_explained", true);
      d_.save_settings();
    }
  }

  tables_.connect_queue = connect_queue(tables_);
  connect_next();
}

void Gear::connect_next() {
  while (!closing_ && !tables_.connect_queue.empty()) {
    const std::string mac = tables_.connect_queue.front();
    tables_.connect_queue.erase(tables_.connect_queue.begin());
    const ScanRow* row = scan_row(tables_, mac);
    if (row == nullptr || tables_.links.find(mac) != tables_.links.end()) continue;
    const std::string shown = display(mac);
    std::vector<std::string> members;
    if (const auto rig = tables_.rig_links.find(mac); rig != tables_.rig_links.end()) {
      members = rig_member_list(rig->second);
    }
    if (!d_.make_link) {
      log(connect_failed_line(shown, "this build has no unit links"), C_RED);
      continue;
    }
    std::shared_ptr<ILink> link;
    try {
      link = d_.make_link(unit_record_for(*row, tables_.rig_links), shown, d_.bridge);
    } catch (const std::exception& e) {
      log(connect_failed_line(shown, describe_error(e)), C_RED);
      continue;
    }
    if (!link) continue;
    // In the tables before its thread starts: the tile shows it connecting, a
    // further CONNECT skips it, and every outcome finds its entry.
    link->set_mute(d_.prefs.boolean("mute_beeps"));
    tables_.links[mac] = link;
    log(connect_line(shown, [&] {
      std::vector<std::string> names;
      for (const std::string& m : members) names.push_back(display(m));
      return names;
    }()));
    try {
      link->start();
    } catch (const std::exception& e) {
      tables_.links.erase(mac);
      log(connect_failed_line(shown, describe_error(e)), C_RED);
      continue;
    }
    break;
  }
  // The strip, the tiles and the buttons say a unit is connecting while it does.
  emit links_changed();
}

// ---------------------------------------------------------------- linked

void Gear::on_linked(const std::string& mac, const Json& info) {
  if (closing_) return;
  tables_.link_info[mac] = info;
  const std::string shown = display(mac);
  const Json empty = Json::array();
  const auto field = [&info, &empty](const char* key) -> const Json& {
    if (!info.is_object()) return empty;
    const auto it = info.find(key);
    return it == info.end() ? empty : *it;
  };
  const Json& sdk_axes = field("sdk_axes");
  if (field("rig").is_boolean() && field("rig").get<bool>()) {
    if (tables_.rig_links.find(mac) == tables_.rig_links.end()) {
      tables_.rig_links[mac] = adopt_rig(mac, tables_.units);
    }
    const RigMembers rig = tables_.rig_links.at(mac);
    std::vector<std::string> names;
    for (const std::string& m : rig_member_list(rig)) names.push_back(display(m));
    log(rig_linked_line(shown, names, sdk_axes), C_TEAL);
    log(while_linked_line(), C_TEAL);
    if (field("rig_tilt").is_boolean() && field("rig_tilt").get<bool>() && !rig.tilt) {
      log(unknown_tilt_line(), C_WARN);
    }
  } else {
    log(unit_linked_line(shown, sdk_axes, field("firmware")), C_TEAL);
    if (sdk_axes.is_array() && sdk_axes.size() > 1) log(still_linked_line(shown), C_WARN);
  }
  rebuild_axes();
  note_tilt_limits();
  connect_next();
}

// ---------------------------------------------------------------- failed, ended, DISCONNECT ALL

void Gear::on_link_failed(const std::string& mac, const std::string& error) {
  tables_.links.erase(mac);
  tables_.rig_links.erase(mac);
  if (closing_) return;
  if (const auto master = module_master(error)) {
    log(module_warning(display(mac), display(*master)), C_WARN);
  } else {
    log(connect_failed_line(display(mac), error), C_RED);
  }
  rebuild_axes();
  connect_next();
  // A link quit while still connecting ends this way: a relink waiting for it goes on.
  finish_relink();
}

void Gear::on_unlinked(const std::string& mac, const std::string& reason) {
  // ---- a move by or to of this unit ends with it, before the unit's own line;
  // a tuning drops the unit's axes
  if (!closing_) emit unlinked(mac, reason);
  tables_.links.erase(mac);
  limits_noted_.clear();
  std::optional<RigMembers> former;
  if (const auto rig = tables_.rig_links.find(mac); rig != tables_.rig_links.end()) {
    former = rig->second;
    tables_.rig_links.erase(mac);
  }
  tables_.link_info.erase(mac);
  tables_.link_status.erase(mac);
  if (closing_) return;
  const std::string shown = display(mac);
  log(shown + ": " + reason + ".", reason == "disconnected" ? std::string_view() : C_RED);
  if (former) {
    const std::vector<std::string> members = rig_member_list(*former);
    if (!members.empty()) {
      std::vector<std::string> names;
      for (const std::string& m : members) names.push_back(display(m));
      log(rig_end_note(shown, names, link_box()), C_TEAL);
    }
  }
  rebuild_axes();
  connect_next();
  // ---- a tuning that was tuning one of the unit's axes goes on with the next
  // unit (or ends) rather than wait for STOP
  emit unlink_handled();
  finish_relink();
}

void Gear::finish_relink() {
  if (!tables_.relink) return;
  for (const auto& [mac, link] : tables_.links) {
    if (link && link->quitting()) return;
  }
  tables_.relink = false;
  relink_ok_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{relink_ok_};
  try {
    connect_units();
  } catch (const std::exception& e) {
    log("Linking as one rig failed: " + describe_error(e), C_RED);
  }
}

void Gear::disconnect_all() {
  tables_.connect_queue.clear();
  tables_.relink = false;
  for (const auto& link : links()) link->quit();
  log("Disconnecting...");
  emit buttons_changed();
  if (d_.prefs.boolean("mute_beeps") && !tables_.links.empty()) log(muted_note(), C_WARN);
}

void Gear::unlink_rig() {
  // The box unticked as the user would, its setting stored with it.
  if (link_box()) set_link_box(false);
  disconnect_all();
}

}  // namespace pivotta

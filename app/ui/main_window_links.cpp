// The main window's unit links: CONNECT and its queue (one link connecting at a
// time, a rig planned and explained once, a pair connected unit by unit offered
// to be relinked), the links' outcomes (linked, failed, ended), DISCONNECT ALL,
// and the rebuild of the logical axes that every change of links or roles ends
// in. The decisions are the pure functions of app/units; this file reads the
// window's tables and widgets and acts on their answers.
//
// GUI thread only; the links report through the hub, queued. While the window
// closes, an outcome only removes what it ends: nothing connects any more.
#include <exception>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/core/bridge.h"
#include "app/core/helpers.h"
#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "app/ui/control_panel.h"
#include "app/ui/held_units.h"
#include "app/ui/hub_guard.h"
#include "app/ui/main_window.h"
#include "app/ui/run_page.h"
#include "app/ui/tilt_reference.h"
#include "app/ui/tuning_panel.h"
#include "app/ui/turntable_panel.h"
#include "app/units/link_events.h"
#include "app/units/unit_queries.h"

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

// ---------------------------------------------------------------- the hub

void MainWindow::connect_hub_links() {
  BridgeSignals& hub = bridge_->hub();
  // A slot that fails says so in the log and leaves the window as it stands.
  const HubLog log = hub_log(*this);
  on_hub(hub, &BridgeSignals::linked, this, log, "Handling a new link",
         [this](const std::string& mac, const Json& info) { on_linked(mac, info); });
  on_hub(hub, &BridgeSignals::link_failed, this, log, "Handling a failed connection",
         [this](const std::string& mac, const std::string& error) { on_link_failed(mac, error); });
  on_hub(hub, &BridgeSignals::unlinked, this, log, "Handling an ended link",
         [this](const std::string& mac, const std::string& reason) { on_unlinked(mac, reason); });
  on_hub(hub, &BridgeSignals::status, this, log, "Showing a status report",
         [this](const std::string& mac, const Json& st) { on_status(mac, st); });
}

// ---------------------------------------------------------------- what is read of a unit

std::string MainWindow::use_as_of(const std::string& mac) const { return pivotta::use_as_of(store_, mac); }

const ScanRow* MainWindow::scan_row(const std::string& mac) const { return pivotta::scan_row(tables_, mac); }

std::string MainWindow::scan_role(const std::string& mac) const {
  const ScanRow* row = scan_row(mac);
  return row != nullptr ? row->role : std::string("?");
}

std::optional<Json> MainWindow::prof(const std::string& mac, const std::string& sdk) {
  // Whose tuning a rig's axis moves with is the unit queries' rule.
  const Json* found = pivotta::prof(tables_, store_, mac, sdk);
  if (found == nullptr) return std::nullopt;
  return *found;
}

bool MainWindow::link_box() const {
  return chk_link_ != nullptr ? chk_link_->isChecked() : prefs_.boolean("link_rig");
}

RigPlanner MainWindow::rig_planner() {
  return RigPlanner(tables_, [this](const std::string& mac) { return use_as_of(mac); }, link_box());
}

// ---------------------------------------------------------------- CONNECT

void MainWindow::on_connect() {
  if (closing_) return;
  if (tables_.scanning) {
    tables_.connect_after_scan = true;
    tables_.auto_scan_until = 0.0;
    update_unit_buttons();
    log("Connecting as soon as the scan in progress ends (a few seconds).", "");
    return;
  }
  const auto display = [this](const std::string& mac) { return unit_display(mac); };

  // A pair ticked for linking but connected unit by unit: offered to be relinked.
  {
    const RigPlanner planner = rig_planner();
    if (const auto pair = planner.separate_pair()) {
      std::vector<std::string> members{pair->first, pair->second};
      if (const auto tilt = planner.tilt_alone(pair->first)) members.push_back(*tilt);
      HeldUnits held;
      for (const std::string& m : members) {
        if (std::shared_ptr<ILink> link = link_of(m)) held.hold_link(m, std::move(link));
      }
      if (ask(RIG_TITLE, relink_question(names_of(members, display)))) {
        // The question's own event loop may have ended a link meanwhile: a
        // relink quits only the links the question spoke of, all still there.
        if (closing_) return;
        if (held.went_away(*this, RIG_TITLE)) {
          update_unit_buttons();
          return;
        }
        tables_.relink = true;
        for (const std::string& m : members) {
          const auto link = tables_.links.find(m);
          if (link == tables_.links.end() || !link->second) continue;
          log("Disconnecting " + display(m) + " to link it.", "");
          link->second->quit();
        }
        update_unit_buttons();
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
    log("Disconnecting " + display(mac) + " (unticked).", "");
    if (const auto& link = tables_.links.at(mac)) link->quit();
  }

  // The rig plan, explained before the first rig.
  const RigPlanner planner = rig_planner();
  std::optional<RigPlanner::HeadPair> plan = planner.rig_plan();
  std::optional<std::string> tilt;
  if (plan) tilt = planner.rig_tilt_plan(plan->first);
  const bool explained = prefs_.boolean("link_explained");
  if (plan && !relink_ok_ && !explained) {
    const std::optional<std::string> tilt_name = tilt ? std::optional(display(*tilt)) : std::nullopt;
    const bool yes = ask(RIG_TITLE, explain_question(display(plan->first), display(plan->second), tilt_name));
    // The question's own event loop may have connected or ended links
    // meanwhile: the rig asked about must still be the one to make.
    if (closing_) return;
    const RigPlanner again = rig_planner();
    const std::optional<RigPlanner::HeadPair> fresh = again.rig_plan();
    if (fresh != plan || (fresh && again.rig_tilt_plan(fresh->first) != tilt)) {
      log(RIG_TITLE + ": the units changed while the question was open -- nothing was connected. Press CONNECT again.",
          std::string(C_WARN));
      update_unit_buttons();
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
      prefs_.set("link_explained", true);
      save_settings();
    }
  }

  tables_.connect_queue = connect_queue(tables_);
  connect_next();
}

void MainWindow::connect_next() {
  while (!closing_ && !tables_.connect_queue.empty()) {
    const std::string mac = tables_.connect_queue.front();
    tables_.connect_queue.erase(tables_.connect_queue.begin());
    const ScanRow* row = scan_row(mac);
    if (row == nullptr || tables_.links.find(mac) != tables_.links.end()) continue;
    const std::string display = unit_display(mac);
    std::vector<std::string> members;
    if (const auto rig = tables_.rig_links.find(mac); rig != tables_.rig_links.end()) {
      members = rig_member_list(rig->second);
    }
    if (!services_.make_link) {
      log(connect_failed_line(display, "this build has no unit links"), std::string(C_RED));
      continue;
    }
    std::shared_ptr<ILink> link;
    try {
      link = services_.make_link(unit_record_for(*row, tables_.rig_links), display, bridge_);
    } catch (const std::exception& e) {
      log(connect_failed_line(display, describe_error(e)), std::string(C_RED));
      continue;
    }
    if (!link) continue;
    // In the tables before its thread starts: the card shows it connecting, a
    // further CONNECT skips it, and every outcome finds its entry.
    link->set_mute(prefs_.boolean("mute_beeps"));
    tables_.links[mac] = link;
    log(connect_line(display, [&] {
          std::vector<std::string> names;
          for (const std::string& m : members) names.push_back(unit_display(m));
          return names;
        }()),
        "");
    try {
      link->start();
    } catch (const std::exception& e) {
      tables_.links.erase(mac);
      log(connect_failed_line(display, describe_error(e)), std::string(C_RED));
      continue;
    }
    break;
  }
  // The strip, the cards and the buttons say a unit is connecting while it does.
  rebuild_strip();
  refresh_cards();
  update_unit_buttons();
}

std::vector<std::shared_ptr<ILink>> MainWindow::card_links() const {
  // Connected links only, each rig once through its head; a link asked to quit
  // fires nothing more.
  std::vector<std::shared_ptr<ILink>> out;
  for (const auto& [mac, link] : tables_.links) {
    if (!link || tables_.link_info.find(mac) == tables_.link_info.end() || link->quitting()) continue;
    out.push_back(link);
  }
  return out;
}

// ---------------------------------------------------------------- linked

void MainWindow::on_linked(const std::string& mac, const Json& info) {
  if (closing_) return;
  tables_.link_info[mac] = info;
  const std::string display = unit_display(mac);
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
    for (const std::string& m : rig_member_list(rig)) names.push_back(unit_display(m));
    log(rig_linked_line(display, names, sdk_axes), std::string(C_TEAL));
    log(while_linked_line(), std::string(C_TEAL));
    if (field("rig_tilt").is_boolean() && field("rig_tilt").get<bool>() && !rig.tilt) {
      log(unknown_tilt_line(), std::string(C_WARN));
    }
  } else {
    log(unit_linked_line(display, sdk_axes, field("firmware")), std::string(C_TEAL));
    if (sdk_axes.is_array() && sdk_axes.size() > 1) log(still_linked_line(display), std::string(C_WARN));
  }
  rebuild_axes();
  note_tilt_limits();
  connect_next();
}

void MainWindow::note_tilt_limits() {
  const std::optional<AxisPlace> tu = tilt_->tilt_unit();
  if (!tu) return;
  const std::string owner = tilt_->tilt_frame(tu->mac).first;
  if (limits_noted_.contains(owner)) return;
  const Json ref = tilt_->tilt_ref();
  // Unusable limits are not noted, so a later link can still give the note.
  if (!tilt_ref_ok(ref)) return;
  limits_noted_.insert(owner);
  log(tilt_limits_note(ref), std::string(C_WARN));
}

// ---------------------------------------------------------------- failed, ended, DISCONNECT ALL

void MainWindow::on_link_failed(const std::string& mac, const std::string& error) {
  tables_.links.erase(mac);
  tables_.rig_links.erase(mac);
  if (closing_) return;
  if (const auto master = module_master(error)) {
    log(module_warning(unit_display(mac), unit_display(*master)), std::string(C_WARN));
  } else {
    log(connect_failed_line(unit_display(mac), error), std::string(C_RED));
  }
  rebuild_axes();
  connect_next();
  // A link quit while still connecting ends this way: a relink waiting for it goes on.
  finish_relink();
}

void MainWindow::on_unlinked(const std::string& mac, const std::string& reason) {
  // ---- a move by or to of this unit ends with it, before the unit's own line
  if (!closing_ && control_ != nullptr) control_->on_unlinked(mac, reason);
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
  const std::string display = unit_display(mac);
  log(display + ": " + reason + ".", reason == "disconnected" ? std::string() : std::string(C_RED));
  if (former) {
    const std::vector<std::string> members = rig_member_list(*former);
    if (!members.empty()) {
      std::vector<std::string> names;
      for (const std::string& m : members) names.push_back(unit_display(m));
      log(rig_end_note(display, names, link_box()), std::string(C_TEAL));
    }
  }
  // ---- the tuning drops the unit's axes; when it was tuning one of them, the
  // queue goes on with the next unit (or ends) rather than wait for STOP
  const bool was_head = tuning_panel_ != nullptr && tuning_panel_->drop_unit(mac);
  rebuild_axes();
  connect_next();
  if (was_head) tuning_panel_->tune_next();
  finish_relink();
}

void MainWindow::finish_relink() {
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
    on_connect();
  } catch (const std::exception& e) {
    log("Linking as one rig failed: " + describe_error(e), std::string(C_RED));
  }
}

void MainWindow::on_disconnect_all() {
  tables_.connect_queue.clear();
  tables_.relink = false;
  for (const auto& link : links()) link->quit();
  log("Disconnecting...", "");
  update_unit_buttons();
  if (prefs_.boolean("mute_beeps") && !tables_.links.empty()) log(muted_note(), std::string(C_WARN));
}

// ---------------------------------------------------------------- the logical axes

std::string MainWindow::trace_dir() const {
  const std::string field = turntable_ != nullptr ? turntable_->out_folder() : std::string();
  const bool kept = prefs_.has("out_folder") && prefs_.value("out_folder").is_string();
  return trace_folder(field, kept ? prefs_.text("out_folder") : std::string());
}

void MainWindow::rebuild_axes() {
  // Who drives which logical axis.
  const UnitFacts facts{[this](const std::string& mac) { return use_as_of(mac); },
                        [this](const std::string& mac) { return scan_role(mac); },
                        [this](const std::string& mac) { return unit_display(mac); }};
  const AxisAssignment assignment = assign_axes(tables_.link_info, facts, conflicts_noted_);
  // A new map each time (its entries' keys are constant, so it is swapped in whole).
  ByKey<AxisPlace> axis_map(assignment.axis_map);
  tables_.axis_map.swap(axis_map);
  for (const std::string& line : assignment.warnings) log(line, std::string(C_WARN));

  // What each connected link is told: its labels, tunings, name, tilt limits and trace folder.
  const std::string traces = trace_dir();
  for (const auto& [mac, link] : tables_.links) {
    if (!link || tables_.link_info.find(mac) == tables_.link_info.end()) continue;
    const RolesCall call = link_roles(
        mac, link->axes(), assignment, store_.read(mac).profile,
        [this, m = mac](const std::string& sdk) { return prof(m, sdk); }, unit_display(mac),
        [this, m = mac] { return tilt_->ref_for(m); });
    link->set_trace_dir(traces);
    link->set_roles(call.labels, call.profiles, call.display, call.taught);
  }

  // ---- the CONTROL tab: the pads, the lock buttons, the readout rows, LIMITS... and the MOVE row
  if (control_ != nullptr) control_->refresh_for_axes(axes_in_use(assignment));

  // Everything else that shows the units, in this order.
  rebuild_strip();
  refresh_cards();
  update_unit_buttons();
  if (turntable_ != nullptr) turntable_->refresh_for_axes();
  if (pano_ != nullptr && !pano_->running()) pano_->refresh_for_axes();
  if (motion_ != nullptr && !motion_->running()) motion_->refresh_for_axes();
  if (stack_ != nullptr && !stack_->running()) stack_->refresh_for_axes();
  // The re-tune advice for the roles now, then the tuning list.
  if (tuning_panel_ != nullptr) {
    if (!busy()) tuning_panel_->update_check_rings();
    tuning_panel_->note_retune();
    tuning_panel_->rebuild_tune_list();
  }
  // ---- P1-P6 and SET, then the rig panel's mirror
  if (control_ != nullptr) control_->update_position_buttons();
}

}  // namespace pivotta

// The gear's unit list: scanning (SCAN and the launch scan, one scan at a time
// on a worker), the scan's result, ticks, names and roles, the head offer and
// the link box.
#include <memory>
#include <set>
#include <utility>

#include "app/core/bridge.h"
#include "app/core/constants.h"
#include "app/core/palette.h"
#include "app/core/unit_device.h"
#include "app/core/worker_set.h"
#include "app/link/unit_scan.h"
#include "app/units/ask_guard.h"
#include "app/units/gear.h"
#include "app/units/held_units.h"
#include "app/units/link_events.h"

namespace pivotta {

namespace {

constexpr double AUTO_SCAN_DELAY_S = 0.8;
constexpr double AUTO_SCAN_REPEAT_S = 0.5;

}  // namespace

// ---------------------------------------------------------------- scanning

void Gear::scan() {
  if (tables_.scanning || !d_.backend) return;
  tables_.scanning = true;
  emit buttons_changed();
  log("Scanning for units (" + std::to_string(static_cast<int>(SCAN_SECONDS)) + " s)...");
  // The worker holds what it uses: it may outlive the gear by the rest of its scan.
  std::shared_ptr<UnitBackend> backend = d_.backend;
  std::shared_ptr<BridgeSink> bridge = d_.bridge;
  const auto job = [backend, bridge] { scan_job(*backend, *bridge); };
  if (d_.workers != nullptr) {
    d_.workers->start("scan", job);
  } else {
    job();
  }
}

void Gear::plan_launch_scan() {
  tables_.auto_scan_until = 0.0;
  // Once the window is up and its first frames are painted.
  later(AUTO_SCAN_DELAY_S, [this] { start_launch_scan(); });
}

void Gear::start_launch_scan() {
  const Json& on = d_.prefs.value("auto_scan");
  if ((on.is_boolean() && !on.get<bool>()) || !d_.backend || tables_.scanning || !tables_.units.empty() ||
      !tables_.links.empty()) {
    return;
  }
  tables_.auto_scan_until = d_.clock->now() + AUTO_SCAN_S;
  log("Scanning for units by itself (up to " + std::to_string(static_cast<int>(AUTO_SCAN_S)) +
      " s; switch it off in the File menu).");
  scan();
}

void Gear::admit(const ScanRows& rows) {
  for (const ScanRow& row : rows) (void)store_.entry(row.mac);
}

std::vector<std::pair<std::string, std::string>> Gear::linked_rows_read() const {
  std::vector<std::pair<std::string, std::string>> read;
  for (const auto& [mac, info] : tables_.link_info) read.emplace_back(scan_role(mac), display(mac));
  return read;
}

void Gear::on_scan_done(const ScanRows& units, const std::string& error) {
  if (closing_) return;
  tables_.scanning = false;
  if (!error.empty()) {
    log("Scan failed: " + error, C_RED);
  } else {
    // What the axes read of a linked unit's row (its role and its name).
    const auto before = linked_rows_read();
    ScanMerge merged = merge_scan(tables_.units, units, tables_, tables_.auto_scan_until != 0.0);
    tables_.units = std::move(merged.units);
    tables_.checked = std::move(merged.checked);
    // Every unit in the list has its store entry from here on (written with the next save).
    admit(tables_.units);
    std::vector<std::string> macs;
    for (const ScanRow& row : tables_.units) macs.push_back(row.mac);
    const auto [line, colour] = found_line(display_names(tables_, store_, macs));
    log(line, colour);
    // A linked unit whose row changed is assigned anew, and its link told its
    // name: at once when idle, else once the run has ended (a role moved
    // under a running run would move its axes).
    if (linked_rows_read() != before) axes_stale_ = true;
  }
  emit units_listed();
  if (axes_stale_ && !d_.busy()) rebuild_axes();
  if (error.empty()) {
    std::set<std::string> found;
    for (const ScanRow& row : tables_.units) found.insert(row.mac);
    launch_scan_next(found);
  } else {
    tables_.auto_scan_until = 0.0;
  }
  if (tables_.connect_after_scan) {
    tables_.connect_after_scan = false;
    // CONNECT runs once this slot has returned, on the list just shown.
    later(0.0, [this] { connect_units(); });
  }
}

void Gear::launch_scan_next(const std::set<std::string>& found) {
  const LaunchNext next =
      pivotta::launch_scan_next(tables_.auto_scan_until, d_.clock->now(), known_macs(store_), found, tables_.links.empty());
  if (next.repeat) {
    later(AUTO_SCAN_REPEAT_S, [this] { scan(); });
    return;
  }
  if (!next.close) return;
  tables_.auto_scan_until = 0.0;
  if (const auto line = launch_missing_line(display_names(tables_, store_, next.missing), !found.empty())) {
    log(*line, C_WARN);
  }
}

// ---------------------------------------------------------------- ticks, names and roles

void Gear::tick(const std::string& mac, bool on) {
  if (on) {
    tables_.checked.insert(mac);
  } else {
    tables_.checked.erase(mac);
  }
  emit buttons_changed();
}

void Gear::rename(const std::string& unit, const std::string& answer) {
  // Copied: the caller's text may live in a tile that the rebuild below replaces.
  const std::string mac = unit;
  const std::string shown = default_name(unit_row(tables_, mac));
  // The window's name box gives a trimmed name already; a prompter of another
  // kind is held to the same form.
  const std::string name = trim_cut(answer);
  Json& e = store_.entry(mac);
  if (name == trim_blanks(e["alias"].get<std::string>())) return;
  e["alias"] = name;
  (void)save_store();
  if (!name.empty()) {
    log(shown + " is now shown as '" + display(mac) + "' (in this tool only; the unit keeps its own name).");
  } else {
    log(shown + ": original name restored.");
  }
  // The links, the strip, the tiles and every tab that names the unit follow.
  rebuild_axes();
}

void Gear::set_use_as(const std::string& mac, const std::string& key) {
  conflicts_noted_.clear();
  Json& e = store_.entry(mac);
  const std::string before = e["use_as"].get<std::string>();
  e["use_as"] = key;
  const auto changes = use_as_changes(tables_.units, store_, mac, before, key);
  for (const auto& [other, role] : changes) store_.entry(other)["use_as"] = role;
  (void)save_store();
  log(display(mac) + " is used as: " + use_as_label(key) + ".");
  for (const auto& [other, role] : changes) {
    log(display(other) + " is now used as: " + use_as_label(role) + " (one ZudaREZ per role).", C_WARN);
  }
  if (key == "turntable" && tables_.rig_links.find(mac) != tables_.rig_links.end()) {
    log("A turntable works on its own: it stays linked with the slider until both lose power (batteries out for a "
        "few seconds), then CONNECT connects it on its own.",
        C_WARN);
  }
  // A new role moves axes: the rebuild refreshes the tiles (their role boxes
  // included) and the buttons too.
  rebuild_axes();
}

bool Gear::offer_use_as(const std::string& want, const std::string& job,
                        const std::optional<std::vector<std::string>>& only) {
  std::optional<std::set<std::string>> among;
  if (only) among.emplace(only->begin(), only->end());
  const std::optional<Offer> offer = offer_options(tables_, store_, want, job, among);
  if (!offer) return false;
  // Connected heads only: each has its link. The question's own event loop
  // may end a head's link or start a run meanwhile: a role moved under a
  // running run would move its axes.
  HeldUnits held(*this);
  for (const std::string& mac : offer->heads) held.hold_link(mac, link_of(mac));
  const Questions q = d_.asking.about(std::move(held));
  const Pick picked = q.choose(offer->title, offer->text, offer->options);
  if (!picked.index || *picked.index >= offer->heads.size()) return picked.dropped;
  set_use_as(offer->heads[*picked.index], want);
  log("Check the plan, then press START again.", C_TEAL);
  return true;
}

// ---------------------------------------------------------------- the link box

void Gear::set_link_box(bool on) {
  d_.prefs.set("link_rig", on);
  emit link_box_changed(on);
  d_.save_settings();
  // Ticked while units meant for one rig are connected on their own, CONNECT
  // offers to link them again; never while a run uses those links.
  if (on && !closing_ && rig_planner().separate_pair() && !d_.busy()) {
    connect_units();
    emit buttons_changed();
    return;
  }
  if (!on && !tables_.rig_links.empty()) {
    log("The linked units stay linked until they lose power: take their batteries out for a few seconds and back "
        "in, then CONNECT, to use them on their own.",
        C_WARN);
  }
  emit buttons_changed();
}

}  // namespace pivotta

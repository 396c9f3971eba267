/*
 * Holds the tables of linked units and the store of their records, and serves the rest of the
 * window from both. Hub signals enter through wire_hub and are passed to the handlers that deal
 * with scans, links and status reports. The read methods look things up in the tables and mostly
 * return copies, so a caller's result stands when the tables change later. Tuning is written into
 * the store in memory first and then saved through save_store. STOP and quitting walk a snapshot
 * of the links.
 */
#include "app/units/gear.h"

#include <exception>
#include <utility>

#include <QPointer>

#include "app/core/bridge.h"
#include "app/core/helpers.h"
#include "app/core/hub_guard.h"
#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/units/trace_folder.h"

namespace pivotta {

// The store is moved out of `d_`, so `d_` must be declared before `store_`, as members are
// initialised in declaration order. From then on `store_` is the one to use; `d_.store` is left
// moved-from.
Gear::Gear(Deps deps) : d_(std::move(deps)), store_(std::move(d_.store)) {}

Gear::~Gear() = default;

void Gear::wire_hub() {
  // The bridge is used without a null check, so it must be set before this is called.
  BridgeSignals& hub = d_.bridge->hub();
  // A slot that fails says so in the log and leaves the gear as it stands.
  const LogFn& log = d_.log;
  on_hub(hub, &BridgeSignals::scan_done, this, log, "Showing the scan",
         [this](const ScanRows& rows, const std::string& error) { on_scan_done(rows, error); });
  on_hub(hub, &BridgeSignals::linked, this, log, "Handling a new link",
         [this](const std::string& mac, const Json& info) { on_linked(mac, info); });
  on_hub(hub, &BridgeSignals::link_failed, this, log, "Handling a failed connection",
         [this](const std::string& mac, const std::string& error) { on_link_failed(mac, error); });
  on_hub(hub, &BridgeSignals::unlinked, this, log, "Handling an ended link",
         [this](const std::string& mac, const std::string& reason) { on_unlinked(mac, reason); });
  on_hub(hub, &BridgeSignals::status, this, log, "Showing a status report",
         [this](const std::string& mac, const Json& st) { on_status(mac, st); });
}

void Gear::later(double seconds, std::function<void()> fn) {
  // The QPointer turns null when the Gear is destroyed, so a call that comes due later is dropped.
  // That lets `fn` capture the Gear's `this`.
  d_.scheduler.after(seconds, [self = QPointer<Gear>(this), fn = std::move(fn)] {
    if (self) fn();
  });
}

void Gear::log(const std::string& text, std::string_view colour) const { d_.log(text, std::string(colour)); }

// ---------------------------------------------------------------- reads

std::optional<AxisPlace> Gear::axis_place(std::string_view logical) const {
  const auto it = tables_.axis_map.find(std::string(logical));
  if (it == tables_.axis_map.end()) return std::nullopt;
  return it->second;
}

std::optional<AxisLink> Gear::axis_link(std::string_view logical) const { return tables_.axis_link(logical); }

std::vector<std::pair<std::string, AxisPlace>> Gear::axis_places() const {
  std::vector<std::pair<std::string, AxisPlace>> out;
  for (const auto& [logical, place] : tables_.axis_map) out.emplace_back(logical, place);
  return out;
}

std::set<std::string> Gear::axes_in_use() const {
  std::set<std::string> has;
  for (const auto& [logical, place] : tables_.axis_map) has.insert(logical);
  return has;
}

// The shared pointers in the copy keep each link alive while a caller walks it, even if a handler
// removes that link from the table meanwhile.
std::vector<std::shared_ptr<ILink>> Gear::links() const {
  std::vector<std::shared_ptr<ILink>> out;
  for (const auto& [mac, link] : tables_.links) {
    if (link) out.push_back(link);
  }
  return out;
}

std::shared_ptr<ILink> Gear::link_of(const std::string& mac) const {
  const auto it = tables_.links.find(mac);
  // Null stands both for an unknown address and for an entry that holds no link, so callers need
  // one test only.
  return it == tables_.links.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<ILink>> Gear::shutter_links() const {
  std::vector<std::shared_ptr<ILink>> out;
  for (const auto& [mac, link] : tables_.links) {
    // Having a link object is not enough: the unit must also have a link record, and its link must
    // not be on its way out.
    if (!link || tables_.link_info.find(mac) == tables_.link_info.end() || link->quitting()) continue;
    out.push_back(link);
  }
  return out;
}

// Counts link records, not link objects: an address that is only in `links` does not make this
// true.
bool Gear::any_linked() const { return !tables_.link_info.empty(); }

bool Gear::rig_linked() const { return !tables_.rig_links.empty(); }

bool Gear::is_rig(const std::string& mac) const { return pivotta::is_rig(tables_, mac); }

std::vector<std::string> Gear::connected_heads() const { return pivotta::connected_heads(tables_); }

StatusReport Gear::status(const std::string& mac) const {
  const auto it = tables_.link_status.find(mac);
  // An address with no report yet gives a default-made one, so callers cannot tell the two apart
  // by this call alone.
  return it == tables_.link_status.end() ? StatusReport{} : it->second;
}

std::string Gear::display(const std::string& mac) const { return display_name(tables_, store_, mac); }

std::string Gear::use_as(const std::string& mac) const { return use_as_of(store_, mac); }

Json Gear::axis_profile(const std::string& mac, const std::string& sdk) const {
  // A rig's axis is tuned in the entry of the unit that owns it (the slider's
  // slide, the tilt head's tilt); the unit queries know whose.
  const Json* found = pivotta::prof(tables_, store_, mac, sdk);
  // A missing record and one of the wrong type both come back as an empty object, so callers can
  // look up keys without checking the type first.
  return found != nullptr && found->is_object() ? *found : Json::object();
}

Json Gear::motion_profile(const std::string& mac, const std::string& sdk) const {
  return motion_prof(tables_, store_, mac, sdk);
}

std::string Gear::profile_owner(const std::string& mac, const std::string& sdk) const {
  return prof_owner(tables_, mac, sdk);
}

std::string Gear::profile_key(const std::string& mac, const std::string& sdk) const {
  return prof_key(tables_, mac, sdk);
}

std::string Gear::trace_dir() const {
  const TraceFolder* trace = trace_folder_.get();
  const std::string field = trace != nullptr ? trace->out_folder() : std::string();
  // The setting is read as text only when it is there and is a string; otherwise trace_folder gets
  // an empty fallback and may return an empty path.
  const bool kept = d_.prefs.has("out_folder") && d_.prefs.value("out_folder").is_string();
  return trace_folder(field, kept ? d_.prefs.text("out_folder") : std::string());
}

UnitButtons Gear::unit_buttons(bool busy) const {
  return pivotta::unit_buttons(tables_, {.has_backend = d_.backend != nullptr,
                                         .window_open = tables_.auto_scan_until != 0.0,
                                         .connect_after_scan = tables_.connect_after_scan,
                                         .busy = busy});
}

TileView Gear::tile(const ScanRow& row, bool busy) const { return tile_view(row, tables_, store_, busy); }

// ---------------------------------------------------------------- the store

void Gear::set_tilt_ref(const std::string& owner, const Json& record) { store_.entry(owner)["tilt_ref"] = record; }

bool Gear::keep_tuning(const std::string& mac, const std::string& sdk, const Json& record) {
  // Rigs are never tuned: the record is the unit's own, under its device axis.
  Json& entry = store_.entry(mac);
  // Indexing a JSON object with a missing key adds a null there, so this one test covers both an
  // absent profile and one of the wrong type.
  if (!entry["profile"].is_object()) entry["profile"] = Json::object();
  entry["profile"][sdk] = record;
  // A store that cannot be written keeps its old file; the record stays in
  // memory and goes with the next save that works.
  const bool kept = !save_store().has_value();
  // Done whether or not the save worked, because the new record in memory is in force either way.
  if (const std::shared_ptr<ILink> link = link_of(mac)) link->forget_lean(sdk);
  return kept;
}

// `learned` is nested as address, device axis, then the learned values; levels that are not
// objects are skipped. Records are merged into what is stored, not put in its place, and the store
// is saved once at the end.
bool Gear::merge_learned(const Json& learned) {
  for (const auto& [mac, by_sdk] : learned.items()) {
    if (!by_sdk.is_object()) continue;
    for (const auto& [sdk, got] : by_sdk.items()) {
      if (!got.is_object()) continue;
      // What was learned over a rig's link belongs to the unit that owns the axis, so both the
      // entry and the key inside its profile are looked up, not taken from `mac` and `sdk`.
      Json& entry = store_.entry(profile_owner(mac, sdk));
      if (!entry.contains("profile") || !entry["profile"].is_object()) entry["profile"] = Json::object();
      Json& profile = entry["profile"];
      const std::string key = profile_key(mac, sdk);
      if (!profile.contains(key) || !profile[key].is_object()) profile[key] = Json::object();
      Json& kept = profile[key];
      for (const auto& [factors, delay] : {std::pair{"pose_k3", "pose_lat"}, std::pair{"rig_k", "rig_lat"}}) {
        if (const auto f = got.find(factors); f != got.end() && f->is_object()) {
          Json merged = kept.contains(factors) && kept[factors].is_object() ? kept[factors] : Json::object();
          // Merged factor by factor: stored {a: 1, b: 2} with learned {b: 3} becomes {a: 1, b: 3},
          // so factors not learned this time survive.
          for (const auto& [k, v] : f->items()) merged[k] = v;
          kept[factors] = std::move(merged);
        }
        // A delay of 0 counts as nothing learned and leaves the stored delay as it is.
        if (const auto d = got.find(delay); d != got.end() && d->is_number() && d->get<double>() != 0.0) {
          kept[delay] = *d;
        }
      }
    }
  }
  return !save_store().has_value();
}

std::optional<OsError> Gear::save_store() {
  std::optional<OsError> failure = store_.save(d_.clock->wall());
  // The failure is logged here, so callers that only turn the result into true or false need not
  // report it again.
  if (failure) log(save_failed_line("Unit records", *failure, store_.file().path()), C_RED);
  return failure;
}

// ---------------------------------------------------------------- STOP and closing

void Gear::stop_links() {
  // A snapshot: stop_all may report "stopped" results here, on this thread, and
  // their handlers may change the tables. Each link on its own, so one that
  // fails never keeps STOP from the others.
  for (const auto& link : links()) {
    // The try is inside the loop: an exception from one link is logged and the loop goes on to the
    // next.
    try {
      link->stop_all();
    } catch (const std::exception& e) {
      log(link->display() + ": STOP could not reach the unit -- " + describe_error(e), C_RED);
    } catch (...) {
      log(link->display() + ": STOP could not reach the unit.", C_RED);
    }
  }
}

// Sets the flag and drops the waiting connects but touches no link; ending the links is left to
// quit_links.
void Gear::begin_closing() {
  closing_ = true;
  // Link outcomes that arrive from here on connect nothing more.
  tables_.drop_pending_connects();
}

void Gear::quit_links() {
  // Walks the copy made by links(), so table changes caused by a link that quits do not disturb
  // the loop.
  for (const auto& link : links()) {
    link->quit();
    // A connection attempt under way gives up too: closing must not wait for it.
    link->cancel_connect();
  }
}

}  // namespace pivotta

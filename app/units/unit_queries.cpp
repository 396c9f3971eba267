/*
 * Turns the unit tables and the unit store into answers: names, tuning owners, rig plans, merged
 * scans, tile texts and button states. Addresses are the common key: ticks, links, link reports
 * and rigs are separate tables joined on them, and the lookups at the top do that joining for the
 * rest. The tables are taken as const, so a caller applies a returned decision itself. The rig
 * plan is written once against a role-reading function, and the overloads taking a store wrap the
 * store in such a function. Pointers handed out lead into the list or the store and last no longer
 * than the entry they point at.
 */
#include "app/units/unit_queries.h"

#include <algorithm>
#include <cmath>

#include "app/core/constants.h"
#include "app/core/form_text.h"
#include "app/core/helpers.h"
#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "app/units/axis_assignment.h"

namespace pivotta {

namespace {

// Null in gives null out, as does a value that is no object, so lookups can be nested without a
// check at each level. The result points into the object passed in and is not a copy.
const Json* member(const Json* obj, std::string_view key) {
  if (obj == nullptr || !obj->is_object()) return nullptr;
  const auto it = obj->find(std::string(key));
  return it == obj->end() ? nullptr : &*it;
}

bool is_head(const ScanRow& row) { return unit_kind(row.name) == "head"; }
bool is_slider(const ScanRow& row) { return unit_kind(row.name) == "slider"; }
bool ticked(const UnitTables& t, const std::string& mac) { return t.checked.count(mac) > 0; }
// An entry in the link table is enough here, even one whose link has not reported yet; link_info
// tells whether it has.
bool linked(const UnitTables& t, const std::string& mac) { return t.links.find(mac) != t.links.end(); }
bool is_role_key(std::string_view key) {
  return std::any_of(USE_AS.begin(), USE_AS.end(), [&](const auto& kv) { return kv.first == key; });
}

// The returned function keeps a reference to the store, so it must not outlive it. The overloads
// below use it within one call.
UseAsOf store_roles(const UnitStore& store) {
  return [&store](const std::string& mac) { return use_as_of(store, mac); };
}

std::vector<const ScanRow*> row_pointers(const ScanRows& rows) {
  std::vector<const ScanRow*> out;
  out.reserve(rows.size());
  for (const ScanRow& row : rows) out.push_back(&row);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- lookups

const ScanRow* scan_row(const UnitTables& t, std::string_view mac) {
  for (const ScanRow& row : t.units) {
    if (row.mac == mac) return &row;
  }
  return nullptr;
}

// An address of more than five characters gives its tail as the id, so "AA:BB:00:A1" becomes
// "00:A1"; a shorter one is used whole. Fields not set here keep the defaults of ScanRow.
ScanRow unit_row(const UnitTables& t, std::string_view mac) {
  if (const ScanRow* row = scan_row(t, mac)) return *row;
  ScanRow standby;
  standby.mac = std::string(mac);
  standby.id = mac.size() > 5 ? std::string(mac.substr(mac.size() - 5)) : std::string(mac);
  standby.name.clear();
  standby.role.clear();
  return standby;
}

std::string default_name(const ScanRow& row) {
  return role_label(row) + " " + (row.id.empty() ? std::string("?") : row.id);
}

std::string trim_blanks(std::string_view text) { return std::string(trim_view(text)); }

// The cut falls where code point number max + 1 starts, so a text of exactly max points comes back
// whole. The second trim removes a blank the cut leaves at the end: "abc def" cut to 4 is "abc "
// and returns "abc".
std::string trim_cut(std::string_view text, std::size_t max) {
  const std::string trimmed = trim_blanks(text);
  std::size_t points = 0;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    // A code point starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(trimmed[i]) & 0xC0) != 0x80) {
      if (points == max) return trim_blanks(trimmed.substr(0, i));
      ++points;
    }
  }
  return trimmed;
}

// An alias that is missing, not a string or all blanks gives an empty text, which display_name and
// tile_view take as the sign to use the role label.
std::string alias_of(const UnitStore& store, std::string_view mac) {
  const Json* alias = member(store.find(mac), "alias");
  return alias != nullptr && alias->is_string() ? trim_blanks(alias->get<std::string>()) : std::string();
}

std::string display_name(const UnitTables& t, const UnitStore& store, std::string_view mac) {
  std::string alias = alias_of(store, mac);
  return alias.empty() ? default_name(unit_row(t, mac)) : alias;
}

std::vector<std::string> display_names(const UnitTables& t, const UnitStore& store,
                                       const std::vector<std::string>& macs) {
  std::vector<std::string> out;
  out.reserve(macs.size());
  for (const std::string& mac : macs) out.push_back(display_name(t, store, mac));
  return out;
}

// A stored value of another type or outside the USE_AS table reads as "auto", so callers can
// compare the result with the role keys directly.
std::string use_as_of(const UnitStore& store, std::string_view mac) {
  const Json* use = member(store.find(mac), "use_as");
  if (use == nullptr || !use->is_string() || !is_role_key(use->get<std::string>())) return "auto";
  return use->get<std::string>();
}

std::string use_as_label(std::string_view key) {
  for (const auto& [k, label] : USE_AS) {
    if (k == key) return std::string(label);
  }
  return std::string(key);
}

std::string join_names(const std::vector<std::string>& names, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += sep;
    out += names[i];
  }
  return out;
}

// Lists of none or one go to join_names first, because back() and end() - 1 need at least one
// element.
std::string join_and(const std::vector<std::string>& names) {
  if (names.size() < 2) return join_names(names);
  const std::vector<std::string> head(names.begin(), names.end() - 1);
  return join_names(head) + " and " + names.back();
}

std::vector<std::string> rig_member_list(const RigMembers& rig) {
  std::vector<std::string> out;
  if (!rig.slide.empty()) out.push_back(rig.slide);
  if (rig.tilt && !rig.tilt->empty()) out.push_back(*rig.tilt);
  return out;
}

std::set<std::string> rig_member_set(const ByKey<RigMembers>& rigs) {
  std::set<std::string> out;
  for (const auto& [head, rig] : rigs) {
    for (std::string& m : rig_member_list(rig)) out.insert(std::move(m));
  }
  return out;
}

// Built from the rig table alone, so a member counts from the moment its rig is entered, whether
// or not the head has reported.
std::set<std::string> rig_members(const UnitTables& t) { return rig_member_set(t.rig_links); }

std::optional<std::string> rig_head_of(const UnitTables& t, std::string_view mac) {
  for (const auto& [head, m] : t.rig_links) {
    if (m.slide == mac || (m.tilt && *m.tilt == mac)) return head;
  }
  return std::nullopt;
}

// For a rig head H with slider S and tilt head T, "slide" gives S, "tilt" gives T and "pan" gives
// H. Without a tilt head "tilt" stays with H, and a unit that leads no rig owns all its axes.
std::string prof_owner(const UnitTables& t, std::string_view mac, std::string_view sdk) {
  const auto rig = t.rig_links.find(std::string(mac));
  if (rig != t.rig_links.end()) {
    if (sdk == "slide") return rig->second.slide;
    if (sdk == "tilt" && rig->second.tilt) return *rig->second.tilt;
  }
  return std::string(mac);
}

// The key changes just when prof_owner hands the tilt axis to another unit; "slide" keeps its key
// under the slider. Owner and key must be used together, as prof does, or the lookup lands in the
// wrong profile.
std::string prof_key(const UnitTables& t, std::string_view mac, std::string_view sdk) {
  // A tilt head tuned on its own knows its one motor as "pan".
  if (sdk == "tilt" && prof_owner(t, mac, sdk) != mac) return "pan";
  return std::string(sdk);
}

const Json* prof(const UnitTables& t, const UnitStore& store, std::string_view mac, std::string_view sdk) {
  return member(member(store.find(prof_owner(t, mac, sdk)), "profile"), prof_key(t, mac, sdk));
}

// The owner and the sign are decided together: a reference read from the tilt head's entry must be
// mirrored, one from the link's own entry must not.
std::pair<std::string, double> tilt_frame(const UnitTables& t, std::string_view mac) {
  const auto rig = t.rig_links.find(std::string(mac));
  if (rig != t.rig_links.end() && rig->second.tilt) return {*rig->second.tilt, -1.0};
  return {std::string(mac), 1.0};
}

// Without a stored reference the result is an empty object, not null.
Json ref_for(const UnitTables& t, const UnitStore& store, std::string_view mac) {
  const auto [owner, sign] = tilt_frame(t, mac);
  const Json* stored = member(store.find(owner), "tilt_ref");
  return stored != nullptr ? ref_in_frame(*stored, sign) : Json::object();
}

// Reads "rig" by truthiness, since its type is not fixed: true, a number other than 0, a non-empty
// string and a non-empty list or object count as a rig. A link that has not reported yet is no
// rig.
bool is_rig(const UnitTables& t, std::string_view mac) {
  const auto info = t.link_info.find(std::string(mac));
  if (info == t.link_info.end()) return false;
  const Json* rig = member(&info->second, "rig");
  if (rig == nullptr) return false;
  if (rig->is_boolean()) return rig->get<bool>();
  if (rig->is_number()) return rig->get<double>() != 0.0;
  if (rig->is_string()) return !rig->get<std::string>().empty();
  return !rig->is_null() && !rig->empty();
}

// Starts from a copy, so the stored tuning stays untouched. For a rig both pose values are
// overwritten even when nothing was learned: a profile with "pose_lat" 0.12 and no "rig_lat" plans
// with 0.0, not with 0.12.
Json motion_prof(const UnitTables& t, const UnitStore& store, std::string_view mac, std::string_view sdk) {
  const Json* stored = prof(t, store, mac, sdk);
  Json out = stored != nullptr && stored->is_object() ? *stored : Json::object();
  if (is_rig(t, mac)) {
    const Json* k = member(&out, "rig_k");
    out["pose_k3"] = k != nullptr && k->is_object() ? *k : Json::object();
    // Looked up after "pose_k3" is stored, so this pointer is not held across that insertion into
    // the same object.
    const Json* lat = member(&out, "rig_lat");
    out["pose_lat"] = lat != nullptr && lat->is_number() && !lat->is_boolean() ? lat->get<double>() : 0.0;
  }
  return out;
}

std::string logical_for(std::string_view natural, std::string_view use_as, std::string_view role) {
  return logical_axis_for(std::string(natural), std::string(use_as), std::string(role));
}

// A link is pending while its address has no entry in link_info, so that entry must be made when
// the link reports and removed together with the link.
bool any_link_pending(const UnitTables& t) {
  return std::any_of(t.links.begin(), t.links.end(),
                     [&](const auto& kv) { return t.link_info.find(kv.first) == t.link_info.end(); });
}

// The pointer is tested first because an entry may hold no link object.
bool any_link_quitting(const UnitTables& t) {
  return std::any_of(t.links.begin(), t.links.end(),
                     [](const auto& kv) { return kv.second && kv.second->quitting(); });
}

// An address whose entry is something other than an object is passed over.
std::set<std::string> known_macs(const UnitStore& store) {
  std::set<std::string> out;
  for (const std::string& mac : store.macs()) {
    const Json* entry = store.find(mac);
    if (entry != nullptr && entry->is_object()) out.insert(mac);
  }
  return out;
}

// Joins the units that reported themselves with the members linked through a head, then walks the
// scan list for its order. A connected head without a row in the list is therefore left out.
std::vector<std::string> connected_heads(const UnitTables& t) {
  std::set<std::string> on = rig_members(t);
  for (const auto& [mac, info] : t.link_info) on.insert(mac);
  std::vector<std::string> out;
  for (const ScanRow& row : t.units) {
    if (on.count(row.mac) > 0 && is_head(row)) out.push_back(row.mac);
  }
  return out;
}

// ---------------------------------------------------------------- the rig plan

bool is_pan_candidate(const UseAsOf& use_as, const ScanRow& row) {
  if (!is_head(row) || row.role == "tilt") return false;
  const std::string use = use_as(row.mac);
  return use != "tilt" && use != "turntable";
}

// The stored role wins over the detected one. With the same role reading no head passes both this
// test and is_pan_candidate, so a head cannot be pan and tilt of one rig.
bool is_tilt_head(const UseAsOf& use_as, const ScanRow& row) {
  if (!is_head(row)) return false;
  const std::string use = use_as(row.mac);
  return use == "tilt" || (use == "auto" && row.role == "tilt");
}

// Sets both addresses or neither, which is why RigPair's bool test can look at the head alone. For
// rows A (head, no role), S (slider) and B (head detected as pan) the pair is B and S; without B
// it is A and S.
RigPair rig_pair(const UseAsOf& use_as, const std::vector<const ScanRow*>& rows) {
  const ScanRow* slider = nullptr;
  std::vector<const ScanRow*> heads;
  for (const ScanRow* row : rows) {
    if (slider == nullptr && is_slider(*row)) slider = row;
    if (is_pan_candidate(use_as, *row)) heads.push_back(row);
  }
  if (slider == nullptr || heads.empty()) return {};
  const auto pan = std::find_if(heads.begin(), heads.end(), [](const ScanRow* r) { return r->role == "pan"; });
  return {(pan != heads.end() ? *pan : heads.front())->mac, slider->mac};
}

// The pointers lead into t.units and become invalid when the list changes; free_ticked returns
// copies instead.
std::vector<const ScanRow*> free_ticked_rows(const UnitTables& t) {
  std::vector<const ScanRow*> out;
  for (const ScanRow& row : t.units) {
    if (ticked(t, row.mac) && !linked(t, row.mac) && row.is_master) out.push_back(&row);
  }
  return out;
}

RigPair rig_plan(const UnitTables& t, const UseAsOf& use_as, bool link_box) {
  if (!link_box) return {};
  return rig_pair(use_as, free_ticked_rows(t));
}

std::optional<std::string> rig_tilt_plan(const UnitTables& t, const UseAsOf& use_as, std::string_view head) {
  for (const ScanRow* row : free_ticked_rows(t)) {
    if (row->mac != head && is_tilt_head(use_as, *row)) return row->mac;
  }
  return std::nullopt;
}

// On its own means the unit has a link, leads no rig and is no member of one. The role is read
// last, so use_as is called just for units that pass the other tests.
std::optional<std::string> tilt_alone(const UnitTables& t, const UseAsOf& use_as, std::string_view head) {
  const std::set<std::string> members = rig_members(t);
  for (const ScanRow& row : t.units) {
    if (row.mac != head && ticked(t, row.mac) && linked(t, row.mac) &&
        t.rig_links.find(row.mac) == t.rig_links.end() && members.count(row.mac) == 0 && is_tilt_head(use_as, row)) {
      return row.mac;
    }
  }
  return std::nullopt;
}

// Unlike rig_plan, this pairs all ticked masters, linked or not, and then asks whether some part
// already has its own link.
RigPair separate_pair(const UnitTables& t, const UseAsOf& use_as, bool link_box) {
  if (!link_box) return {};
  std::vector<const ScanRow*> ticked_rows;
  for (const ScanRow& row : t.units) {
    if (ticked(t, row.mac) && row.is_master) ticked_rows.push_back(&row);
  }
  const RigPair pair = rig_pair(use_as, ticked_rows);
  if (!pair) return {};
  const std::string& head = *pair.head;
  const auto rig = t.rig_links.find(head);
  // A head that already leads a rig is worth linking again just when that rig has no tilt head and
  // a ticked one is connected beside it.
  if (rig != t.rig_links.end()) {
    return tilt_alone(t, use_as, head) && !rig->second.tilt ? pair : RigPair{};
  }
  // One separate link among the head, the slider and a tilt head is enough. If none has a link
  // there is nothing to undo, and rig_plan covers the pair.
  if (linked(t, head) || linked(t, *pair.slider) || tilt_alone(t, use_as, head)) return pair;
  return {};
}

bool is_pan_candidate(const UnitStore& store, const ScanRow& row) { return is_pan_candidate(store_roles(store), row); }

bool is_tilt_head(const UnitStore& store, const ScanRow& row) { return is_tilt_head(store_roles(store), row); }

RigPair rig_pair(const UnitStore& store, const ScanRows& rows) { return rig_pair(store_roles(store), row_pointers(rows)); }

ScanRows free_ticked(const UnitTables& t) {
  ScanRows out;
  for (const ScanRow* row : free_ticked_rows(t)) out.push_back(*row);
  return out;
}

RigPair rig_plan(const UnitTables& t, const UnitStore& store, bool link_box) {
  return rig_plan(t, store_roles(store), link_box);
}

std::optional<std::string> rig_tilt_plan(const UnitTables& t, const UnitStore& store, std::string_view head) {
  return rig_tilt_plan(t, store_roles(store), head);
}

std::optional<std::string> tilt_alone(const UnitTables& t, const UnitStore& store, std::string_view head) {
  return tilt_alone(t, store_roles(store), head);
}

RigPair separate_pair(const UnitTables& t, const UnitStore& store, bool link_box) {
  return separate_pair(t, store_roles(store), link_box);
}

// ---------------------------------------------------------------- scanning

ScanMerge merge_scan(const ScanRows& previous, const ScanRows& received, const UnitTables& t, bool window_open) {
  ScanMerge out;
  out.units = received;
  std::set<std::string> found;
  for (const ScanRow& row : received) found.insert(row.mac);
  for (const ScanRow& row : previous) {
    if (found.count(row.mac) > 0) continue;
    if (linked(t, row.mac) || window_open) {
      out.units.push_back(row);
      found.insert(row.mac);
    }
  }
  // Addresses listed earlier are kept apart so that a unit the user unticked is not ticked again
  // by a later launch scan.
  std::set<std::string> before;
  for (const ScanRow& row : previous) before.insert(row.mac);
  const auto qualifies = [](const ScanRow& row) { return row.is_master && unit_kind(row.name) != "other"; };
  // The ticks are copied whole, including those of units that just dropped out of the list, so
  // such a unit is still ticked when a later scan finds it.
  out.checked = t.checked;
  if (previous.empty()) {
    out.checked.clear();
    for (const ScanRow& row : out.units) {
      if (qualifies(row)) out.checked.insert(row.mac);
    }
  } else if (window_open) {
    for (const ScanRow& row : out.units) {
      if (qualifies(row) && before.count(row.mac) == 0) out.checked.insert(row.mac);
    }
  }
  return out;
}

// Repeats while a known unit is missing, no link exists and at least 8.0 remains. With a deadline
// of 100.0, a result at 92.0 scans again and one at 93.0 closes with the missing units listed. A
// closed window yields neither repeat nor close.
LaunchNext launch_scan_next(double until, double now, const std::set<std::string>& known,
                            const std::set<std::string>& found, bool links_empty) {
  LaunchNext out;
  if (until == 0.0) return out;
  std::vector<std::string> missing;
  for (const std::string& mac : known) {
    if (found.count(mac) == 0) missing.push_back(mac);  // a std::set walks in text order already
  }
  if (!missing.empty() && now + 8.0 <= until && links_empty) {
    out.repeat = true;
    return out;
  }
  out.close = true;
  out.missing = std::move(missing);
  return out;
}

// An empty scan gives no line here, because found_line has its own warning for that case.
std::optional<std::string> launch_missing_line(const std::vector<std::string>& names, bool found_any) {
  if (names.empty() || !found_any) return std::nullopt;
  return "Scan on launch finished: not found this time -- " + join_names(names) + ". Switch it on and press SCAN.";
}

std::pair<std::string, std::string> found_line(const std::vector<std::string>& names) {
  if (names.empty()) return {"No units found. Are they switched on, and closed in the phone app?", std::string(C_WARN)};
  return {"Found " + std::to_string(names.size()) + " unit(s): " + join_names(names), std::string(C_TEAL)};
}

// ---------------------------------------------------------------- the unit tiles

std::vector<std::string> detail_parts(const std::vector<std::optional<std::string>>& parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) {
    if (part && !part->empty()) out.push_back(*part);
  }
  return out;
}

namespace {

// One axis with filled "rates" is enough. Null, an empty list or object and an empty string count
// as not tuned.
bool tuned(const UnitStore& store, std::string_view mac) {
  const Json* profile = member(store.find(mac), "profile");
  if (profile == nullptr || !profile->is_object()) return false;
  for (const auto& [key, axis] : profile->items()) {
    const Json* rates = member(&axis, "rates");
    if (rates != nullptr && !rates->is_null() && !(rates->is_structured() && rates->empty()) &&
        !(rates->is_string() && rates->get<std::string>().empty())) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The role label is the title without an alias; with one it moves to the front of the detail line,
// so it shows once either way. Absent signal, firmware and tuning leave no gap, as detail_parts
// drops them before joining.
TileView tile_view(const ScanRow& row, const UnitTables& t, const UnitStore& store, bool busy) {
  TileView v;
  const std::string alias = alias_of(store, row.mac);
  const std::string label = role_label(row);
  v.title = alias.empty() ? label : alias;
  std::optional<std::string> signal;
  if (row.signal) signal = std::to_string(*row.signal) + " dBm";
  std::optional<std::string> firmware;
  if (row.firmware && !row.firmware->empty()) firmware = "firmware " + *row.firmware;
  v.detail = join_names(detail_parts({alias.empty() ? std::nullopt : std::optional<std::string>(label),
                                      "ID " + (row.id.empty() ? std::string("?") : row.id), signal, firmware,
                                      tuned(store, row.mac) ? std::optional<std::string>("tuned") : std::nullopt}),
                        "  \u00B7  ");
  v.enabled = row.is_master && !busy;
  // A unit that is no master is reached through another one, so its tile is disabled, shows no
  // tick and names that master; the link tables are not asked.
  if (!row.is_master) {
    v.tick = false;
    v.chip = "VIA " + (row.master_id.empty() ? std::string("?") : row.master_id);
    v.colour = std::string(C_TEXT_DIM);
    return v;
  }
  v.tick = ticked(t, row.mac);
  // Membership is tested before the unit's own link state, so a rig member names its head. The
  // chip is amber until the head has reported. unit_row supplies an id even when the head is not
  // in the list.
  if (const std::optional<std::string> head = rig_head_of(t, row.mac)) {
    const std::string id = unit_row(t, *head).id;
    v.chip = "LINKED VIA " + (id.empty() ? std::string("?") : id);
    v.colour = std::string(t.link_info.find(*head) != t.link_info.end() ? C_TEAL : C_WARN);
  } else if (t.link_info.find(row.mac) != t.link_info.end()) {
    v.chip = is_rig(t, row.mac) ? "LINKED RIG" : "CONNECTED";
    v.colour = std::string(C_TEAL);
  } else if (linked(t, row.mac)) {
    v.chip = "CONNECTING";
    v.colour = std::string(C_WARN);
  } else {
    v.chip = "IN RANGE";
    v.colour = std::string(C_TEXT_DIM);
  }
  return v;
}

// ---------------------------------------------------------------- the unit buttons

UnitButtons unit_buttons(const UnitTables& t, const ButtonState& s) {
  const std::set<std::string> members = rig_members(t);
  bool want = false;
  for (const std::string& mac : t.checked) {
    if (!linked(t, mac) && members.count(mac) == 0) want = true;
  }
  bool drop = false;
  for (const auto& [mac, link] : t.links) {
    if (!ticked(t, mac)) drop = true;
  }
  const bool connecting = any_link_pending(t);
  const bool quitting = any_link_quitting(t);
  const bool busy = t.scanning || !t.connect_queue.empty() || t.relink || connecting || s.busy || quitting;
  // During a launch scan that already lists units, CONNECT need not wait for the scan to end. A
  // queue, a relink, a pending link or a running job still blocks it, and a connect already set to
  // follow the scan rules this exception out.
  const bool launch_pass = t.scanning && s.window_open && !t.units.empty() && !s.connect_after_scan;
  bool connect_busy = false;
  if (busy) connect_busy = launch_pass ? (!t.connect_queue.empty() || t.relink || s.busy || connecting) : true;
  UnitButtons b;
  b.scan = !busy && s.has_backend;
  b.scan_text = t.scanning ? "SCANNING..." : "SCAN";
  b.connect = !connect_busy && (want || drop);
  // Does not depend on the wider busy flag, so a link that is still pending can be dropped; a run,
  // tuning or move-by blocks it.
  b.disconnect = !t.links.empty() && !s.busy;
  return b;
}

// ---------------------------------------------------------------- roles and the head offer

std::vector<std::pair<std::string, std::string>> use_as_changes(const ScanRows& units, const UnitStore& store,
                                                                std::string_view mac, std::string_view before,
                                                                std::string_view key) {
  std::vector<std::pair<std::string, std::string>> out;
  if (key != "turntable" && key != "pan" && key != "tilt") return out;
  for (const ScanRow& row : units) {
    if (row.mac == mac || !is_head(row) || use_as_of(store, row.mac) != key) continue;
    out.emplace_back(row.mac, before != key ? std::string(before) : std::string("auto"));
  }
  return out;
}

// Heads that already have the wanted role are skipped, as are those outside the set when one is
// given. Heads and options are filled in the same order, so the index of a chosen option finds its
// address.
std::optional<Offer> offer_options(const UnitTables& t, const UnitStore& store, std::string_view want,
                                   std::string_view job, const std::optional<std::set<std::string>>& only) {
  Offer offer;
  for (const std::string& mac : connected_heads(t)) {
    if (use_as_of(store, mac) == want) continue;
    if (only && only->count(mac) == 0) continue;
    offer.heads.push_back(mac);
  }
  if (offer.heads.empty()) return std::nullopt;
  const std::string label = use_as_label(want);
  offer.title = "Use a ZudaREZ as " + label;
  offer.text = std::string(job) + " needs a ZudaREZ used as " + label +
               ". Which one?\n\n(The same as 'Use as' on its card on the CONTROL tab. Check the plan, then press "
               "START again.)";
  for (const std::string& mac : offer.heads) {
    // A stored role outside the table shows as "?".
    const Json* use = member(store.find(mac), "use_as");
    std::string now = "?";
    if (use == nullptr) {
      now = use_as_label("auto");
    } else if (use->is_string() && is_role_key(use->get<std::string>())) {
      now = use_as_label(use->get<std::string>());
    }
    offer.options.push_back(display_name(t, store, mac) + "  (now: " + now + ")");
  }
  return offer;
}

}  // namespace pivotta

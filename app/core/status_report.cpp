/*
 * Turns a StatusReport into the JSON form the hub carries and back again. from_json() looks up
 * each entry by name and fills only what has the right kind, using number() for readings and
 * each_entry() for the per-axis groups, so a damaged report never stops the rest from being read.
 * The key names are written out in both directions and must be changed together.
 */
#include "app/core/status_report.h"

namespace pivotta {

namespace {

Json optional_json(const std::optional<double>& x) { return x ? Json(*x) : Json(); }

std::optional<double> number(const Json& v) {
  // A whole number passes too and becomes a double; a text such as "12" gives none.
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

// Calls `put(key, value)` for each entry of an object, or each [key, value]
// pair of a list whose key is a text, in order; anything else has none.
template <class Put>
void each_entry(const Json& group, Put put) {
  if (group.is_object()) {
    for (const auto& [key, value] : group.items()) put(key, value);
  } else if (group.is_array()) {
    for (const Json& pair : group) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string()) put(pair[0].get<std::string>(), pair[1]);
    }
  }
}

}  // namespace

Json StatusReport::to_json() const {
  Json out = Json::object();
  out["battery"] = optional_json(battery);
  Json p = Json::object();
  // Assigning by key means that if a list names an axis twice, the later value is the one written.
  for (const auto& [sdk, v] : pos) p[sdk] = optional_json(v);
  out["pos"] = p;
  Json u = Json::object();
  for (const auto& [sdk, v] : upos) u[sdk] = optional_json(v);
  out["upos"] = u;
  Json w = Json::object();
  for (const auto& [sdk, v] : wound) w[sdk] = v;
  out["wound"] = w;
  Json m = Json::object();
  for (const auto& [key, v] : module_battery) m[key] = v;
  out["module_battery"] = m;
  out["moving"] = moving;
  out["slots"] = pose_slots;
  out["busy"] = busy;
  return out;
}

StatusReport StatusReport::from_json(const Json& value) {
  StatusReport out;
  if (!value.is_object()) return out;
  const auto at = [&value](const char* key) -> const Json& {
    // Static because the lambda returns a reference: a local null would be gone before the caller
    // read it.
    static const Json none;
    const auto it = value.find(key);
    return it == value.end() ? none : *it;
  };
  out.battery = number(at("battery"));
  each_entry(at("pos"), [&](const std::string& key, const Json& v) { out.pos.emplace_back(key, number(v)); });
  each_entry(at("upos"), [&](const std::string& key, const Json& v) { out.upos.emplace_back(key, number(v)); });
  each_entry(at("wound"), [&](const std::string& key, const Json& v) {
    if (const auto x = number(v)) out.wound.emplace_back(key, *x);
  });
  each_entry(at("module_battery"), [&](const std::string& key, const Json& v) {
    if (const auto x = number(v)) out.module_battery.emplace_back(key, *x);
  });
  if (const Json& moving = at("moving"); moving.is_boolean()) out.moving = moving.get<bool>();
  if (const Json& slots = at("slots"); slots.is_array()) {
    for (const Json& s : slots) {
      // Only whole numbers pass, so [1, 2.0, "3"] yields just slot 1.
      if (s.is_number_integer()) out.pose_slots.push_back(s.get<std::int64_t>());
    }
  }
  if (const Json& busy = at("busy"); busy.is_string()) out.busy = busy.get<std::string>();
  return out;
}

}  // namespace pivotta

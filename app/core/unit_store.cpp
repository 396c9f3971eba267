/*
 * Holds the entries in a map for lookup and their addresses in a separate vector for file order;
 * to_json joins the two again, and saving and change detection both work from its result. Loading
 * copies values unchecked, and repair gives an entry its shape only when it is reached, in place
 * through entry() or on a copy through read().
 */
#include "app/core/unit_store.h"

#include "app/core/constants.h"

namespace pivotta {

namespace {

// One of the stored values of the roles a unit can be given; anything else reads as "auto".
bool is_role_key(const Json& v) {
  // The type test comes first because get_ref throws on a value that is not a string.
  if (!v.is_string()) return false;
  const auto& text = v.get_ref<const std::string&>();
  for (const auto& [key, label] : USE_AS) {
    if (text == key) return true;
  }
  return false;
}

void ensure_table(Json& entry, const char* field) {
  const auto found = entry.find(field);
  if (found == entry.end() || !found->is_object()) entry[field] = Json::object();
}

// An entry brought to its shape in place (see entry()).
void repair(Json& e) {
  // A non-object must be replaced before the lookups below, which add members by key.
  if (!e.is_object()) e = Json::object();
  if (const auto alias = e.find("alias"); alias == e.end() || !alias->is_string()) e["alias"] = "";
  if (const auto use_as = e.find("use_as"); use_as == e.end() || !is_role_key(*use_as)) e["use_as"] = "auto";
  ensure_table(e, "profile");
  ensure_table(e, "tilt_ref");
}

}  // namespace

UnitStore UnitStore::from_file_value(const Json& file_value) {
  UnitStore store;
  if (!file_value.is_object()) return store;
  for (const auto& [mac, value] : file_value.items()) {
    store.entries_.emplace(mac, value);
    // Each address goes into the map and the vector together, here and in entry(), because to_json
    // relies on finding every listed address.
    store.order_.push_back(mac);
  }
  return store;
}

// Creating or repairing an entry changes what to_json returns, so a mere lookup here can make the
// store count as unsaved; read() avoids that.
Json& UnitStore::entry(std::string_view mac) {
  auto found = entries_.find(mac);
  if (found == entries_.end()) {
    found = entries_.emplace(std::string(mac), Json::object()).first;
    order_.emplace_back(mac);
  }
  repair(found->second);
  return found->second;
}

UnitEntry UnitStore::read(std::string_view mac) const {
  const Json* stored = find(mac);
  Json e = stored != nullptr ? *stored : Json::object();
  repair(e);
  return UnitEntry{.alias = e["alias"].get<std::string>(),
                   .use_as = e["use_as"].get<std::string>(),
                   .profile = e["profile"],
                   .tilt_ref = e["tilt_ref"]};
}

const Json* UnitStore::find(std::string_view mac) const {
  const auto found = entries_.find(mac);
  return found == entries_.end() ? nullptr : &found->second;
}

Json UnitStore::to_json() const {
  Json out = Json::object();
  // The lookup is dereferenced without an end check: every address in order_ has its entry, and
  // entries are not removed.
  for (const std::string& mac : order_) out[mac] = entries_.find(mac)->second;
  return out;
}

std::optional<OsError> UnitStore::save(double wall_seconds) { return file_.save(to_json(), wall_seconds); }

UnitStore load_unit_store(const fs::path& path) {
  const LoadedJson loaded = load_json_file(path);
  UnitStore store = UnitStore::from_file_value(loaded.value);
  // Binding comes after the values are in, since bind marks the store's contents at that moment as
  // matching the file.
  store.bind(UserFile(path, loaded.state, loaded.problem));
  return store;
}

}  // namespace pivotta

/*
 * Reads JSON without changing it: json_keys lists an object's member names, and members gives one
 * entry per list item, so its result matches the list index by index.
 */
#include "tests/support/app/json_keys.h"

namespace pivotta::testing {

std::vector<std::string> json_keys(const Json& record) {
  std::vector<std::string> out;
  if (!record.is_object()) return out;
  for (const auto& [key, value] : record.items()) out.push_back(key);
  return out;
}

Json members(const Json& list, const std::string& member) {
  Json out = Json::array();
  if (!list.is_array()) return out;
  for (const Json& record : list) out.push_back(record.is_object() ? record.value(member, Json()) : Json());
  return out;
}

}  // namespace pivotta::testing

#include "tests/support/app/json_keys.h"

namespace pivotta::testing {

std::vector<std::string> json_keys(const Json& record) {
  std::vector<std::string> out;
  if (!record.is_object()) return out;
  for (const auto& [key, value] : record.items()) out.push_back(key);
  return out;
}

}  // namespace pivotta::testing

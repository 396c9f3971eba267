#include "app/core/form_text.h"

namespace pivotta {

std::string trimmed(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string::npos) return {};
  const std::size_t b = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(a, b - a + 1);
}

Json add_resume_time(Json meta, const std::string& now) {
  if (!meta.is_object()) meta = Json::object();
  auto it = meta.find("resumed");
  if (it == meta.end() || !it->is_array()) {
    meta["resumed"] = Json::array();
    it = meta.find("resumed");
  }
  it->push_back(now);
  return meta;
}

}  // namespace pivotta

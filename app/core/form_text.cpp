/*
 * Trims typed text and stamps resume times into a session record, with trim_view doing the
 * scanning for both trimming functions.
 */
#include "app/core/form_text.h"

namespace pivotta {

std::string_view trim_view(std::string_view text) {
  constexpr std::string_view BLANKS = " \t\r\n\f\v";
  const std::size_t a = text.find_first_not_of(BLANKS);
  if (a == std::string_view::npos) return {};
  const std::size_t b = text.find_last_not_of(BLANKS);
  return text.substr(a, b - a + 1);
}

std::string trimmed(const std::string& text) { return std::string(trim_view(text)); }

Json add_resume_time(Json meta, const std::string& now) {
  if (!meta.is_object()) meta = Json::object();
  auto it = meta.find("resumed");
  if (it == meta.end() || !it->is_array()) {
    // The insertion leaves the old iterator unusable, so the new list is looked up again before
    // the push.
    meta["resumed"] = Json::array();
    it = meta.find("resumed");
  }
  it->push_back(now);
  return meta;
}

}  // namespace pivotta

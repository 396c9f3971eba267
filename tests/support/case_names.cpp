/*
 * Turns free text into test names holding only ASCII letters, digits and '_', and cuts texts to
 * their opening words.
 */
#include "tests/support/case_names.h"

namespace testsupport {

namespace {
bool nameable(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
}  // namespace

std::string case_name(std::string_view words) {
  std::string out;
  bool gap = false;
  const auto add = [&](std::string_view part) {
    // The '_' is written only when another part follows, so none leads or trails.
    if (gap && !out.empty()) out += '_';
    gap = false;
    out += part;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const char c = words[i];
    // A sign before a number is a word of its own: "-0.5" is "minus_0_5".
    const bool starts_word = i == 0 || !nameable(words[i - 1]);
    // In "3-5" the '-' follows a nameable character and is a mere gap, giving "3_5"; "a -5" gives
    // "a_minus_5".
    if (c == '-' && starts_word && i + 1 < words.size() && words[i + 1] >= '0' && words[i + 1] <= '9') {
      gap = true;
      add("minus");
      gap = true;
    } else if (!nameable(c)) {
      gap = true;
    } else {
      add(std::string_view(&c, 1));
    }
  }
  return out.empty() ? "row" : out;
}

std::string first_words(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t words = 0; end < text.size() && words < count; ++words) {
    while (end < text.size() && text[end] == ' ') ++end;
    while (end < text.size() && text[end] != ' ') ++end;
  }
  // Leading blanks stay in the result; a text with fewer words comes back whole.
  return std::string(text.substr(0, end));
}

}  // namespace testsupport

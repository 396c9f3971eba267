/*
 * Shifts only bytes inside the ASCII letter ranges, so a UTF-8 text keeps its length and its
 * accented letters.
 */
#include "app/core/text_case.h"

namespace pivotta {

std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace pivotta

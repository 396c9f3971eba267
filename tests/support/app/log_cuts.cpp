/*
 * Builds the damaged endings of one row by finding a field's bounds from its commas and keeping
 * prefixes of the row, two of them with the first bytes of a character added.
 */
#include "tests/support/app/log_cuts.h"

#include <stdexcept>

namespace pivotta::testing {

std::vector<LogCut> row_cuts(std::string_view row, std::size_t field) {
  if (!row.ends_with("\r\n")) throw std::invalid_argument("a whole row ends with CR LF");
  std::size_t begin = 0;
  for (std::size_t f = 0; f < field; ++f) {
    begin = row.find(',', begin);
    if (begin == std::string_view::npos) throw std::invalid_argument("the row has no such field");
    ++begin;
  }
  const std::size_t end = row.find(',', begin);
  if (end == std::string_view::npos || end - begin < 2) {
    throw std::invalid_argument("the field to cut must hold two characters and have one after it");
  }
  const std::string_view line = row.substr(0, row.size() - 2);
  // With "12.5,300,7\r\n" and field 1, begin is 5 and end is 8, so half keeps 5 + 3 / 2 = 6
  // characters, "12.5,3".
  const std::string half(row.substr(0, begin + (end - begin) / 2));
  return {{"inside a field", half},
          {"after a separator", std::string(row.substr(0, end + 1))},
          {"after the \\r", std::string(line) + "\r"},
          {"line end gone", std::string(line)},
          // the field held an "é" (C3 A9) or a "€" (E2 82 AC) there
          {"inside a two-byte character", half + "\xC3"},
          {"inside a three-byte character", half + "\xE2\x82"}};
}

}  // namespace pivotta::testing

#pragma once
// The ways a power cut or a failed write leaves the last row of a session log,
// for the tables that hand each reader such a log: the row cut inside a field
// (the first half of it kept, so a number in it may still parse), just after
// the separator that follows that field, after its "\r", whole but for its
// line end, and inside a two- and a three-byte UTF-8 character written in the
// middle of that field (the last line then ends in bytes that are no whole
// character). Pure text; no file is touched.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pivotta::testing {

struct LogCut {
  std::string name;  // "inside a field", "after a separator", ..., "inside a three-byte character"
  std::string text;  // the row as the cut leaves it
};

// The six cuts of `row` (one whole row with its CR LF), inside and just after
// its field `field` (from 0).
std::vector<LogCut> row_cuts(std::string_view row, std::size_t field);

}  // namespace pivotta::testing

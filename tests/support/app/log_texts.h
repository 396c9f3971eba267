#pragma once
// What a window's log says, read back from its lines ("[hh:mm:ss]  " and the
// text): the texts without their time stamps. No state; any thread.

#include <cstddef>
#include <string>
#include <vector>

namespace pivotta::testing {

// The text of one log line, its time stamp cut off (a line without one whole).
std::string log_text(const std::string& line);
// The texts of `lines` from index `from` on, their time stamps cut off.
std::vector<std::string> log_texts(const std::vector<std::string>& lines, std::size_t from = 0);

}  // namespace pivotta::testing

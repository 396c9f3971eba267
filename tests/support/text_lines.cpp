/*
 * Cuts text at newlines with std::getline; empty text gives no lines, and blank lines stay as
 * empty strings.
 */
#include "tests/support/text_lines.h"

#include <sstream>

namespace testsupport {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace testsupport

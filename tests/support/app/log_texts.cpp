/*
 * Strips time stamps by cutting each line after its first "]  "; a `from` at or past the end gives
 * an empty list.
 */
#include "tests/support/app/log_texts.h"

namespace pivotta::testing {

std::string log_text(const std::string& line) {
  const std::size_t at = line.find("]  ");
  return at == std::string::npos ? line : line.substr(at + 3);
}

std::vector<std::string> log_texts(const std::vector<std::string>& lines, std::size_t from) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < lines.size(); ++i) out.push_back(log_text(lines[i]));
  return out;
}

}  // namespace pivotta::testing

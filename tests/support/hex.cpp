/*
 * Converts between hex text and bytes for tests, throwing on malformed text. The cell forms go
 * through the byte forms, so both share one parser and one output format.
 */
#include "tests/support/hex.h"

#include <cctype>
#include <stdexcept>

#include <fmt/format.h>

namespace testsupport {
namespace {

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument(std::string("not a hex digit: ") + c);
}

}  // namespace

std::vector<std::uint8_t> hex_bytes(std::string_view text) {
  std::vector<std::uint8_t> out;
  // The first digit of an unfinished byte, or -1 between bytes. For "1F" it holds 1, then 1 * 16 +
  // 15 gives 31.
  int pending = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ':') {
      // A separator may not split a byte: "0 1" throws, while "0201" needs none.
      if (pending >= 0) throw std::invalid_argument("odd number of hex digits");
      continue;
    }
    int v = nibble(c);
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(pending * 16 + v));
      pending = -1;
    }
  }
  if (pending >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

std::vector<std::int64_t> hex_cells(std::string_view text) {
  auto bytes = hex_bytes(text);
  // Widened from unsigned bytes, so cells are 0 to 255, never negative.
  return {bytes.begin(), bytes.end()};
}

std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += fmt::format("{:02X}", bytes[i]);
  }
  return out;
}

std::string to_hex(const std::vector<std::int64_t>& cells) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(cells.size());
  // -1 prints as FF and 258 as 02.
  for (auto c : cells) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(c) & 0xFF));
  return to_hex(bytes);
}

}  // namespace testsupport

#include "daderuvid/devices/firmware_compat.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "daderuvid/devices/registry.h"

namespace daderuvid {

namespace {

// White space around a version part, as the version texts' own parser skips it
// (the ASCII separators 0x1C..0x1F included).
bool is_blank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}

// One version part as an integer: optional blanks, an optional sign, ASCII
// digits, optional blanks. Anything else, and a value outside the signed 64-bit
// range, counts as 0.
std::int64_t int_or_zero(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  if (begin == end) return 0;
  bool negative = false;
  if (text[begin] == '+' || text[begin] == '-') {
    negative = text[begin] == '-';
    ++begin;
  }
  if (begin == end) return 0;
  // The magnitude may reach 2^63 for a negative value; stop counting past that.
  constexpr std::uint64_t LIMIT = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  bool too_large = false;
  for (std::size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (LIMIT - digit) / 10) {
      too_large = true;  // keep checking that the rest is digits
    } else if (!too_large) {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (too_large) return 0;
  if (negative) return magnitude == LIMIT ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  if (magnitude == LIMIT) return 0;
  return static_cast<std::int64_t>(magnitude);
}

// Every piece between full stops, empty ones included.
std::vector<std::int64_t> parts_of(std::string_view version) {
  std::vector<std::int64_t> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = version.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(int_or_zero(version.substr(start)));
      return parts;
    }
    parts.push_back(int_or_zero(version.substr(start, dot - start)));
    start = dot + 1;
  }
}

}  // namespace

int compare_firmware_versions(std::string_view a, std::string_view b) {
  const std::vector<std::int64_t> pa = parts_of(a);
  const std::vector<std::int64_t> pb = parts_of(b);
  const std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t x = i < pa.size() ? pa[i] : 0;
    const std::int64_t y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool FirmwareCheck::is_below_minimum() const {
  return minimum.has_value() && compare_firmware_versions(current, *minimum) == -1;
}

std::string FirmwareCheck::text() const {
  std::string out = label + " " + current;
  if (minimum) out += " (at least " + *minimum + ")";
  if (is_below_minimum()) out += " \u2014 OLD";
  return out;
}

FirmwareCompatibility FirmwareCompatibility::of(const DaderuvidDevice& device) {
  return FirmwareCompatibility{
      .main = {.label = "main", .current = device.firmware_version(), .minimum = device.model().minimum_main_version()},
      .radio = {.label = "radio", .current = device.esp32_version(), .minimum = device.model().minimum_radio_version()},
  };
}

bool FirmwareCompatibility::is_supported() const { return !main.is_below_minimum() && !radio.is_below_minimum(); }

std::vector<FirmwareCheck> FirmwareCompatibility::outdated() const {
  std::vector<FirmwareCheck> out;
  if (main.is_below_minimum()) out.push_back(main);
  if (radio.is_below_minimum()) out.push_back(radio);
  return out;
}

std::string FirmwareCompatibility::text() const {
  if (is_supported()) return "compatible (" + main.text() + ", " + radio.text() + ")";
  std::string out = "update required: ";
  bool first = true;
  for (const FirmwareCheck& check : outdated()) {
    if (!first) out += ", ";
    out += check.text();
    first = false;
  }
  return out;
}

}  // namespace daderuvid

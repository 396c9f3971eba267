/*
 * Turns an instant into text in two steps: local_fields makes calendar fields from a Unix time,
 * and format_time walks a pattern once, replacing each directive it knows. local_time_text chains
 * the two. The names come from the fixed tables here and not from the process locale, so the same
 * fields and pattern give the same text on every computer.
 */
#include "app/core/time_text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include <fmt/format.h>

#include "platform/local_time.h"

namespace pivotta {

namespace {

constexpr std::array<std::string_view, 12> MONTHS = {"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> DAYS = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// Out-of-range fields (a hand-made record) print as "?" rather than reading past a table.
std::string_view name_of(std::span<const std::string_view> table, int index, bool short_form) {
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return "?";
  const std::string_view name = table[static_cast<std::size_t>(index)];
  return short_form ? name.substr(0, 3) : name;
}

}  // namespace

std::string format_time(const std::tm& t, std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A lone "%" at the end of the pattern has no directive after it and is copied as it stands.
    if (c != '%' || i + 1 >= pattern.size()) {
      out += c;
      continue;
    }
    const char d = pattern[++i];
    switch (d) {
      case 'Y': out += fmt::format("{}", 1900LL + t.tm_year); break;
      // The remainder of a negative year is negative, so 100 is added and the remainder taken
      // again: year -5 gives -5, then 95, and 2024 gives 24, then 124, then 24. The long long sum
      // cannot overflow for a tm_year near the int limit.
      case 'y': out += fmt::format("{:02}", ((1900LL + t.tm_year) % 100 + 100) % 100); break;
      case 'm': out += fmt::format("{:02}", t.tm_mon + 1); break;
      case 'd': out += fmt::format("{:02}", t.tm_mday); break;
      case 'e': out += fmt::format("{:>2}", t.tm_mday); break;
      case 'H': out += fmt::format("{:02}", t.tm_hour); break;
      // Hours 0 and 12 both print as 12, and 15 prints as 03.
      case 'I': out += fmt::format("{:02}", t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12); break;
      case 'M': out += fmt::format("{:02}", t.tm_min); break;
      case 'S': out += fmt::format("{:02}", t.tm_sec); break;
      case 'p': out += t.tm_hour < 12 ? "AM" : "PM"; break;
      case 'b': out += name_of(MONTHS, t.tm_mon, true); break;
      case 'B': out += name_of(MONTHS, t.tm_mon, false); break;
      case 'a': out += name_of(DAYS, t.tm_wday, true); break;
      case 'A': out += name_of(DAYS, t.tm_wday, false); break;
      case 'j': out += fmt::format("{:03}", t.tm_yday + 1); break;
      case '%': out += '%'; break;
      default:
        out += '%';
        out += d;
    }
  }
  return out;
}

std::tm local_fields(double unix_seconds) {
  std::int64_t whole = 0;
  // Converting a NaN, an infinity or a double too large for int64 is undefined behaviour, so such
  // values keep whole at 0. floor, unlike a bare cast, takes -0.5 to -1.
  if (std::isfinite(unix_seconds) && std::fabs(unix_seconds) < 1e15) {
    whole = static_cast<std::int64_t>(std::floor(unix_seconds));
  }
  if (auto fields = platform::local_tm(whole)) return *fields;
  if (auto epoch = platform::local_tm(0)) return *epoch;
  // All-zero fields still format: ISO_FORMAT gives 1900-01-00T00:00:00.
  return std::tm{};
}

std::string local_time_text(double unix_seconds, std::string_view pattern) {
  return format_time(local_fields(unix_seconds), pattern);
}

}  // namespace pivotta

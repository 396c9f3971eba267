#include "app/keyframes/clock_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "daderuvid/protocol/dartint.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {
namespace {

namespace pyfmt = daderuvid::pyfmt;

// Negative, not-a-number and infinite times count as 0.
double clamp_time(double sec) {
  return std::isfinite(sec) && sec > 0.0 ? sec : 0.0;
}

// A time of 0 or more rounded to a whole number, halves to even, saturating at
// the 64-bit bound (a product that overflowed to infinity included).
std::int64_t whole(double x) {
  const double r = pyfmt::round(x, 0);
  return std::isfinite(r) ? daderuvid::to_int(r) : daderuvid::I64_MAX;
}

// White space as a typed text may hold it at either end or between a number and
// its unit (the ASCII blanks and control separators).
bool is_space(char c) {
  constexpr std::string_view SPACES = " \t\n\v\f\r\x1c\x1d\x1e\x1f";
  return SPACES.find(c) != std::string_view::npos;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Digits from `s` without a sign, exactly as they stand, through from_chars
// (never the C locale); none when the whole text is not read or the number lies
// beyond a double's range.
std::optional<double> decimal(std::string_view s) {
  double value = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// One number of a clock piece or of the plain form: blanks, an optional sign,
// digits with an optional point and fraction (not a point alone), an optional
// exponent, blanks.
std::optional<double> number(std::string_view text) {
  std::string_view s = trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t first = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == first) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars takes neither a leading "+" nor a point without digits before
  // it the same way on every library, so the sign is applied here.
  const auto value = decimal(s);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

std::optional<double> clock_form(std::string_view s) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = s.find(':', start);
    pieces.push_back(
        s.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (pieces.size() > 3) return std::nullopt;
  std::array<double, 3> hms{0.0, 0.0, 0.0};
  const std::size_t offset = 3 - pieces.size();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    const auto value = number(pieces[i]);
    if (!value || *value < 0.0) return std::nullopt;
    hms[offset + i] = *value;
  }
  return hms[0] * 3600.0 + hms[1] * 60.0 + hms[2];
}

// The unit words in the order they are tried, each with its factor: the first
// word present after a number wins, so the longest listed form is taken.
struct UnitWord {
  std::string_view word;
  double factor;
};
constexpr std::array<UnitWord, 15> UNIT_WORDS{{
    {"hours", 3600.0},
    {"hour", 3600.0},
    {"hrs", 3600.0},
    {"hr", 3600.0},
    {"h", 3600.0},
    {"minutes", 60.0},
    {"minute", 60.0},
    {"mins", 60.0},
    {"min", 60.0},
    {"m", 60.0},
    {"seconds", 1.0},
    {"second", 1.0},
    {"secs", 1.0},
    {"sec", 1.0},
    {"s", 1.0},
}};

// Tokens of digits (with an optional point and digits after it), blanks, an
// optional unit word and blanks, one after the other from the start to the very
// end; a number without a unit counts seconds.
std::optional<double> unit_form(std::string_view s) {
  double total = 0.0;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t first = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == first) return std::nullopt;
    if (i + 1 < s.size() && s[i] == '.' && is_digit(s[i + 1])) {
      ++i;
      while (i < s.size() && is_digit(s[i])) ++i;
    }
    const auto value = decimal(s.substr(first, i - first));
    if (!value) return std::nullopt;
    while (i < s.size() && is_space(s[i])) ++i;
    double factor = 1.0;
    for (const UnitWord& unit : UNIT_WORDS) {
      if (s.substr(i, unit.word.size()) == unit.word) {
        factor = unit.factor;
        i += unit.word.size();
        break;
      }
    }
    while (i < s.size() && is_space(s[i])) ++i;
    total += *value * factor;
  }
  return total;
}

}  // namespace

std::string fmt_clock(double sec) {
  const std::int64_t tenths = whole(clamp_time(sec) * 10.0);
  const std::int64_t h = tenths / 36000;
  const std::int64_t rem = tenths % 36000;
  const std::int64_t m = rem / 600;
  const std::int64_t s10 = rem % 600;
  std::string text = fmt::format("{}:{:02}:{:02}", h, m, s10 / 10);
  if (s10 % 10 != 0) text += fmt::format(".{}", s10 % 10);
  return text;
}

std::string fmt_span(double sec) {
  const double s = clamp_time(sec);
  if (s < 60.0) {
    std::string text = pyfmt::fixed(s, 1);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text + " s";
  }
  const std::int64_t tot = whole(s);
  const std::int64_t h = tot / 3600;
  const std::int64_t rem = tot % 3600;
  const std::int64_t m = rem / 60;
  const std::int64_t secs = rem % 60;
  if (h > 0) return fmt::format("{} h {:02} min", h, m);
  if (secs > 0) return fmt::format("{} min {:02} s", m, secs);
  return fmt::format("{} min", m);
}

std::optional<double> parse_clock(std::string_view text) {
  std::string s(trim(text));
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == ',') c = '.';
  }
  if (s.empty()) return std::nullopt;
  std::optional<double> seconds;
  if (s.find(':') != std::string::npos) {
    seconds = clock_form(s);
  } else if (std::any_of(s.begin(), s.end(), is_letter)) {
    seconds = unit_form(s);
  } else {
    seconds = number(s);
  }
  // Pieces within range can still multiply past it (1e308 hours).
  if (seconds && !std::isfinite(*seconds)) return std::nullopt;
  return seconds;
}

}  // namespace pivotta

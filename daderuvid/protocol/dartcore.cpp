#include "daderuvid/protocol/dartcore.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace daderuvid {
namespace detail {

void throw_negative_index(std::int64_t value) { throw RangeError(fmt::format("negative index: {}", value)); }

void throw_index_out_of_range(std::int64_t position, std::size_t length) {
  throw RangeError(fmt::format("index {} out of range for length {}", position, length));
}

void throw_no_match() { throw StateError("firstWhere: no matching element and no orElse given"); }

void throw_sublist_start(std::int64_t start, std::size_t length) {
  throw RangeError(fmt::format("sublist start out of range: {} (length {})", start, length));
}

void throw_sublist_end(std::int64_t stop, std::int64_t start, std::size_t length) {
  throw RangeError(fmt::format("sublist end out of range: {} (start {}, length {})", stop, start, length));
}

}  // namespace detail

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length in bytes of the well-formed UTF-8 sequence starting at text[i], or 0.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  if (second < lo || second > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (!is_continuation(static_cast<unsigned char>(text[i + k]))) return 0;
  }
  return n;
}

void check_digits(std::int64_t digits) {
  if (digits < 0 || digits > 6) throw ArgumentError(fmt::format("toFixed digits must be 0..6: {}", digits));
}

// Rounds the plain decimal text "III.FFFF..." (at least digits + 1 decimals, no
// sign) to `digits` decimals, a remainder of one half or more rounding up.
std::string round_decimal_text(std::string_view text, std::size_t digits) {
  const std::size_t point = text.find('.');
  std::string whole(text.substr(0, point));
  std::string frac(text.substr(point + 1));
  const bool up = frac[digits] >= '5';
  std::string kept = whole + frac.substr(0, digits);
  if (up) {
    std::size_t k = kept.size();
    while (k > 0) {
      --k;
      if (kept[k] == '9') {
        kept[k] = '0';
      } else {
        ++kept[k];
        break;
      }
      if (k == 0) kept.insert(kept.begin(), '1');
    }
  }
  const std::size_t int_len = kept.size() - digits;
  std::string out = kept.substr(0, int_len);
  if (digits > 0) {
    out += '.';
    out += kept.substr(int_len);
  }
  return out;
}

}  // namespace

std::int64_t length(std::string_view utf8) {
  std::int64_t units = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t n = sequence_length(utf8, i);
    if (n == 0) {
      units += 1;
      i += 1;
    } else {
      units += n == 4 ? 2 : 1;
      i += n;
    }
  }
  return units;
}

std::string to_fixed(double value, std::int64_t digits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[1200];
  if (std::fabs(value) >= 1e21) {
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return std::string(buf, res.ptr);
  }
  check_digits(digits);
  // Every double below 1e21 has an exact decimal expansion of at most 1074
  // decimals, so this text is the exact value, not a rounded one.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 1074);
  std::string out = std::signbit(value) ? "-" : "";
  out += round_decimal_text(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)),
                            static_cast<std::size_t>(digits));
  return out;
}

std::string to_fixed(std::int64_t value, std::int64_t digits) {
  check_digits(digits);
  std::string out = fmt::format("{}", value);
  if (digits > 0) out += "." + std::string(static_cast<std::size_t>(digits), '0');
  return out;
}

}  // namespace daderuvid

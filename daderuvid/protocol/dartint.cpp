#include "daderuvid/protocol/dartint.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "daderuvid/failures.h"

namespace daderuvid {

namespace detail {

void negative_shift(std::int64_t shift) { throw ArgumentError(fmt::format("negative shift: {}", shift)); }

void bad_signed_width(std::int64_t width) {
  throw ArgumentError(fmt::format("toSigned width must be 1..64: {}", width));
}

void not_finite(double value, const char* name) {
  const char* text = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  throw ArgumentError(fmt::format("{}() called on a non-finite number: {}", name, text));
}

double zero_divisor(double a, double b) noexcept {
  if (a == 0.0 || std::isnan(a)) return std::nan("");
  const bool negative = (a < 0) != std::signbit(b);
  return negative ? -HUGE_VAL : HUGE_VAL;
}

}  // namespace detail

namespace {

// Clamps an integral double to the 64-bit range, comparing before converting so
// the conversion is always in range.
std::int64_t saturate(double whole) {
  if (whole >= detail::TWO_POW_63) return I64_MAX;
  if (whole <= -detail::TWO_POW_63) return I64_MIN;
  return static_cast<std::int64_t>(whole);
}

}  // namespace

std::int64_t dart_round(double value) {
  if (!std::isfinite(value)) detail::not_finite(value, "round");
  const double whole = std::trunc(value);
  const double frac = value - whole;  // exact for every double
  if (whole >= detail::TWO_POW_63 || whole <= -detail::TWO_POW_63) return saturate(whole);
  // Here |whole| < 2^63; a non-zero fraction even means |whole| < 2^52, so the
  // step below cannot overflow.
  const std::int64_t w = static_cast<std::int64_t>(whole);
  if (frac >= 0.5) return w + 1;
  if (frac <= -0.5) return w - 1;
  return w;
}

}  // namespace daderuvid

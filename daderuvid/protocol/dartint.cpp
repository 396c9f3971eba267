#include "daderuvid/protocol/dartint.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "daderuvid/failures.h"

namespace daderuvid {
namespace {

// 2^63 as a double: the first magnitude that no longer fits (I64_MIN itself does).
constexpr double TWO_POW_63 = 9223372036854775808.0;

[[noreturn]] void negative_shift(std::int64_t shift) {
  throw ArgumentError(fmt::format("negative shift: {}", shift));
}

const char* non_finite_text(double value) {
  if (std::isnan(value)) return "nan";
  return value > 0 ? "inf" : "-inf";
}

void finite(double value, const char* name) {
  if (!std::isfinite(value)) {
    throw ArgumentError(fmt::format("{}() called on a non-finite number: {}", name, non_finite_text(value)));
  }
}

// Clamps an integral double to the 64-bit range, comparing before converting so
// the conversion is always in range.
std::int64_t saturate(double whole) {
  if (whole >= TWO_POW_63) return I64_MAX;
  if (whole <= -TWO_POW_63) return I64_MIN;
  return static_cast<std::int64_t>(whole);
}

}  // namespace

std::int64_t shl(std::int64_t value, std::int64_t shift) {
  if (shift < 0) negative_shift(shift);
  if (shift >= 64) return 0;
  return i64_bits(static_cast<std::uint64_t>(value) << shift);
}

std::int64_t ushr(std::int64_t value, std::int64_t shift) {
  if (shift < 0) negative_shift(shift);
  if (shift >= 64) return 0;
  return i64_bits(static_cast<std::uint64_t>(value) >> shift);
}

double dart_div(double a, double b) noexcept {
  if (b == 0.0) {
    if (a == 0.0 || std::isnan(a)) return std::nan("");
    const bool negative = (a < 0) != std::signbit(b);
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  return a / b;
}

double dart_div(std::int64_t a, std::int64_t b) noexcept {
  return dart_div(static_cast<double>(a), static_cast<double>(b));
}
double dart_div(std::int64_t a, double b) noexcept { return dart_div(static_cast<double>(a), b); }
double dart_div(double a, std::int64_t b) noexcept { return dart_div(a, static_cast<double>(b)); }

std::int64_t to_signed(std::int64_t value, std::int64_t width) {
  if (width < 1 || width > 64) throw ArgumentError(fmt::format("toSigned width must be 1..64: {}", width));
  if (width == 64) return value;
  const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
  const std::uint64_t sign = std::uint64_t{1} << (width - 1);
  if (bits & sign) bits |= ~mask;  // subtract 2^width, in two's complement
  return i64_bits(bits);
}

std::int64_t to_int(double value) {
  finite(value, "toInt");
  return saturate(std::trunc(value));
}

std::int64_t dart_round(double value) {
  finite(value, "round");
  const double whole = std::trunc(value);
  const double frac = value - whole;  // exact for every double
  if (whole >= TWO_POW_63 || whole <= -TWO_POW_63) return saturate(whole);
  // Here |whole| < 2^63; a non-zero fraction even means |whole| < 2^52, so the
  // step below cannot overflow.
  const std::int64_t w = static_cast<std::int64_t>(whole);
  if (frac >= 0.5) return w + 1;
  if (frac <= -0.5) return w - 1;
  return w;
}

double dart_abs(double value) noexcept { return std::fabs(value); }

}  // namespace daderuvid

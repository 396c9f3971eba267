#pragma once
// The integer and rounding rules every protocol codec computes with, so that each
// byte written and each field read is the same bit pattern on every platform:
//   - integers are signed 64-bit two's complement and wrap around; the wrapping
//     arithmetic is done in uint64_t, never by signed overflow;
//   - a shift by 64 or more bits gives 0, a negative shift is refused;
//   - a division never fails on a zero divisor: it gives an infinity or NaN;
//   - a double becomes an integer by truncation (to_int) or by rounding half away
//     from zero (dart_round), saturating at the 64-bit bounds and refusing NaN and
//     the infinities.
// Where a rule takes "a double or an integer" there is one overload per kind.

#include <cmath>
#include <cstdint>

namespace daderuvid {

// The 64-bit bounds. (INT64_MIN / INT64_MAX are macros of <cstdint>, hence I64_.)
inline constexpr std::int64_t I64_MIN = static_cast<std::int64_t>(0x8000000000000000ULL);
inline constexpr std::int64_t I64_MAX = 0x7FFFFFFFFFFFFFFFLL;
inline constexpr std::uint64_t UINT64_MASK = 0xFFFFFFFFFFFFFFFFULL;

// A value already held in 64 bits is its own wrapped form.
constexpr std::int64_t i64(std::int64_t value) noexcept { return value; }
// The low 64 bits of an exact result, read as two's complement.
constexpr std::int64_t i64_bits(std::uint64_t bits) noexcept {
  // Well defined since C++20: conversion to a signed type is modulo 2^64.
  return static_cast<std::int64_t>(bits);
}
// i64(a + b), i64(a - b), i64(a * b), i64(-a): the exact result wrapped to 64 bits.
constexpr std::int64_t i64_add(std::int64_t a, std::int64_t b) noexcept {
  return i64_bits(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
constexpr std::int64_t i64_sub(std::int64_t a, std::int64_t b) noexcept {
  return i64_bits(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
constexpr std::int64_t i64_mul(std::int64_t a, std::int64_t b) noexcept {
  return i64_bits(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
constexpr std::int64_t i64_neg(std::int64_t a) noexcept { return i64_bits(0 - static_cast<std::uint64_t>(a)); }

namespace detail {
// The refusals, out of line so that the rules below stay small enough to inline
// (a reply decode calls them a few hundred times).
[[noreturn]] void negative_shift(std::int64_t shift);
[[noreturn]] void bad_signed_width(std::int64_t width);
[[noreturn]] void not_finite(double value, const char* name);
double zero_divisor(double a, double b) noexcept;
// 2^63 as a double: the first magnitude that no longer fits (I64_MIN itself does).
inline constexpr double TWO_POW_63 = 9223372036854775808.0;
}  // namespace detail

// value << shift, wrapped; 0 for shift >= 64. ArgumentError "negative shift: <shift>".
inline std::int64_t shl(std::int64_t value, std::int64_t shift) {
  if (shift < 0) detail::negative_shift(shift);
  if (shift >= 64) return 0;
  return i64_bits(static_cast<std::uint64_t>(value) << shift);
}
// The 64-bit pattern of value shifted right, filling with zeros; 0 for shift >= 64;
// shift 0 returns value unchanged. ArgumentError "negative shift: <shift>".
inline std::int64_t ushr(std::int64_t value, std::int64_t shift) {
  if (shift < 0) detail::negative_shift(shift);
  if (shift >= 64) return 0;
  return i64_bits(static_cast<std::uint64_t>(value) >> shift);
}

// IEEE 754 quotient; an integer operand is converted to the nearest double first.
// A zero divisor gives NaN for 0 / 0 and NaN / 0, else an infinity whose sign
// combines the dividend's with the divisor's (-0.0 counts as negative).
inline double dart_div(double a, double b) noexcept { return b == 0.0 ? detail::zero_divisor(a, b) : a / b; }
inline double dart_div(std::int64_t a, std::int64_t b) noexcept {
  return dart_div(static_cast<double>(a), static_cast<double>(b));
}
inline double dart_div(std::int64_t a, double b) noexcept { return dart_div(static_cast<double>(a), b); }
inline double dart_div(double a, std::int64_t b) noexcept { return dart_div(a, static_cast<double>(b)); }

// The low `width` bits of value read as a signed number.
// ArgumentError "toSigned width must be 1..64: <width>".
inline std::int64_t to_signed(std::int64_t value, std::int64_t width) {
  if (width < 1 || width > 64) detail::bad_signed_width(width);
  if (width == 64) return value;
  const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
  const std::uint64_t sign = std::uint64_t{1} << (width - 1);
  if (bits & sign) bits |= ~mask;  // subtract 2^width, in two's complement
  return i64_bits(bits);
}

// Truncation toward zero, clamped to I64_MIN..I64_MAX.
// ArgumentError "toInt() called on a non-finite number: nan|inf|-inf".
inline std::int64_t to_int(double value) {
  if (!std::isfinite(value)) detail::not_finite(value, "toInt");
  if (value >= detail::TWO_POW_63) return I64_MAX;
  if (value <= -detail::TWO_POW_63) return I64_MIN;
  return static_cast<std::int64_t>(value);  // the conversion truncates toward zero
}
constexpr std::int64_t to_int(std::int64_t value) noexcept { return value; }

// Rounding half away from zero on the exact fraction, clamped.
// ArgumentError "round() called on a non-finite number: nan|inf|-inf".
std::int64_t dart_round(double value);
constexpr std::int64_t dart_round(std::int64_t value) noexcept { return value; }

// Magnitude of the same kind: I64_MIN stays I64_MIN; -0.0 gives 0.0; NaN stays NaN.
constexpr std::int64_t dart_abs(std::int64_t value) noexcept { return value < 0 ? i64_neg(value) : value; }
inline double dart_abs(double value) noexcept { return std::fabs(value); }

}  // namespace daderuvid

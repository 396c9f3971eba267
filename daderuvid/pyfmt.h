#pragma once
// Number and text formatting with the exact results the product's texts and
// files were defined with: shortest round-trip doubles, quoted text literals,
// %g, fixed decimals on the exact binary value, half-to-even rounding.
// Locale-independent throughout.

#include <cstdint>
#include <string>
#include <string_view>

namespace daderuvid::pyfmt {

// Shortest text that reads back as the same double: fixed notation for decimal
// exponents -4..15 with ".0" on whole numbers, else 1e-05 / 1e+16; nan, inf, -inf.
std::string repr(double value);
// Quoted text literal: single quotes unless the text holds a ' and no ", escapes
// for \\, the quote, \n \r \t and other control characters (\xNN, \uNNNN).
// The text is UTF-8; invalid bytes are escaped as \xNN of the byte.
std::string repr(std::string_view text);
inline std::string repr(const char* text) { return repr(std::string_view(text)); }
std::string repr(std::int64_t value);
inline std::string repr(int value) { return repr(static_cast<std::int64_t>(value)); }
std::string repr(bool value);

// printf's %g with the given precision (6 by default).
std::string g(double value, int precision = 6);
// Fixed notation with exactly `digits` decimals, rounding the exact binary value
// with ties to even ("%.2f" of 2.675 is 2.67, of 0.125 is 0.12).
std::string fixed(double value, int digits);
// Rounds to `digits` decimals, half-to-even on the exact binary value.
double round(double value, int digits);
// Rounds to a whole number, half-to-even; refuses non-finite values.
std::int64_t round_int(double value);

// Floored modulo and division: the result of mod takes the sign of the divisor.
double mod(double a, double b);
std::int64_t mod(std::int64_t a, std::int64_t b);
double floordiv(double a, double b);
std::int64_t floordiv(std::int64_t a, std::int64_t b);

inline const char* boolean(bool value) { return value ? "True" : "False"; }
inline constexpr const char* NONE = "None";

}  // namespace daderuvid::pyfmt

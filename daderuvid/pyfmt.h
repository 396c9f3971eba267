#pragma once
// Number and text formatting with the exact results the product's texts and
// files were defined with: shortest round-trip doubles, quoted text literals,
// %g, fixed decimals on the exact binary value, half-to-even rounding.
// Locale-independent throughout.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace daderuvid::pyfmt {

// Shortest text that reads back as the same double: fixed notation for decimal
// exponents -4..15 with ".0" on whole numbers, else 1e-05 / 1e+16; nan (of
// either sign), inf, -inf; -0.0 keeps its sign.
std::string repr(double value);
// Quoted text literal: single quotes unless the text holds a ' and no ", escapes
// for \\, the quote, \n \r \t; other non-printable characters as \xNN, \uNNNN
// or \UNNNNNNNN; printable non-ASCII characters stay as they are.
// The text is UTF-8; invalid bytes are escaped as \xNN of the byte.
std::string repr(std::string_view text);
inline std::string repr(const char* text) {
  return repr(std::string_view(text));
}
std::string repr(std::int64_t value);
inline std::string repr(int value) {
  return repr(static_cast<std::int64_t>(value));
}
std::string repr(bool value);

// printf's %g with the given precision (6 by default; 0 counts as 1); nan, inf,
// -inf. A negative precision is an ArgumentError.
std::string g(double value, int precision = 6);
// Fixed notation with exactly `digits` decimals, rounding the exact binary value
// with ties to even ("%.2f" of 2.675 is 2.67, of 0.125 is 0.12); nan, inf, -inf.
// Negative `digits` are an ArgumentError.
std::string fixed(double value, int digits);
// fixed() with the sign always shown, as printf's "%+.3f": "+1.500", "-0.250";
// 0.0 gives "+0.000" and -0.0 (or a negative value that rounds to zero)
// "-0.000"; nan of either sign "+nan", infinities "+inf" and "-inf".
std::string fixed_signed(double value, int digits);
// Rounds to `digits` decimals (negative: to tens, hundreds ...), half-to-even on
// the exact binary value. Non-finite values come back unchanged; a result too
// large for a double is an ArgumentError.
double round(double value, int digits);
// Rounds to a whole number, half-to-even; refuses non-finite values and results
// outside int64 with an ArgumentError.
std::int64_t round_int(double value);

// Floored modulo and division: the result of mod takes the sign of the divisor.
// A zero divisor is an ArgumentError, and so is a quotient that does not fit int64.
double mod(double a, double b);
std::int64_t mod(std::int64_t a, std::int64_t b);
double floordiv(double a, double b);
std::int64_t floordiv(std::int64_t a, std::int64_t b);

inline const char* boolean(bool value) {
  return value ? "True" : "False";
}
inline constexpr const char* NONE = "None";

namespace detail {

// One step of strict UTF-8 decoding. A valid sequence gives its code point; an
// invalid one gives the length of its maximal ill-formed part (at least one
// byte), so that callers escape or replace it and carry on.
struct Utf8Step {
  char32_t code = 0;
  std::size_t length = 1;
  bool valid = false;
};
// `pos` must be below text.size().
Utf8Step decode_utf8(std::string_view text, std::size_t pos);

// Whether a code point is printable in the sense of text literals: every
// character except the Unicode categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs
// (the ASCII space is printable).
bool is_printable(char32_t code);

}  // namespace detail

}  // namespace daderuvid::pyfmt

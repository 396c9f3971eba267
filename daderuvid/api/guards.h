#pragma once
// Argument checks of the public operations, run before anything is sent. Each
// returns the accepted value or throws a SessionError INVALID_ARGUMENT whose
// message names the argument and shows the refused value in its debug form, and
// whose command is the public operation's name; the operation's surfaced()
// frame turns it into CommandError bad_argument with " (<command>)" appended.
//
// The typed overloads are what the library's own signatures use: a double, a
// whole number of any integral type, and no truth values (those do not
// compile). ArgValue carries a value whose type is only known at run time (from
// a settings file or a script): it gets the same checks and messages for truth
// values, texts, None and fractional slot numbers.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "daderuvid/session/errors.h"

namespace daderuvid {

// None, a truth value, a whole number, a real number or a text.
using ArgValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// The form a developer would type: None, True/False, 12, -3, 0.0, 2.5, 1e+100,
// nan, inf, -inf, 'text'.
std::string debug_form(const ArgValue& value);

namespace guards {

// A new SessionError INVALID_ARGUMENT with the message and the command name;
// returned, not thrown.
SessionError refuse(std::string_view command, std::string message);

// Any finite number. "<name> must be a number, got <value>" for a truth value or
// a non-number; "<name> must be a finite number, got <value>. A non-finite value
// would drive the axis at full speed" for nan and the infinities.
double finite(std::string_view command, std::string_view name, double value);
template <std::integral T>
  requires(!std::same_as<T, bool>)
T finite(std::string_view, std::string_view, T value) {
  return value;  // a whole number is always finite, and stays whole
}
void finite(std::string_view, std::string_view, bool) = delete;
ArgValue finite(std::string_view command, std::string_view name, const ArgValue& value);

struct FractionBounds {
  bool allow_zero;  // 0 accepted ("from 0 to 1") or not ("above 0 and at most 1")
};

// A number from 0 (or above 0) to 1, 1 included; finite()'s refusals first,
// then "<name> must be from 0 to 1, got <value>" or
// "<name> must be above 0 and at most 1, got <value>".
double fraction(std::string_view command, std::string_view name, double value, FractionBounds bounds);
ArgValue fraction(std::string_view command, std::string_view name, const ArgValue& value, FractionBounds bounds);
template <std::integral T>
  requires(!std::same_as<T, bool>)
T fraction(std::string_view command, std::string_view name, T value, FractionBounds bounds) {
  fraction(command, name, ArgValue(static_cast<std::int64_t>(value)), bounds);
  return value;
}
void fraction(std::string_view, std::string_view, bool, FractionBounds) = delete;

namespace detail {
std::string slot_range_message(std::string_view name, std::int64_t count, const std::string& shown);
}  // namespace detail

struct SlotOptions {
  std::string_view name = "slot";  // the argument's name in the messages
};

// A pose slot of a unit with `count` slots, in this order of checks:
// "<name> must be a whole number, got <value>" (truth values and fractional
// values such as 3.0 too); SessionError UNSUPPORTED "this unit has no pose
// slots" when count <= 0; "<name> must be from 0 to <count - 1>, got <value>".
std::int64_t slot(std::string_view command, std::int64_t value, std::int64_t count, SlotOptions options = {});
std::int64_t slot(std::string_view command, const ArgValue& value, std::int64_t count, SlotOptions options = {});
template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t>)
std::int64_t slot(std::string_view command, T value, std::int64_t count, SlotOptions options = {}) {
  if constexpr (std::unsigned_integral<T> && sizeof(T) >= sizeof(std::int64_t)) {
    // Larger than any slot count: refused with its own digits.
    if (value > static_cast<T>(INT64_MAX)) {
      if (count <= 0) return slot(command, std::int64_t{0}, count, options);
      throw refuse(command, detail::slot_range_message(options.name, count, std::to_string(value)));
    }
  }
  return slot(command, static_cast<std::int64_t>(value), count, options);
}
void slot(std::string_view, bool, std::int64_t, SlotOptions = {}) = delete;
void slot(std::string_view, double, std::int64_t, SlotOptions = {}) = delete;

}  // namespace guards

}  // namespace daderuvid

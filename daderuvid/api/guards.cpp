#include "daderuvid/api/guards.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace {

struct DebugForm {
  std::string operator()(std::monostate) const { return pyfmt::NONE; }
  std::string operator()(bool value) const { return pyfmt::boolean(value); }
  std::string operator()(std::int64_t value) const { return pyfmt::repr(value); }
  std::string operator()(double value) const { return pyfmt::repr(value); }
  std::string operator()(const std::string& value) const { return pyfmt::repr(value); }
};

[[noreturn]] void refuse_not_a_number(std::string_view command, std::string_view name, const ArgValue& value) {
  throw guards::refuse(command, fmt::format("{} must be a number, got {}", name, debug_form(value)));
}

[[noreturn]] void refuse_not_finite(std::string_view command, std::string_view name, double value) {
  throw guards::refuse(command, fmt::format("{} must be a finite number, got {}. A non-finite value would drive "
                                            "the axis at full speed",
                                            name, pyfmt::repr(value)));
}

// The value as a double, for a whole or real number; none for anything else.
std::optional<double> as_number(const ArgValue& value) {
  if (const auto* whole = std::get_if<std::int64_t>(&value)) return static_cast<double>(*whole);
  if (const auto* real = std::get_if<double>(&value)) return *real;
  return std::nullopt;
}

bool in_fraction_range(double value, guards::FractionBounds bounds) {
  const bool lower = bounds.allow_zero ? value >= 0.0 : value > 0.0;
  return lower && value <= 1.0;
}

[[noreturn]] void refuse_fraction(std::string_view command, std::string_view name, const std::string& shown,
                                  guards::FractionBounds bounds) {
  throw guards::refuse(command, fmt::format("{} must be {}, got {}", name,
                                            bounds.allow_zero ? "from 0 to 1" : "above 0 and at most 1", shown));
}

}  // namespace

std::string debug_form(const ArgValue& value) { return std::visit(DebugForm{}, value); }

namespace guards {

namespace detail {
std::string slot_range_message(std::string_view name, std::int64_t count, const std::string& shown) {
  return fmt::format("{} must be from 0 to {}, got {}", name, count - 1, shown);
}
}  // namespace detail

SessionError refuse(std::string_view command, std::string message) {
  return SessionError(SessionFailure::INVALID_ARGUMENT, std::move(message), std::string(command));
}

double finite(std::string_view command, std::string_view name, double value) {
  if (!std::isfinite(value)) refuse_not_finite(command, name, value);
  return value;
}

ArgValue finite(std::string_view command, std::string_view name, const ArgValue& value) {
  if (const auto* real = std::get_if<double>(&value)) {
    finite(command, name, *real);
    return value;
  }
  if (std::holds_alternative<std::int64_t>(value)) return value;
  refuse_not_a_number(command, name, value);
}

double fraction(std::string_view command, std::string_view name, double value, FractionBounds bounds) {
  finite(command, name, value);
  if (!in_fraction_range(value, bounds)) refuse_fraction(command, name, pyfmt::repr(value), bounds);
  return value;
}

ArgValue fraction(std::string_view command, std::string_view name, const ArgValue& value, FractionBounds bounds) {
  finite(command, name, value);
  const std::optional<double> number = as_number(value);  // present: finite() let it through
  if (!in_fraction_range(*number, bounds)) refuse_fraction(command, name, debug_form(value), bounds);
  return value;
}

std::int64_t slot(std::string_view command, std::int64_t value, std::int64_t count, SlotOptions options) {
  if (count <= 0) throw SessionError(SessionFailure::UNSUPPORTED, "this unit has no pose slots", std::string(command));
  if (value < 0 || value >= count) {
    throw refuse(command, detail::slot_range_message(options.name, count, pyfmt::repr(value)));
  }
  return value;
}

std::int64_t slot(std::string_view command, const ArgValue& value, std::int64_t count, SlotOptions options) {
  const auto* whole = std::get_if<std::int64_t>(&value);
  if (!whole) {
    throw refuse(command, fmt::format("{} must be a whole number, got {}", options.name, debug_form(value)));
  }
  return slot(command, *whole, count, options);
}

}  // namespace guards

}  // namespace daderuvid

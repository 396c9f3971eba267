#pragma once
// Common ground of the protocol codecs besides the integer rules of dartint.h:
// the enumeration base, the search that turns a wire value into a member, list
// construction, the index guard and checked cell access, a checked slice, the
// length of a text in UTF-16 code units, and the fixed-decimal text of a number.
//
// Declaring an enumeration (at namespace scope, one line per few members, in
// declaration order; the name of each member is its identifier):
//
//   DADERUVID_DART_ENUM(DdvConfig,
//       (PAN_TILT, 0), (PAN_ONLY, 1), (TILT_ONLY, 2), (DOLLY, 3), (NONE, 255));
//
// Using it:
//
//   DdvConfig c = DdvConfig::DOLLY;
//   at(ptr, 9) = c;                     // a member is its value as an integer
//   c == 3; c.value(); c.name();        // true, 3, "DOLLY"
//   c.index();                          // 3: the declaration position, not the value
//   DdvConfig::from_value(byte);        // by value; StateError when no member has it
//                                       // (DADERUVID_DART_ENUM_FALLBACK(Type, NONE, ...)
//                                       // declares one that gives NONE instead)
//   DdvConfig::from_value_or(byte, DdvConfig::NONE);     // by value, with a fallback
//   DdvConfig::find_value(byte);        // by value, std::optional
//   DdvConfig::at_position(byte);       // by position, guarded by idx; RangeError past the end
//   for (DdvConfig m : DdvConfig::members()) ...          // declaration order
//   switch (c) { case DdvConfig::DOLLY: ... }            // members are constant expressions
//   fmt::format("{}", c);               // "3"
//
//   at(ptr, 4) = c.index();             // a field that carries the position instead
//
// Never static_cast a wire byte into an enumeration: go through from_value,
// from_value_or, find_value or at_position, as the field requires. A member is two
// bytes (its position); members of different enumerations compare by value. There
// is no default member: a record field of an enumeration type is initialised
// with the member it starts as (`DdvSetup setup = DdvSetup::NONE;`).

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "daderuvid/failures.h"

namespace daderuvid {

// The build buffer of a command frame and the cells of a received one.
using Cells = std::vector<std::int64_t>;

namespace detail {
[[noreturn]] void throw_negative_index(std::int64_t value);
[[noreturn]] void throw_index_out_of_range(std::int64_t position, std::size_t length);
[[noreturn]] void throw_no_match();
[[noreturn]] void throw_sublist_start(std::int64_t start, std::size_t length);
[[noreturn]] void throw_sublist_end(std::int64_t stop, std::int64_t start, std::size_t length);
}  // namespace detail

// The index guard: value unchanged, or RangeError "negative index: <value>".
constexpr std::int64_t idx(std::int64_t value) {
  if (value < 0) detail::throw_negative_index(value);
  return value;
}

// Checked cell access: `at(ptr, 3) = 5;`, `std::int64_t v = at(frame, i);`.
// A negative position is RangeError "negative index: <pos>", a position at or
// past the end RangeError "index <pos> out of range for length <n>".
template <class Seq>
constexpr decltype(auto) at(Seq&& seq, std::int64_t position) {
  const std::int64_t p = idx(position);
  const auto n = static_cast<std::size_t>(std::ranges::size(seq));
  if (static_cast<std::uint64_t>(p) >= n) detail::throw_index_out_of_range(p, n);
  return std::forward<Seq>(seq)[static_cast<std::size_t>(p)];
}

// The first item for which test holds; StateError
// "firstWhere: no matching element and no orElse given" when there is none.
// `test` is not called on the items after the first match.
template <std::ranges::input_range R, class Test>
auto first_where(R&& items, Test test) -> std::ranges::range_value_t<R> {
  for (auto&& item : items) {
    if (test(item)) return item;
  }
  detail::throw_no_match();
}

// The same, returning what or_else() gives when nothing matches.
template <std::ranges::input_range R, class Test, class OrElse>
auto first_where(R&& items, Test test, OrElse or_else) -> std::ranges::range_value_t<R> {
  for (auto&& item : items) {
    if (test(item)) return item;
  }
  return or_else();
}

// count copies of value; empty for count <= 0.
template <class T>
std::vector<T> list_filled(std::int64_t count, const T& value) {
  if (count <= 0) return {};
  return std::vector<T>(static_cast<std::size_t>(count), value);
}

// generator(0), generator(1), ... generator(count - 1), in this order; empty
// (generator never called) for count <= 0.
template <class Generator>
auto list_generate(std::int64_t count, Generator generator)
    -> std::vector<std::invoke_result_t<Generator&, std::int64_t>> {
  std::vector<std::invoke_result_t<Generator&, std::int64_t>> out;
  for (std::int64_t i = 0; i < count; ++i) out.push_back(generator(i));
  return out;
}

// The number of UTF-16 code units of a UTF-8 text: a character above U+FFFF counts
// 2, every other character 1. A byte that does not start a well-formed UTF-8
// sequence counts as one replacement character.
std::int64_t length(std::string_view utf8);
inline std::int64_t length(const char* utf8) { return length(std::string_view(utf8)); }
// The element count of any other sequence (bytes, cells, lists).
template <std::ranges::sized_range Seq>
  requires(!std::is_convertible_v<const Seq&, std::string_view>)
std::int64_t length(const Seq& items) {
  return static_cast<std::int64_t>(std::ranges::size(items));
}

// A new list of the elements from start up to (excluding) end, or to the end of
// items without one; bytes come back as integers. Negative values never count
// from the end. RangeError "sublist start out of range: <start> (length <n>)" or
// "sublist end out of range: <stop> (start <start>, length <n>)"; start first.
template <std::ranges::random_access_range Seq>
auto sublist(const Seq& items, std::int64_t start, std::optional<std::int64_t> end = std::nullopt) {
  using V = std::ranges::range_value_t<Seq>;
  using Out = std::conditional_t<std::is_integral_v<V> && !std::is_same_v<V, bool>, std::int64_t, V>;
  const auto n = static_cast<std::size_t>(std::ranges::size(items));
  const auto ni = static_cast<std::int64_t>(n);
  const std::int64_t stop = end ? *end : ni;
  if (start < 0 || start > ni) detail::throw_sublist_start(start, n);
  if (stop < start || stop > ni) detail::throw_sublist_end(stop, start, n);
  std::vector<Out> out;
  out.reserve(static_cast<std::size_t>(stop - start));
  auto first = std::ranges::begin(items);
  for (std::int64_t i = start; i < stop; ++i) out.push_back(static_cast<Out>(first[i]));
  return out;
}

// Fixed-decimal text: the exact decimal value of the double rounded to `digits`
// places, ties away from zero (0.125 -> "0.13", 2.675 -> "2.67" because 2.675 is
// stored below it); "-" for every negative double, -0.0 included; "NaN",
// "Infinity", "-Infinity"; magnitudes of 1e21 or more in shortest exponent form
// ("1e+21", "1.5e+22"). digits must be 0..6: ArgumentError otherwise.
std::string to_fixed(double value, std::int64_t digits);
std::string to_fixed(std::int64_t value, std::int64_t digits);
inline std::string to_fixed(int value, std::int64_t digits) { return to_fixed(std::int64_t{value}, digits); }

// ---------------------------------------------------------------------------
// Enumerations

// One member of an enumeration's table, in declaration order.
struct EnumEntry {
  std::string_view name;
  std::int64_t value;
};

struct EnumPosition {
  std::uint16_t position;
};

// The base of every protocol enumeration. E derives from DartEnum<E> and holds
// `static constexpr EnumEntry ENTRIES[]`; DADERUVID_DART_ENUM writes both.
template <class E>
class DartEnum {
 public:
  // The member's wire value; the member converts to it implicitly.
  constexpr std::int64_t value() const noexcept { return E::ENTRIES[position_].value; }
  constexpr operator std::int64_t() const noexcept { return value(); }
  // The 0-based declaration position (not the value).
  constexpr std::int64_t index() const noexcept { return position_; }
  // The member's identifier, for example "PAN_TILT".
  constexpr std::string_view name() const noexcept { return E::ENTRIES[position_].name; }

  static constexpr std::size_t size() noexcept { return std::size(E::ENTRIES); }

  // Every member in declaration order.
  static constexpr auto members() noexcept {
    return []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<E, sizeof...(I)>{E(EnumPosition{static_cast<std::uint16_t>(I)})...};
    }(std::make_index_sequence<std::size(E::ENTRIES)>{});
  }

  // By value; std::nullopt when no member has it.
  static constexpr std::optional<E> find_value(std::int64_t value) noexcept {
    for (std::size_t i = 0; i < size(); ++i) {
      if (E::ENTRIES[i].value == value) return E(EnumPosition{static_cast<std::uint16_t>(i)});
    }
    return std::nullopt;
  }
  // By value. An enumeration declared with a fallback member gives that member
  // when no member has the value; any other fails with StateError
  // "firstWhere: no matching element and no orElse given".
  static constexpr E from_value(std::int64_t value) {
    if (auto m = find_value(value)) return *m;
    if constexpr (has_fallback()) {
      return E(EnumPosition{position_of_name(E::FALLBACK_NAME)});
    } else {
      detail::throw_no_match();
    }
  }
  // Whether from_value falls back to a member instead of failing.
  static constexpr bool has_fallback() noexcept { return requires { E::FALLBACK_NAME; }; }
  // By value, with a fallback member.
  static constexpr E from_value_or(std::int64_t value, E fallback) noexcept {
    if (auto m = find_value(value)) return *m;
    return fallback;
  }
  // By declaration position, guarded by idx: RangeError "negative index: <p>" or
  // "index <p> out of range for length <n>".
  static constexpr E at_position(std::int64_t position) {
    const std::int64_t p = idx(position);
    if (static_cast<std::uint64_t>(p) >= size()) detail::throw_index_out_of_range(p, size());
    return E(EnumPosition{static_cast<std::uint16_t>(p)});
  }

  friend constexpr bool operator==(const DartEnum& a, const DartEnum& b) noexcept {
    return a.position_ == b.position_;
  }

  // Compile-time checks of a table; used by DADERUVID_DART_ENUM.
  static consteval bool values_are_distinct() {
    for (std::size_t i = 0; i < size(); ++i) {
      for (std::size_t j = i + 1; j < size(); ++j) {
        if (E::ENTRIES[i].value == E::ENTRIES[j].value) return false;
      }
    }
    return size() > 0 && size() <= 0xFFFF;
  }
  static consteval E of_value(std::int64_t value) {
    // Fails to compile (no constant) when no member has the value.
    return *find_value(value);
  }
  static constexpr std::uint16_t position_of_name(std::string_view name) {
    for (std::size_t i = 0; i < size(); ++i) {
      if (E::ENTRIES[i].name == name) return static_cast<std::uint16_t>(i);
    }
    detail::throw_no_match();  // in a constant expression: fails to compile
  }

 protected:
  constexpr explicit DartEnum(EnumPosition p) noexcept : position_(p.position) {}

 private:
  std::uint16_t position_;
};

template <class T>
concept DartEnumType = std::is_base_of_v<DartEnum<T>, T>;

}  // namespace daderuvid

// A member formats as its decimal value.
template <class T, class Char>
struct fmt::formatter<T, Char, std::enable_if_t<daderuvid::DartEnumType<T>>> : fmt::formatter<std::int64_t, Char> {
  template <class FormatContext>
  auto format(const T& member, FormatContext& ctx) const {
    return fmt::formatter<std::int64_t, Char>::format(member.value(), ctx);
  }
};

// ---------------------------------------------------------------------------
// DADERUVID_DART_ENUM(Type, (NAME, value), ...): declares struct Type on DartEnum
// with its table in declaration order and one constant Type::NAME per member.
// Use it at namespace scope; up to 256 members.

#define DADERUVID_DE_PARENS ()
#define DADERUVID_DE_EXPAND(...) \
  DADERUVID_DE_EXPAND4(DADERUVID_DE_EXPAND4(DADERUVID_DE_EXPAND4(DADERUVID_DE_EXPAND4(__VA_ARGS__))))
#define DADERUVID_DE_EXPAND4(...) \
  DADERUVID_DE_EXPAND3(DADERUVID_DE_EXPAND3(DADERUVID_DE_EXPAND3(DADERUVID_DE_EXPAND3(__VA_ARGS__))))
#define DADERUVID_DE_EXPAND3(...) \
  DADERUVID_DE_EXPAND2(DADERUVID_DE_EXPAND2(DADERUVID_DE_EXPAND2(DADERUVID_DE_EXPAND2(__VA_ARGS__))))
#define DADERUVID_DE_EXPAND2(...) \
  DADERUVID_DE_EXPAND1(DADERUVID_DE_EXPAND1(DADERUVID_DE_EXPAND1(DADERUVID_DE_EXPAND1(__VA_ARGS__))))
#define DADERUVID_DE_EXPAND1(...) __VA_ARGS__
#define DADERUVID_DE_FOR_EACH(macro, data, ...) \
  __VA_OPT__(DADERUVID_DE_EXPAND(DADERUVID_DE_FOR_EACH_HELPER(macro, data, __VA_ARGS__)))
#define DADERUVID_DE_FOR_EACH_HELPER(macro, data, a1, ...) \
  macro(data, a1) __VA_OPT__(DADERUVID_DE_FOR_EACH_AGAIN DADERUVID_DE_PARENS(macro, data, __VA_ARGS__))
#define DADERUVID_DE_FOR_EACH_AGAIN() DADERUVID_DE_FOR_EACH_HELPER

#define DADERUVID_DE_CALL(m, ...) m(__VA_ARGS__)
#define DADERUVID_DE_UNPACK(...) __VA_ARGS__
#define DADERUVID_DE_ENTRY(type, pair) DADERUVID_DE_CALL(DADERUVID_DE_ENTRY2, DADERUVID_DE_UNPACK pair)
#define DADERUVID_DE_ENTRY2(name, value) ::daderuvid::EnumEntry{#name, value},
#define DADERUVID_DE_DECLARE(type, pair) DADERUVID_DE_CALL(DADERUVID_DE_DECLARE2, type, DADERUVID_DE_UNPACK pair)
#define DADERUVID_DE_DECLARE2(type, name, value) static const type name;
#define DADERUVID_DE_DEFINE(type, pair) DADERUVID_DE_CALL(DADERUVID_DE_DEFINE2, type, DADERUVID_DE_UNPACK pair)
#define DADERUVID_DE_DEFINE2(type, name, value) inline constexpr type type::name = type::of_value(value);

#define DADERUVID_DART_ENUM(Type, ...)                                                    \
  struct Type : ::daderuvid::DartEnum<Type> {                                             \
    static constexpr ::daderuvid::EnumEntry ENTRIES[] = {                                 \
        DADERUVID_DE_FOR_EACH(DADERUVID_DE_ENTRY, Type, __VA_ARGS__)};                    \
    DADERUVID_DE_FOR_EACH(DADERUVID_DE_DECLARE, Type, __VA_ARGS__)                        \
                                                                                          \
   private:                                                                               \
    friend ::daderuvid::DartEnum<Type>;                                                   \
    constexpr explicit Type(::daderuvid::EnumPosition p) noexcept : DartEnum(p) {}        \
  };                                                                                      \
  static_assert(Type::values_are_distinct(), #Type ": every member needs a value of its own"); \
  DADERUVID_DE_FOR_EACH(DADERUVID_DE_DEFINE, Type, __VA_ARGS__) static_assert(true)

// The same, except that Type::from_value gives Type::FALLBACK for a value that
// no member has instead of failing (for example a layout byte read as NONE).
#define DADERUVID_DART_ENUM_FALLBACK(Type, FALLBACK, ...)                                 \
  struct Type : ::daderuvid::DartEnum<Type> {                                             \
    static constexpr ::daderuvid::EnumEntry ENTRIES[] = {                                 \
        DADERUVID_DE_FOR_EACH(DADERUVID_DE_ENTRY, Type, __VA_ARGS__)};                    \
    static constexpr std::string_view FALLBACK_NAME = #FALLBACK;                          \
    DADERUVID_DE_FOR_EACH(DADERUVID_DE_DECLARE, Type, __VA_ARGS__)                        \
                                                                                          \
   private:                                                                               \
    friend ::daderuvid::DartEnum<Type>;                                                   \
    constexpr explicit Type(::daderuvid::EnumPosition p) noexcept : DartEnum(p) {}        \
  };                                                                                      \
  static_assert(Type::values_are_distinct(), #Type ": every member needs a value of its own"); \
  static_assert(Type::position_of_name(Type::FALLBACK_NAME) < Type::size());              \
  DADERUVID_DE_FOR_EACH(DADERUVID_DE_DEFINE, Type, __VA_ARGS__) static_assert(true)

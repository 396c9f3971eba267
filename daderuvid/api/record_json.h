#pragma once
// How the library's public records render: first into a tree of plain values
// (to_plain), then into JSON text (to_json of a Jsonable record). One rule set for every
// record, tried in this order:
//   1. an enumeration member: its text value where it has one, else its name in
//      lower case (DdvSetup::SLIDE_ONLY as slide_only, RigAxis::JIB_PAN as
//      jib_pan, never the number);
//   2. absent (null), a truth value, a whole or real number, a text: as it is;
//   3. an equipment model: its display name;
//   4. a record: one member per field, in declaration order, keyed by the field
//      name; absent fields as null;
//   5. a mapping: keys as text, values rendered, in the mapping's order;
//   6. a set: elements rendered, then sorted texts first, each group by the
//      code points of its text form (whole numbers by their decimal text, so 10
//      before 9), as a list;
//   7. a list or array: elements rendered, in order;
//   8. bytes (std::vector<std::uint8_t>): lower-case hex, two digits a byte;
//   9. anything else with a text() form: that text.
// A type none of these covers does not compile.
//
// A record lists its fields for rule 4 with a static json_fields():
//
//   struct Outcome {
//     bool accepted;
//     std::optional<std::string> reason;
//     static constexpr auto json_fields() {
//       return std::tuple{json_field("accepted", &Outcome::accepted),
//                         json_field("reason", &Outcome::reason)};
//     }
//     DADERUVID_JSONABLE(Outcome)
//   };
//
// and a type that is not the library's own gets a RecordFields<T>
// specialization (RigPose below). An enumeration opts into rule 1 with an
// EnumJson<E> specialization (every protocol enumeration has one already).

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "daderuvid/devices/model_type.h"
#include "daderuvid/json_writer.h"
#include "daderuvid/motion/rig_pose.h"
#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/session/family.h"

namespace daderuvid {

using PlainValue = json::Value;

// ---------------------------------------------------------------- enumerations

// Specialize with `static std::string text(E member)` to render E by rule 1.
template <class E>
struct EnumJson {};

// The member name in lower case: "PAN_TILT" gives "pan_tilt".
std::string lower_name(std::string_view name);

template <DartEnumType E>
struct EnumJson<E> {
  static std::string text(E member) { return lower_name(member.name()); }
};
template <>
struct EnumJson<RigAxis> {
  static std::string text(RigAxis axis) { return lower_name(axis.name()); }
};
template <>
struct EnumJson<FirmwareType> {
  static std::string text(FirmwareType type) { return std::string(type.value()); }
};
template <>
struct EnumJson<DeviceFamily> {
  static std::string text(DeviceFamily family) { return std::string(family_value(family)); }
};

template <class E>
concept JsonEnumeration = requires(const E& member) {
  { EnumJson<E>::text(member) } -> std::convertible_to<std::string>;
};

// ---------------------------------------------------------------- records

template <class Record, class Member>
struct JsonField {
  std::string_view name;
  Member Record::*member;
};

template <class Record, class Member>
constexpr JsonField<Record, Member> json_field(std::string_view name, Member Record::*member) {
  return {name, member};
}

// Specialize with `static constexpr auto fields()` (a tuple of json_field) for
// a record type that has no json_fields() of its own.
template <class T>
struct RecordFields {};

template <class T>
  requires requires { T::json_fields(); }
struct RecordFields<T> {
  static constexpr auto fields() { return T::json_fields(); }
};

template <>
struct RecordFields<RigPose> {
  static constexpr auto fields() {
    return std::tuple{json_field("pan_deg", &RigPose::pan_deg),         json_field("tilt_deg", &RigPose::tilt_deg),
                      json_field("slide_cm", &RigPose::slide_cm),       json_field("focus_cm", &RigPose::focus_cm),
                      json_field("jib_pan_deg", &RigPose::jib_pan_deg), json_field("jib_tilt_deg", &RigPose::jib_tilt_deg)};
  }
};

template <class T>
concept JsonRecord = requires { RecordFields<T>::fields(); };

// ---------------------------------------------------------------- to_plain

namespace detail {

template <class T, template <class...> class Template>
inline constexpr bool is_instance = false;
template <template <class...> class Template, class... Args>
inline constexpr bool is_instance<Template<Args...>, Template> = true;

template <class T>
inline constexpr bool is_std_array = false;
template <class U, std::size_t N>
inline constexpr bool is_std_array<std::array<U, N>> = true;

template <class T>
concept TextLike = std::is_convertible_v<const T&, std::string_view>;

template <class T>
concept HasText = requires(const T& value) {
  { value.text() } -> std::convertible_to<std::string>;
};

std::string bytes_hex(const std::vector<std::uint8_t>& bytes);
// Sorts rendered set elements into rule 6's order and makes the list.
PlainValue sorted_set(std::vector<PlainValue> elements);

template <class T>
inline constexpr bool always_false = false;

}  // namespace detail

// The ordering key of a rendered set element: (0, the text) for a text, else
// (1, its text form: decimal digits, shortest real digits, True/False, None,
// or compact JSON for a list or mapping).
std::pair<int, std::string> sort_key(const PlainValue& element);

template <class T>
PlainValue to_plain(const T& value);

template <class T>
PlainValue to_plain(const T& value) {
  if constexpr (JsonEnumeration<T>) {
    return PlainValue(std::string(EnumJson<T>::text(value)));
  } else if constexpr (std::is_same_v<T, std::nullopt_t> || std::is_same_v<T, std::nullptr_t> ||
                       std::is_same_v<T, std::monostate>) {
    return PlainValue(nullptr);
  } else if constexpr (detail::is_instance<T, std::optional>) {
    return value ? to_plain(*value) : PlainValue(nullptr);
  } else if constexpr (std::is_same_v<T, bool>) {
    return PlainValue(value);
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_signed_v<T>) {
      return PlainValue(static_cast<std::int64_t>(value));
    } else {
      return PlainValue(static_cast<std::uint64_t>(value));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    return PlainValue(static_cast<double>(value));
  } else if constexpr (detail::TextLike<T>) {
    return PlainValue(std::string(std::string_view(value)));
  } else if constexpr (std::is_same_v<T, DaderuvidDeviceModel>) {
    return PlainValue(value.display_name());
  } else if constexpr (JsonRecord<T>) {
    PlainValue out = PlainValue::object();
    std::apply([&](const auto&... field) { ((out[std::string(field.name)] = to_plain(value.*(field.member))), ...); },
               RecordFields<T>::fields());
    return out;
  } else if constexpr (detail::is_instance<T, std::map>) {
    using Key = typename T::key_type;
    PlainValue out = PlainValue::object();
    for (const auto& [key, item] : value) {
      if constexpr (detail::TextLike<Key>) {
        out[std::string(std::string_view(key))] = to_plain(item);
      } else if constexpr (std::is_integral_v<Key> && !std::is_same_v<Key, bool>) {
        out[fmt::format("{}", key)] = to_plain(item);
      } else {
        static_assert(detail::always_false<Key>, "mapping keys are texts or whole numbers");
      }
    }
    return out;
  } else if constexpr (detail::is_instance<T, std::set> || detail::is_instance<T, std::unordered_set>) {
    std::vector<PlainValue> elements;
    elements.reserve(value.size());
    for (const auto& element : value) elements.push_back(to_plain(element));
    return detail::sorted_set(std::move(elements));
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return PlainValue(detail::bytes_hex(value));
  } else if constexpr (detail::is_instance<T, std::vector> || detail::is_std_array<T>) {
    PlainValue out = PlainValue::array();
    for (const auto& element : value) out.push_back(to_plain(element));
    return out;
  } else if constexpr (detail::HasText<T>) {
    return PlainValue(std::string(value.text()));
  } else {
    static_assert(detail::always_false<T>, "no rendering rule for this type");
  }
}

// ---------------------------------------------------------------- Jsonable

struct JsonForm {
  // Absent: one line, ", " between members and ": " after keys. A number:
  // one member or element a line, indented by this many spaces per level (0
  // and negative numbers indent nothing), "," at line ends, [] and {} inline.
  std::optional<int> indent = std::nullopt;
};

// JSON text of a plain value: non-ASCII characters as they are, only JSON's
// own escapes, non-finite numbers as NaN, Infinity, -Infinity.
std::string plain_json(const PlainValue& value, JsonForm form = {});

// The record as a mapping of its fields, a new one on every call.
template <JsonRecord Record>
PlainValue record_dict(const Record& record) {
  return to_plain(record);
}

// The two operations of a public record that renders itself, declared inside
// the record's body: DADERUVID_JSONABLE(Info). They add no data. (A mix-in
// base would do the same, but an empty base makes every designated
// initialiser of the record warn about a missing initialiser.)
#define DADERUVID_JSONABLE(Type)                                                  \
  ::daderuvid::PlainValue to_dict() const { return ::daderuvid::record_dict(*this); } \
  std::string to_json(::daderuvid::JsonForm form = {}) const {                    \
    return ::daderuvid::plain_json(::daderuvid::record_dict(*this), form);        \
  }

// A record that renders itself.
template <class T>
concept Jsonable = JsonRecord<T> && requires(const T& record) {
  { record.to_dict() } -> std::same_as<PlainValue>;
  { record.to_json() } -> std::same_as<std::string>;
};

}  // namespace daderuvid

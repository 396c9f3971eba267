/*
 * Gives rendered values their final order and text. sorted_set orders elements by the keys
 * sort_key builds, and sort_key falls back on plain_json for lists and mappings, so the JSON
 * writer's one-line form also decides set order.
 */
#include "daderuvid/api/record_json.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "daderuvid/pyfmt.h"

namespace daderuvid {

std::string lower_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Only ASCII capitals change, whatever the locale; digits, underscores and other bytes pass
    // through.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::pair<int, std::string> sort_key(const PlainValue& element) {
  switch (element.type()) {
    case PlainValue::value_t::string:
      return {0, element.get<std::string>()};
    case PlainValue::value_t::null:
      return {1, pyfmt::NONE};
    case PlainValue::value_t::boolean:
      return {1, pyfmt::boolean(element.get<bool>())};
    case PlainValue::value_t::number_integer:
      return {1, pyfmt::repr(element.get<std::int64_t>())};
    case PlainValue::value_t::number_unsigned:
      return {1, fmt::format("{}", element.get<std::uint64_t>())};
    case PlainValue::value_t::number_float:
      return {1, pyfmt::repr(element.get<double>())};
    default:
      // The default form has no indent, so a nested list is keyed by its one-line text.
      return {1, plain_json(element)};
  }
}

namespace detail {

std::string bytes_hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) fmt::format_to(std::back_inserter(out), "{:02x}", byte);
  return out;
}

PlainValue sorted_set(std::vector<PlainValue> elements) {
  std::vector<std::pair<std::pair<int, std::string>, PlainValue>> keyed;
  keyed.reserve(elements.size());
  for (PlainValue& element : elements) {
    // The key must be built before the next line moves the element away.
    auto key = sort_key(element);
    keyed.emplace_back(std::move(key), std::move(element));
  }
  // Compares group number, then text bytewise, which for UTF-8 is code point order; elements with
  // equal keys are all kept, in incoming order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  PlainValue out = PlainValue::array();
  for (auto& [key, element] : keyed) out.push_back(std::move(element));
  return out;
}

}  // namespace detail

std::string plain_json(const PlainValue& value, JsonForm form) {
  return json::dumps(value, {.indent = form.indent, .ensure_ascii = false, .allow_nan = true});
}

}  // namespace daderuvid

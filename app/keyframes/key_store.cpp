/*
 * Converts the key list between its saved JSON form and MotionKey values, and keeps the list's
 * time rules. Restoring goes entry by entry, with small helpers that leave out unusable members
 * instead of failing the whole list. It does not sort, while shift_to_zero takes the front key as
 * the earliest, so a restored list needs sort_keys first. The functions share no state.
 */
#include "app/keyframes/key_store.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "daderuvid/pyfmt.h"

namespace pivotta {
namespace {

namespace pyfmt = daderuvid::pyfmt;

std::optional<double> finite_number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double x = value.get<double>();
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

// The finite numbers of an object, in its order; other members are left out.
AxisValues numbers_of(const Json& object) {
  AxisValues out;
  if (!object.is_object()) return out;
  for (const auto& [axis, value] : object.items()) {
    if (auto x = finite_number(value)) out.set(axis, *x);
  }
  return out;
}

// The texts of an object, in its order.
AxisTexts texts_of(const Json& object) {
  // The caller must have checked that the value is an object, as both callers do.
  AxisTexts out;
  for (const auto& [axis, value] : object.items()) {
    if (value.is_string()) out.set(axis, value.get<std::string>());
  }
  return out;
}

// A stamp from its stored object; none for an object that holds nothing.
std::optional<SlotStamp> stamp_of(const Json& object) {
  // An empty object means no stamp at all. One whose members are merely unusable still gives a
  // stamp, with those fields left empty.
  if (!object.is_object() || object.empty()) return std::nullopt;
  SlotStamp stamp;
  if (auto it = object.find("slot"); it != object.end() && it->is_number_integer()) {
    stamp.slot = it->get<std::int64_t>();
  }
  if (auto it = object.find("sess"); it != object.end() && it->is_object()) stamp.sess = texts_of(*it);
  if (auto it = object.find("at"); it != object.end() && it->is_object()) stamp.at = numbers_of(*it);
  return stamp;
}

}  // namespace

std::optional<MotionKey> restore_key(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  MotionKey key;
  // A separate flag is needed because 0.0 is a valid time, usually that of the first key.
  bool has_t = false;
  for (const auto& [name, value] : entry.items()) {
    if (name == "t") {
      if (auto t = finite_number(value)) {
        key.t = *t;
        has_t = true;
      }
    } else if (name == "v") {
      key.v = numbers_of(value);
    } else if (name == "interp") {
      if (value.is_string()) key.interp = value.get<std::string>();
    } else if (name == "w") {
      key.w = finite_number(value);
    } else if (name == "sess") {
      if (value.is_object()) key.sess = texts_of(value);
    } else if (name == "rt") {
      key.rt = stamp_of(value);
    } else {
      // Unknown members are carried along so that saving does not lose them.
      key.extra[name] = value;
    }
  }
  if (!has_t) return std::nullopt;
  return key;
}

MotionKeys restore_keys(const Json& stored) {
  MotionKeys keys;
  if (!stored.is_array()) return keys;
  for (const Json& entry : stored) {
    if (auto key = restore_key(entry)) keys.push_back(std::move(*key));
  }
  return keys;
}

Json store_keys(const MotionKeys& keys) {
  Json out = Json::array();
  for (const MotionKey& key : keys) out.push_back(key.to_json());
  return out;
}

void sort_keys(MotionKeys& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const MotionKey& a, const MotionKey& b) { return a.t < b.t; });
}

bool shift_to_zero(MotionKeys& keys) {
  if (keys.empty() || keys.front().t == 0.0) return false;
  // Copied first, because the loop sets the front key's own time to 0 on its first pass. Keys at
  // 1.25 and 4.5 s become 0 and 3.25 s.
  const double s = keys.front().t;
  for (MotionKey& key : keys) key.t = pyfmt::round(key.t - s, 2);
  return true;
}

}  // namespace pivotta

// The motion key: one key of a keyed move, as the curves, the real-time plan,
// the motion run and the key editor all hold it. Its time, its positions per
// logical axis, its curve type and ease weight, the connection markers of the
// units its positions were read on, and the record of the pose slot that holds
// it on the units; members this code does not read are kept as they came.
//
// Plain values: copies are independent, so each thread works on its own; any
// thread may read a key that nobody changes. Nothing here reads time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/values.h"

namespace pivotta {

// A small map keyed by logical axis name that keeps the order its entries were
// first set in (the order the key's record lists them).
template <class V>
class AxisMap {
 public:
  using Entry = std::pair<std::string, V>;

  AxisMap() = default;
  AxisMap(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) set(e.first, e.second);
  }

  // The entry of `axis`; null when it has none.
  const V* find(std::string_view axis) const noexcept {
    for (const Entry& e : entries_) {
      if (e.first == axis) return &e.second;
    }
    return nullptr;
  }
  bool contains(std::string_view axis) const noexcept { return find(axis) != nullptr; }
  // Replaces the entry in its place, or appends a new one.
  void set(std::string_view axis, V value) {
    for (Entry& e : entries_) {
      if (e.first == axis) {
        e.second = std::move(value);
        return;
      }
    }
    entries_.emplace_back(std::string(axis), std::move(value));
  }
  // Whether there was an entry to remove.
  bool erase(std::string_view axis) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == axis) {
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

  // An object of the entries in their order.
  Json to_json() const {
    Json out = Json::object();
    for (const Entry& e : entries_) out[e.first] = e.second;
    return out;
  }

  friend bool operator==(const AxisMap&, const AxisMap&) = default;

 private:
  std::vector<Entry> entries_;
};

// Positions per logical axis (degrees, centimetres for the slide).
using AxisValues = AxisMap<double>;
// A unit link's connection marker per logical axis.
using AxisTexts = AxisMap<std::string>;

// How a key shapes the curve next to it.
enum class Interp { EASE, SMOOTH, LINEAR };

// "ease", "smooth" or "linear"; any other text, and none, read as ease.
Interp interp_of(const std::optional<std::string>& text) noexcept;

// The ease weight of a key without one.
inline constexpr double DEFAULT_W = 0.4;

// Where a key is stored on the units: its pose slot, the connection marker of
// each axis's unit when it was stored there, and where each unit reported
// itself right after storing (absent when the record was made without).
struct SlotStamp {
  std::optional<std::int64_t> slot;
  AxisTexts sess;
  std::optional<AxisValues> at;

  // slot (null when none), sess, then at when present.
  Json to_json() const;

  friend bool operator==(const SlotStamp&, const SlotStamp&) = default;
};

struct MotionKey {
  double t = 0.0;  // seconds from the start of the move
  AxisValues v;    // only the axes the key sets
  std::optional<std::string> interp;
  std::optional<double> w;
  std::optional<AxisTexts> sess;  // the links' markers when the positions were read
  std::optional<SlotStamp> rt;    // none: not stored on the units
  Json extra = Json::object();    // members nobody here reads, in their order

  Interp mode() const noexcept { return interp_of(interp); }
  double weight() const noexcept { return w.value_or(DEFAULT_W); }
  // The key's position on `axis`; none when it does not set it.
  std::optional<double> value(std::string_view axis) const noexcept {
    const double* p = v.find(axis);
    return p ? std::optional<double>(*p) : std::nullopt;
  }

  // t, v, interp, w, sess, rt (those present), then the extra members; an extra
  // member that repeats one of those names is left out.
  Json to_json() const;

  friend bool operator==(const MotionKey&, const MotionKey&) = default;
};

using MotionKeys = std::vector<MotionKey>;

}  // namespace pivotta

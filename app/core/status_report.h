// StatusReport: what a unit link tells the window about its unit, about four
// times a second: the battery, the readings per axis, how far an axis is wound,
// a linked rig's module batteries, whether it moves, the pose slots it holds
// and the job it is busy with. The link builds it and sends it through the hub
// as JSON (to_json); the gear keeps it typed again (from_json), and every tab
// reads it from there.
//
// A plain value, safe to copy between threads. Nothing here reads time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/values.h"

namespace pivotta {

// The eight entries in this order. The link fills the inner lists in the order
// of its axes, pan, tilt, slide; "module_battery" holds "slide" before "tilt".
struct StatusReport {
  std::optional<double> battery{};                                // after the battery filter
  std::vector<std::pair<std::string, std::optional<double>>> pos{};   // the raw reading per axis
  std::vector<std::pair<std::string, std::optional<double>>> upos{};  // unwrapped, or the last known
  std::vector<std::pair<std::string, double>> wound{};  // degrees turned since the origin, 3 decimals
  std::vector<std::pair<std::string, double>> module_battery{};  // a linked rig's modules, when known
  bool moving = false;
  std::vector<std::int64_t> pose_slots{};  // "slots": the pose slots that hold a stored pose (Qt takes the name slots)
  std::string busy{};               // the job's name, else "jog", else "pose", else ""

  // The eight keys in order; none as null.
  Json to_json() const;
  // A report as the hub carries it, read leniently: an entry that is missing or
  // of the wrong kind keeps its default (a reading that is not a number is
  // none; a wound or module value, or a slot, that is not a number is left
  // out), and anything but an object is an empty report. The per-axis entries
  // are read as an object ({"pan": 12.0}) or as a list of pairs
  // ([["pan", 12.0]]).
  static StatusReport from_json(const Json& value);

  friend bool operator==(const StatusReport&, const StatusReport&) = default;
};

// The value of `key` in one of a report's per-axis lists; null when it has none
// (an entry whose reading is none is found, holding none).
template <class V>
const V* entry_of(const std::vector<std::pair<std::string, V>>& list, std::string_view key) {
  for (const auto& [k, v] : list) {
    if (k == key) return &v;
  }
  return nullptr;
}

}  // namespace pivotta

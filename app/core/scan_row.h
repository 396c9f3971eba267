// ScanRow: one unit found by a unit scan, as the unit tiles, the links and the
// log read it; the simulator builds rows of the same form. An immutable value,
// passed between threads by copy; it reads no time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/values.h"

namespace pivotta {

struct ScanRow {
  std::string name = "?";                              // the model's display name
  std::string mac = "?";                               // "D2:4F:86:3A:C1:5B", upper case
  std::string id = "?";                                // short id as the phone app shows it: "C1:5B"
  std::optional<std::int64_t> signal = std::nullopt;   // dBm; empty when it cannot be read
  std::optional<std::string> firmware = std::nullopt;  // "major.minor"; empty when not known
  std::string role = "?";                              // "pan", "tilt", "?" for a head; "-" otherwise
  std::int64_t group = 0;                              // position of the unit's rig in the scan, from 0
  bool is_master = true;                               // false for a module reached through another unit
  std::string master_id = "?";                         // short id of the rig's master
  std::vector<std::string> joined_with = {};           // names of the rig's other units, in rig order

  // The ten fields in this order; empty values as null.
  Json to_json() const;

  friend bool operator==(const ScanRow&, const ScanRow&) = default;
};

using ScanRows = std::vector<ScanRow>;

}  // namespace pivotta

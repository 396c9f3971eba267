#pragma once
// Whether a unit's two firmware images meet its model's minimum versions.
// Advisory only: the identity record of a connected unit reports it; nothing
// filters units by it. Versions are dotted texts compared part by part as
// whole numbers (1.10 is newer than 1.9; 1, 1.0 and 1.0.0 are the same).
//
// FirmwareType, the kinds of image the catalogue names, is declared with the
// model record (model_type.h) and offered here as well.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daderuvid/devices/model_type.h"

namespace daderuvid {

class DaderuvidDevice;

// -1 when a is older than b, 0 for the same version, 1 when a is newer. A
// missing part counts as 0, and so does a part that is not a whole number
// (optional blanks, an optional sign, ASCII digits) or does not fit in 64
// signed bits.
int compare_firmware_versions(std::string_view a, std::string_view b);

// One image's version against its minimum.
struct FirmwareCheck {
  std::string label;                   // "main" or "radio"
  std::string current;                 // the unit's version
  std::optional<std::string> minimum;  // none: the catalogue gives no minimum

  // Older than the minimum; never with no minimum.
  bool is_below_minimum() const;
  // "main 0.30 (at least 0.31) — OLD", "radio 0.34".
  std::string text() const;

  bool operator==(const FirmwareCheck&) const = default;
};

// The main and the radio check of one unit.
struct FirmwareCompatibility {
  FirmwareCheck main;
  FirmwareCheck radio;

  // The unit's advertised versions against its model's minimums.
  static FirmwareCompatibility of(const DaderuvidDevice& device);

  // Neither image is below its minimum.
  bool is_supported() const;
  // The checks below their minimum, main first.
  std::vector<FirmwareCheck> outdated() const;
  // "compatible (main ..., radio ...)" or "update required: <outdated checks>".
  std::string text() const;

  bool operator==(const FirmwareCompatibility&) const = default;
};

}  // namespace daderuvid

// Exposure brackets: a camera's shutter-speed text read as seconds, the EV
// offsets of one bracket in shooting order, and the camera's nearest available
// shutter speed for each offset.
//
// Pure functions without state, safe on any thread. Nothing here reads time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pivotta {

// The refusal of a bracket whose speeds cannot be worked out.
inline constexpr std::string_view SPEEDS_UNREADABLE =
    "The camera's shutter speeds could not be read -- set the camera to Manual (M) and try again.";
// The refusal of a bracket of an even or non-positive number of frames.
inline constexpr std::string_view FRAMES_NOT_ODD = "The bracket needs an odd number of frames (3, 5, 7 or 9).";

// One step of a shutter bracket: its offset in EV, the camera's speed chosen for
// it, and how far (EV) that speed is from the wanted one (+ longer).
struct BracketShutter {
  double offset = 0.0;
  std::string shutter;
  double error = 0.0;

  friend bool operator==(const BracketShutter&, const BracketShutter&) = default;
};

// Seconds of a shutter-speed text: "1/125", "2.5", "2.5 sec", "30s", or
// seconds with the double-quote mark ("0\"5" is 0.5, "2\"" is 2.0). None when
// it cannot be read (Bulb, empty, 1/0). Never throws.
std::optional<double> shutter_seconds(std::string_view text);

// The offsets of a bracket of `frames` (odd, above 0) `ev` apart: "zero_first"
// gives 0, then by size, minus before plus; any other order darkest first.
// capture::CaptureCancelled with FRAMES_NOT_ODD for an even or non-positive count.
std::vector<double> bracket_offsets(std::int64_t frames, double ev, std::string_view order);

// For each offset, the speed among `values` nearest in EV to `base` moved by the
// offset (the first listed on a tie). capture::CaptureCancelled with
// SPEEDS_UNREADABLE when `base` does not read (or is not above 0) or no value
// does.
std::vector<BracketShutter> bracket_shutters(std::string_view base, const std::vector<std::string>& values,
                                             const std::vector<double>& offsets);

}  // namespace pivotta

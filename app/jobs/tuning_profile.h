// The tuning profile record: what Precision Tuning measured on one device axis
// ("pan", "tilt" or "slide") of one unit, the record every later axis model of
// that axis is built from. The PRECISION TUNING tab keeps it in the unit store
// entry's "profile" map under the device axis name; a new tuning replaces it
// whole.
//
// As JSON its keys come in a fixed order, and a figure that was not measured is
// left out, never written as null ("latency" alone may be null):
//   "sdk", "logical", "tuned", "firmware", "ends", "rates", "latency",
//   "coasts_pos", "coasts_neg", "coasts", "bias_pos", "bias_neg", "bias",
//   "err_mean", "err_max", "err_raw_max", "step_s", "step"
// Units: speeds are joystick fractions of the axis's top speed, distances,
// rates and errors the axis unit (degrees, centimetres), times seconds. Every
// figure is written rounded to 3 decimals; the speeds are written as swept.
//
// Plain values: any thread. Nothing here reads time ("tuned" is handed in).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/values.h"
#include "app/motion/axis_model.h"

namespace pivotta {

// The speeds a tuning sweeps, in sweep order; the last two never on a TILT tuning.
inline constexpr double SWEEP_SPEEDS[] = {0.003, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.4, 0.6};
// The speeds its carry-on bursts run at, in plan order; the last never on a TILT tuning.
inline constexpr double CARRY_SPEEDS[] = {0.02, 0.1, 0.2, 0.4};

// How the axis landed on the test positions, from below (+) and from above (-).
struct LandingFigures {
  double bias_pos = 0.0;  // steady offset (landed minus target) from below; 0.0 when not steady
  double bias_neg = 0.0;  // the same from above
  double bias = 0.0;      // (bias_pos - bias_neg) / 2: the symmetric overshoot
  double err_mean = 0.0;  // mean absolute error left once each side's offset is taken off
  double err_max = 0.0;   // the largest of those
  double err_raw_max = 0.0;  // the largest absolute error before any correction
  double step_s = 0.0;    // mean seconds of a landing move that reported an error
  double step = 0.0;      // the distance between the test positions

  friend bool operator==(const LandingFigures&, const LandingFigures&) = default;
};

// Carry-on after a stop per speed, moving up (+) and down (-).
struct CarryOnLists {
  SpeedPoints pos;
  SpeedPoints neg;

  friend bool operator==(const CarryOnLists&, const CarryOnLists&) = default;
};

struct TuningProfile {
  std::string sdk;
  std::string logical;
  std::string tuned;     // local time the tuning began: YYYY-MM-DDTHH:MM:SS
  std::string firmware;  // "?" when the link recorded none
  std::optional<std::pair<double, double>> ends = std::nullopt;  // a slider's (low, high) ends
  SpeedPoints rates = {};                // (speed, units per second), in sweep order
  std::optional<double> latency = std::nullopt;  // mean start delay; none when no burst started
  std::optional<CarryOnLists> carry = std::nullopt;  // when either direction gave a value
  SpeedPoints coasts = {};               // per speed the larger direction, sorted; not made monotone
  std::optional<LandingFigures> landing = std::nullopt;  // when a landing error was measured

  // The record as the unit store keeps it, keys in the order above.
  Json to_json() const;
  friend bool operator==(const TuningProfile&, const TuningProfile&) = default;
};

// What is wrong with a tuning record, one text per broken rule; empty for a
// sound record. The rules: the speeds of "rates" are swept speeds and those of
// the carry-on lists carry-on speeds (neither 0.4 nor 0.6 on a TILT tuning),
// every carry-on is 0.0 or more, "ends" holds two numbers, "coasts_pos" and
// "coasts_neg" come together, the eight landing keys all or none, no key but
// "latency" is null, and nothing makes an axis model set the record aside
// (tuning_set_aside: rates, landing bias, the order of the ends).
std::vector<std::string> check_profile(const Json& record);

}  // namespace pivotta

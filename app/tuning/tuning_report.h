// The plain-language report of one axis's tuning record: how precisely it
// lands, what steady error and carry-on were learned, its speed range, start
// delay and a slider's travel. The PRECISION TUNING tab appends these lines to
// its results box after each axis is stored.
//
// A record read back from a hand-edited unit store may hold anything: a value
// of the wrong kind counts as absent (its line is left out), and a "rates" or
// "coasts" entry that is not a pair of numbers is skipped.
//
// Pure functions, safe on any thread; nothing here reads time.
#pragma once

#include <string>
#include <vector>

#include "app/core/values.h"

namespace pivotta {

// The report lines of `record` for the logical axis `logical` ("TURN", "PAN",
// "TILT", "SLIDE") of the unit shown as `display`. `tilt_ref` is the taught
// tilt reference of the unit (null or empty when none): for a TILT axis with a
// usable one the directions read "down"/"up" instead of "+"/"-". The first line
// names the axis and the unit; the list always ends with an empty line.
std::vector<std::string> describe_tuning(const std::string& display, const std::string& logical,
                                         const Json& record, const Json& tilt_ref);

namespace detail {
// x as a percentage: one decimal below 0.01 ("0.3%", "1.0%" for 0.0099), none
// from there on ("1%", "20%").
std::string tuning_pct(double x);
}  // namespace detail

}  // namespace pivotta

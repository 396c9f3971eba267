// Pairs the shots the shutter-cable engine logged (PC clock) with the photo
// groups found on the camera's card (the camera's own clock). The offset of the
// two clocks comes first: of the candidate offsets (a photo's time minus a
// shot's, in tenths of a second, from the first five and the last five shots
// against every photo) the one that pairs the most shots within the tolerance,
// then the one with the least total error; it is then refined to the median of
// the differences of the pairs it made, and kept if that pairs as many.
//
// The choice is not judged, but it is told when it is not the only good one:
// `rival` is another candidate offset, more than the tolerance away, that pairs
// as many shots with other photos and a total error within the tolerance of
// the chosen one's (a test photo some seconds before a one-shot session's,
// photos of another session, a card that holds part of the session or misses
// its first or last frame), with the pairs it makes, so the import can warn
// and say which photos the other offset would take; of several, the first in
// the order of their errors before refinement, then the lowest. Each is
// refined as the chosen offset is before its error is weighed against the
// chosen one's refined error (on a whole-second clock a candidate's own error
// is about half a second per pair above its refined one), and is told with
// that refined offset and its pairs.
//
// Pairing for one offset walks the shots in order, each taking the photo nearest
// to where it should lie among the photos after the last one taken, so a photo
// serves one shot at most and later shots take later photos. A camera clock of
// whole seconds has each photo time count as the middle of its second.
//
//   const CardMatch m = card_match(shots, groups);   // groups sorted by t
//   // m.pairs: (shot index, group index) in shot order; m.missing: shot indices
//
// Pure: nothing is read from disk and nothing given is changed. Any thread.
// No clock is read.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/card/card_groups.h"

namespace pivotta {

// The ceiling of the tolerance taken from the shot spacing, seconds.
inline constexpr double CARD_TOL_MAX = 2.0;

// One logged shot: its photo's stem and the PC time it was fired at.
struct CardShot {
  std::string stem;
  double t = 0.0;

  friend bool operator==(const CardShot&, const CardShot&) = default;
};

struct CardMatch {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (shot, group) indices, in shot order
  std::vector<std::size_t> missing;                        // shots no pair holds, in order
  std::optional<double> offset;                            // camera clock minus PC clock; none without both lists
  double tol = 0.0;                                        // the tolerance used, seconds
  std::optional<double> rival;                             // another offset that matches as well (see above)
  std::vector<std::pair<std::size_t, std::size_t>> rival_pairs;  // the pairs `rival` makes (empty without one)

  friend bool operator==(const CardMatch&, const CardMatch&) = default;
};

// `shot_times` in firing order, `group_times` ascending (the binary search
// depends on it). Times must be finite numbers.
CardMatch card_match(std::span<const double> shot_times, std::span<const double> group_times);
CardMatch card_match(std::span<const CardShot> shots, std::span<const CardGroup> groups);

}  // namespace pivotta

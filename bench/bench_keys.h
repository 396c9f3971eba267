#pragma once
// The keyed move the keyframe and curve graph benchmarks share: six keys on four
// axes with every curve type and a few weights. Plain values; no time is read.

#include <utility>

#include "app/keyframes/motion_key.h"

namespace pivotta::bench {

// Six keys of a move on four axes with every curve type and a few weights.
inline MotionKeys six_keys() {
  const char* interps[] = {"ease", "smooth", "linear", "ease", "smooth", "ease"};
  const double weights[] = {0.4, 0.3, 0.4, 0.65, 0.2, 0.5};
  const double times[] = {0.0, 4.5, 9.0, 16.0, 21.5, 30.0};
  const double pan[] = {-20.0, 15.0, 60.0, 95.0, 120.0, 130.0};
  const double tilt[] = {-5.0, -3.0, 2.0, 8.0, 4.0, 0.0};
  const double slide[] = {0.0, 12.0, 25.0, 25.2, 40.0, 55.0};
  const double turn[] = {0.0, 30.0, 90.0, 180.0, 250.0, 360.0};
  MotionKeys keys;
  for (int i = 0; i < 6; ++i) {
    MotionKey k;
    k.t = times[i];
    k.v = AxisValues{{"PAN", pan[i]}, {"TILT", tilt[i]}, {"SLIDE", slide[i]}, {"TURN", turn[i]}};
    k.interp = interps[i];
    k.w = weights[i];
    keys.push_back(std::move(k));
  }
  return keys;
}

}  // namespace pivotta::bench

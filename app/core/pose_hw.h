// The measured figures of the units' own moves to a stored pose: top speed at
// speed share 1 and the accelerations measured at acceleration shares 0.25 and
// 0.5, for a unit moving alone (POSE_HW) and for a linked rig (POSE_HW_RIG). The
// simulator moves its units by them and motion planning times pose moves by
// them, and both time a move on a trapezoid speed profile alike. Read-only
// values and pure functions, safe on any thread; nothing here reads time.
//
// Degrees (per second, per second squared) on the "pan" row, which serves tilt
// axes too; centimetres on the "slide" row.
#pragma once

#include <string_view>

namespace pivotta {

struct PoseHwRow {
  double vmax;  // top speed at speed share 1
  double a25;   // acceleration at acceleration share 0.25
  double a50;   // acceleration at acceleration share 0.5

  friend constexpr bool operator==(const PoseHwRow&, const PoseHwRow&) = default;
};

struct PoseHw {
  PoseHwRow pan;
  PoseHwRow slide;

  // The row of a device axis: "slide" for the slide, "pan" for any other axis.
  constexpr const PoseHwRow& row(std::string_view sdk) const { return sdk == "slide" ? slide : pan; }
};

inline constexpr PoseHw POSE_HW{{33.7, 5.4, 2.2}, {3.2, 1.72, 0.98}};
inline constexpr PoseHw POSE_HW_RIG{{36.1, 5.4, 2.2}, {2.88, 1.72, 0.98}};

// The table of a unit alone or of a linked rig.
constexpr const PoseHw& pose_hw(bool rig) {
  return rig ? POSE_HW_RIG : POSE_HW;
}

// The acceleration of a pose move at an acceleration share: the geometric curve
// a25 * (a50 / a25) ^ ((share - 0.25) / 0.25) through the two measured points,
// continued beyond them, so a larger share gives a gentler ramp.
double accel_at_share(const PoseHwRow& row, double share);

// Seconds a move of `dist` (its size counts) on a trapezoid speed profile of
// top speed `v` and acceleration `acc` lasts: 2 * sqrt(d / acc) when it never
// reaches its top speed (v * v / acc >= d), else d / v + v / acc. Zero for no
// distance; infinite when `v` or `acc` is not positive.
double trapezoid_s(double dist, double v, double acc);

}  // namespace pivotta

// The pose-move tables and their acceleration curve.

#include "app/core/pose_hw.h"

#include <gtest/gtest.h>

namespace pivotta {
namespace {

// Pins the hardware figures used for pose moves, with the linked rig differing from a lone unit in
// its first column only, and the acceleration curve derived from them. Addresses are compared
// where a lookup must return the shared table or row itself, not an equal copy.
TEST(PoseHw, TheTablesOfAUnitAloneAndOfALinkedRigDifferOnlyInTopSpeed) {
  EXPECT_EQ(POSE_HW.row("pan"), (PoseHwRow{33.7, 5.4, 2.2}));
  EXPECT_EQ(POSE_HW.row("slide"), (PoseHwRow{3.2, 1.72, 0.98}));
  EXPECT_EQ(POSE_HW_RIG.row("pan"), (PoseHwRow{36.1, 5.4, 2.2}));
  EXPECT_EQ(POSE_HW_RIG.row("slide"), (PoseHwRow{2.88, 1.72, 0.98}));
  // The pan row serves tilt axes (and anything that is not the slide).
  EXPECT_EQ(&POSE_HW.row("tilt"), &POSE_HW.pan);
  EXPECT_EQ(&pose_hw(true), &POSE_HW_RIG);
  EXPECT_EQ(&pose_hw(false), &POSE_HW);
}

// Equal steps in share multiply the acceleration by an equal ratio. For pan, 0.25 gives 5.4 and
// 0.5 gives 2.2, so each further quarter multiplies by 2.2 / 5.4: 0.75 gives 0.8963. One quarter
// back gives 5.4 * 5.4 / 2.2 = 13.2545 at share 0.
TEST(PoseHw, TheAccelerationFollowsAGeometricCurveThroughTheTwoMeasuredPoints) {
  const double shares[] = {0.0, 0.1, 0.2, 0.25, 0.5, 0.75, 1.0};
  const double pan[] = {13.2545, 9.2550, 6.4623, 5.4, 2.2, 0.8963, 0.3652};
  const double slide[] = {3.0188, 2.4105, 1.9248, 1.72, 0.98, 0.5584, 0.3181};
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(accel_at_share(POSE_HW.pan, shares[i]), pan[i], 5e-5) << shares[i];
    EXPECT_NEAR(accel_at_share(POSE_HW.slide, shares[i]), slide[i], 5e-5) << shares[i];
  }
  EXPECT_DOUBLE_EQ(accel_at_share(POSE_HW.pan, 0.25), 5.4);
  EXPECT_DOUBLE_EQ(accel_at_share(POSE_HW.pan, 0.5), 2.2);
}

}  // namespace
}  // namespace pivotta

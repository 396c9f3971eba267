// The axis table and its lookups.

#include "app/core/constants.h"

#include <gtest/gtest.h>

#include "app/core/errors.h"

namespace pivotta {
namespace {

TEST(SdkAxis, PanAndTiltDifferOnlyInTheirReadingFieldAndTheSlideIsLinear) {
  ASSERT_EQ(SDK_AXIS.size(), 3U);
  EXPECT_EQ(SDK_AXIS[0].first, "pan");
  EXPECT_EQ(SDK_AXIS[1].first, "tilt");
  EXPECT_EQ(SDK_AXIS[2].first, "slide");
  AxisSpec tilt_as_pan = sdk_axis("tilt");
  tilt_as_pan.field = "pan_deg";
  EXPECT_EQ(tilt_as_pan, sdk_axis("pan"));
  EXPECT_EQ(sdk_axis("tilt").field, "tilt_deg");
  EXPECT_FALSE(sdk_axis("slide").angular);
  EXPECT_EQ(sdk_axis("slide").field, "slide_cm");
}

TEST(SdkAxis, OnlyTheThreeDeviceAxesAreKnown) {
  for (const char* name : {"pan", "tilt", "slide"}) EXPECT_TRUE(is_sdk_axis(name)) << name;
  for (const char* name : {"PAN", "focus", "jib_pan", ""}) {
    EXPECT_FALSE(is_sdk_axis(name)) << name;
    EXPECT_THROW(sdk_axis(name), KeyError) << name;
  }
}

TEST(AxisUnit, AnglesInDegreesTheSlideInCentimetres) {
  for (const auto logical : LOGICAL) EXPECT_FALSE(axis_unit(logical).empty()) << logical;
  EXPECT_EQ(axis_unit("TURN"), "°");
  EXPECT_EQ(axis_unit("TILT"), "°");
  EXPECT_EQ(axis_unit("SLIDE"), "cm");
  EXPECT_EQ(axis_unit("HEAD"), "");
}

}  // namespace
}  // namespace pivotta

// The device axes' lookups: only the three device axes have figures and only
// the logical axes a unit. What the figures do is tested where they act: each
// axis read from its own field and only the angles unwrapped in
// tests/app/link/link_report_test.cpp, the untuned models in
// tests/app/motion/axis_model_test.cpp, the units in the CONTROL tab's move
// texts (tests/app/control/moves_test.cpp).

#include "app/core/constants.h"

#include <gtest/gtest.h>

#include "app/core/errors.h"

namespace pivotta {
namespace {

TEST(SdkAxis, OnlyTheThreeDeviceAxesAreKnown) {
  for (const char* name : {"pan", "tilt", "slide"}) EXPECT_TRUE(is_sdk_axis(name)) << name;
  for (const char* name : {"PAN", "focus", "jib_pan", ""}) {
    EXPECT_FALSE(is_sdk_axis(name)) << name;
    EXPECT_THROW(sdk_axis(name), KeyError) << name;
  }
}

TEST(AxisUnit, ANameThatIsNoLogicalAxisHasNoUnit) {
  for (const char* name : {"HEAD", "pan", ""}) EXPECT_EQ(axis_unit(name), "") << name;
}

}  // namespace
}  // namespace pivotta

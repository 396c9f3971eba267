// The masks' module when it cannot be loaded (missing, of another build,
// damaged): masks are refused as in a build without OpenCV, but with a message
// that names the module and what the loader found of it, and the other export
// steps go on. The cases of such a build run in children of the test program in
// which the module fails each way.

#include <gtest/gtest.h>

#include "app/exports/masks.h"
#include "tests/support/without_libraries.h"

namespace pivotta {
namespace {

TEST(MasksModule, OneThatCannotBeLoadedRefusesMasksNamingTheModule) {
  if (!masks_available()) GTEST_SKIP() << "this build makes no masks";
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  testsupport::expect_pass_without_libraries(
      {testsupport::module_file("pivotta_masks")},
      {"WithoutOpenCV.MasksAreRefusedWithTheWayOut", "MasksStepWithoutOpenCV.TheStepIsRefusedTheOthersGoOn"});
}

}  // namespace
}  // namespace pivotta

// The masks' module when it cannot be loaded (its file is there but is no
// library, as a damaged install leaves it): masks are refused exactly as in a
// build without OpenCV, with the message that tells the user to rebuild, and the
// other export steps go on. The cases of such a build run in a child of the
// test program in which the module's file is unloadable.

#include <gtest/gtest.h>

#include "app/exports/masks.h"
#include "tests/support/without_libraries.h"

namespace pivotta {
namespace {

TEST(MasksModule, OneThatCannotBeLoadedRefusesMasksAsABuildWithoutOpenCv) {
  if (!masks_available()) GTEST_SKIP() << "this build makes no masks";
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc's LD_LIBRARY_PATH";
  testsupport::expect_pass_without_libraries(
      {testsupport::module_file("pivotta_masks")},
      {"WithoutOpenCV.MasksAreRefusedWithTheWayOut", "MasksStepWithoutOpenCV.TheStepIsRefusedTheOthersGoOn"});
}

}  // namespace
}  // namespace pivotta

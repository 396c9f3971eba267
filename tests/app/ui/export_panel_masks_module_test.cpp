// The PHOTOGRAMMETRY tab when the masks' module cannot be loaded (its file is
// there but is no library): the tab's own cases for a build without OpenCV hold,
// its mask preview refused with the message that tells the user to rebuild and
// an export going on without masks. They run in a child of the test program in
// which the module's file is unloadable.

#include <gtest/gtest.h>

#include "app/exports/masks.h"
#include "tests/support/without_libraries.h"

namespace pivotta {
namespace {

TEST(ExportPanelMasksModule, OneThatCannotBeLoadedLeavesTheTabAsInABuildWithoutOpenCv) {
  if (!masks_available()) GTEST_SKIP() << "this build makes no masks";
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc's LD_LIBRARY_PATH";
  testsupport::expect_pass_without_libraries({testsupport::module_file("pivotta_masks")},
                                             {"ExportPanel.MaskPreview", "ExportPanel.ExportWithARealJob"});
}

}  // namespace
}  // namespace pivotta

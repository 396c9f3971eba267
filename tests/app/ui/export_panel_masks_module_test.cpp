// The PHOTOGRAMMETRY tab when the masks' module cannot be loaded (missing, of
// another build, damaged): the tab's own cases for a build without OpenCV hold,
// its mask preview refused and EXPORT's amber line given with the module's
// name and what the loader found of it, and the export going on without masks.
// They run in children of the test program in which the module fails each way.

#include <gtest/gtest.h>

#include "app/exports/masks.h"
#include "tests/support/without_libraries.h"

namespace pivotta {
namespace {

TEST(ExportPanelMasksModule, OneThatCannotBeLoadedIsNamedAndTheExportGoesOnWithoutMasks) {
  if (!masks_available()) GTEST_SKIP() << "this build makes no masks";
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  testsupport::expect_pass_without_libraries({testsupport::module_file("pivotta_masks")},
                                             {"ExportPanel.MaskPreview", "ExportPanel.ExportWithARealJob"});
}

}  // namespace
}  // namespace pivotta

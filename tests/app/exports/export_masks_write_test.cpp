// The masks step's files are written by writer threads while the workers go on
// with the next photos: a write that fails ends the step with the system's
// error at that photo, in stem order, leaves no temporary file behind, and with
// one worker no later mask is written (as in a plain loop); the masks before it
// are whole.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/exports/export_job.h"
#include "app/exports/masks.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

using exports_test::only;
using exports_test::Ran;
using exports_test::run_export;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(MasksStepWrites, AFailedWriteEndsTheStepAtItsPhotoAndLeavesNoPart) {
  if (!masks_available()) GTEST_SKIP() << "this build makes no masks";
  TempDir tmp;
  for (const std::size_t workers : {1u, 3u}) {
    const fs::path folder = tmp / fmt::format("w{}", workers);
    testing::write_session(folder, testing::turntable({.rings = 1, .stops = 5}));
    // A folder where the second mask goes: its rename into place fails.
    fs::create_directories(folder / "masks" / "vase_r01_s002.png");
    const Ran ran = run_export(folder, only({"masks", "ms"}), {}, workers);
    EXPECT_NE(ran.error.find("vase_r01_s002.png"), std::string::npos) << ran.error;
    EXPECT_TRUE(ran.report.empty()) << workers;
    EXPECT_EQ(std::get<2>(ran.progress.back()), "mask vase_r01_s002") << workers;
    EXPECT_FALSE(fs::exists(folder / "masks" / "vase_r01_s002.png.tmp")) << workers;
    const std::optional<Mask> first = decode_mask(read_file_bytes(folder / "masks" / "vase_r01_s001.png"));
    ASSERT_TRUE(first) << workers;
    EXPECT_EQ(first->width, 160) << workers;
    EXPECT_FALSE(fs::exists(folder / "export_metashape")) << workers;
    if (workers == 1) {
      EXPECT_FALSE(fs::exists(folder / "masks" / "vase_r01_s003.png"));
    }
    for (const auto& e : fs::directory_iterator(folder / "masks")) {
      EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
  }
}

}  // namespace
}  // namespace pivotta

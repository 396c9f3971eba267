// One MaskMaker used for photo after photo, as an export worker uses it, gives
// every photo the mask that a fresh make_mask gives it: nothing of the previous
// photo's buffers (a larger photo, a speck-free one, the other source) leaks into
// the next.

#include <gtest/gtest.h>

#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/exports/masks.h"
#include "tests/support/app/image_files.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

TEST(MaskMaker, ReusedBuffersGiveEachPhotoItsOwnMask) {
  if (!masks_available()) GTEST_SKIP() << "no masks in this build";
  cv::Mat blank(300, 400, CV_8UC1, cv::Scalar(230));
  const struct {
    const char* name;
    std::string photo;
    const char* source;
    int offset;
    int grow;
  } photos[] = {
      {"large backlit", testing::object_jpeg(2400, 1800, 90.0, true), "dark", 0, 10},
      {"small lit", testing::object_jpeg(320, 240, 200.0, false), "bright", 5, 3},
      {"all background", testing::png_of(blank), "dark", 0, 0},
      {"the large one again", testing::object_jpeg(2400, 1800, 90.0, true), "dark", -10, 0},
      {"same size, other turn", testing::object_jpeg(2400, 1800, 250.0, true), "dark", 0, 6},
      {"at its own size", testing::object_jpeg(1200, 900, 40.0, true), "dark", 0, 5},
  };
  MaskMaker maker;
  for (const auto& p : photos) {
    const MadeMask fresh = make_mask(p.photo, p.source, p.offset, p.grow);
    const MadeMask& reused = maker.make(p.photo, p.source, p.offset, p.grow);
    EXPECT_EQ(reused.threshold, fresh.threshold) << p.name;
    EXPECT_TRUE(reused.mask == fresh.mask) << p.name;
  }
  // A photo that does not decode fails and leaves the maker usable.
  EXPECT_THROW(maker.make("not a photo", "dark", 0, 0), ExportError);
  const MadeMask fresh = make_mask(photos[1].photo, "bright", 0, 0);
  EXPECT_TRUE(maker.make(photos[1].photo, "bright", 0, 0).mask == fresh.mask);
}

}  // namespace
}  // namespace pivotta

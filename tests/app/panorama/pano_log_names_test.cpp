// A panorama log read back for a resume takes a frame's photo only by a plain
// file name: a damaged or hand-edited row naming another place ("../x.jpg",
// "a/b.jpg", ".jpg") is no frame, so its position counts as not shot and
// nothing outside the session is named in the projects or tidied.
#include <gtest/gtest.h>

#include "app/panorama/pano_plan.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

using testing::TempDir;

TEST(PanoLogNames, ARowWhosePhotoIsNoPlainFileNameIsNoFrame) {
  const std::string header = "photo,row,pos,bracket,ev,shutter,yaw_target,yaw,pitch_target,pitch,time\r\n";
  for (const char* bad : {"../outside.jpg", "sub/inner.jpg", "a\\b.jpg", "..", ".jpg"}) {
    TempDir dir;
    dir.write("pano_log.csv", header + "a.jpg,1,1,1,+0,,0.000,0.000,0.000,0.000,t\r\n" + bad +
                                  ",1,2,1,+0,,90.000,90.000,0.000,0.000,t\r\n" +
                                  ",1,3,1,+0,,180.000,,0.000,0.000,t\r\n");
    const std::vector<FrameRow> frames = read_pano_frames(dir.path());
    ASSERT_EQ(frames.size(), 2u) << bad;
    EXPECT_EQ(frames[0].photo, "a.jpg");
    EXPECT_EQ(frames[1].pos, 3) << bad;
    EXPECT_EQ(complete_positions(frames, 1).count({1, 2}), 0u) << bad;
  }
}

TEST(PanoLogNames, OnlyTheRunsOwnNamesBelongToAPosition) {
  EXPECT_EQ(pano_file_position("pano_r01_p002.jpg", "pano"), (std::pair<std::int64_t, std::int64_t>{1, 2}));
  EXPECT_EQ(pano_file_position("pano_r12_p1003_b3.jpg.part", "pano"), (std::pair<std::int64_t, std::int64_t>{12, 1003}));
  EXPECT_EQ(pano_file_position("pano_r01_p002.xmp", "pano"), (std::pair<std::int64_t, std::int64_t>{1, 2}));
  for (const char* other : {"pano_r1_p002.jpg", "pano_r01_p02.jpg", "pano_r01_p002_x.jpg", "pano_r01_p002",
                            "other_r01_p002.jpg", "pano.papywizard.xml", "pano_r01_p002_b.jpg"}) {
    EXPECT_FALSE(pano_file_position(other, "pano")) << other;
  }
}

}  // namespace
}  // namespace pivotta

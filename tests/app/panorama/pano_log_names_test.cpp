// A panorama log read back for a resume takes a frame's photo only by a plain
// file name: a damaged or hand-edited row naming another place ("../x.jpg",
// "a/b.jpg", ".jpg") is no frame, so its position counts as not shot and
// nothing outside the session is named in the projects; each such row is
// named with its file and line. And what a stopped panorama's folder says:
// which positions are whole, and when it cannot be carried on.
#include <gtest/gtest.h>

#include "app/panorama/pano_plan.h"
#include "daderuvid/pyfmt.h"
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
    const PanoLog log = read_pano_log(dir.path(), Json::object());
    const std::vector<FrameRow>& frames = log.frames;
    ASSERT_EQ(frames.size(), 2u) << bad;
    EXPECT_EQ(log.refused, (std::vector<std::string>{(dir.path() / "pano_log.csv").string() +
                                                     " line 3: the photo name " + daderuvid::pyfmt::repr(bad) +
                                                     " is not a plain file name; the row is left out."}));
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

// "Could not read" is not "nothing done": a log that is gone or does not
// read, or photos on disk of a position that is neither whole nor the one a
// kill can leave half shot, and the panorama cannot be carried on.
TEST(PanoCheck, WhatAStoppedPanoramasFolderSays) {
  const std::string header = "photo,row,pos,bracket,ev,shutter,yaw_target,yaw,pitch_target,pitch,time\r\n";
  const auto row = [](int pos, int b) {
    return "pano_r01_p00" + std::to_string(pos) + "_b" + std::to_string(b) + ".jpg,1," + std::to_string(pos) + "," +
           std::to_string(b) + ",+0,,0.000,0.000,0.000,0.000,t\r\n";
  };
  PanoPlan plan;
  plan.session = "pano";
  plan.bracket = "aeb";
  plan.frames = 3;
  std::vector<Shot> shots;
  for (int i = 1; i <= 6; ++i) shots.push_back({1, i, 60.0 * (i - 1), 0.0, "row", 6});
  struct Case {
    const char* name;
    std::function<void(TempDir&)> make;
    std::string problem;
    std::size_t done = 0;
  };
  const std::string two_whole = header + row(1, 1) + row(1, 2) + row(1, 3) + row(2, 1) + row(2, 2) + row(2, 3);
  const std::vector<Case> cases = {
      {"no log", [](TempDir&) {}, "the log pano_log.csv is missing"},
      {"a folder for a log", [](TempDir& d) { fs::create_directories(d / "pano_log.csv"); },
       "the log pano_log.csv cannot be read (it is not a regular file)"},
      {"the position a kill left", [&](TempDir& d) {
         d.write("pano_log.csv", two_whole + row(3, 1));
         for (const char* f : {"pano_r01_p003_b1.jpg", "pano_r01_p003_b1.xmp", "pano_r01_p003_b2.jpg"}) d.write(f, "x");
       }, "", 2},
      {"photos of later positions", [&](TempDir& d) {
         d.write("pano_log.csv", two_whole);
         for (const char* f : {"pano_r01_p003_b1.jpg", "pano_r01_p004_b1.jpg", "pano_r01_p005_b2.xmp",
                               "pano_r01_p006_b1.jpg"}) {
           d.write(f, "x");
         }
       }, "photos of positions 4-6 are on disk but not in the log", 2},
      {"the log lost, the photos there", [&](TempDir& d) {
         d.write("pano_log.csv", header);
         for (const char* f : {"pano_r01_p001_b1.jpg", "pano_r01_p002_b1.jpg"}) d.write(f, "x");
       }, "photos of position 2 are on disk but not in the log"},
      // What an interrupted write left of a later frame's sidecar is no photo.
      {"a write's leftovers", [&](TempDir& d) {
         d.write("pano_log.csv", two_whole);
         for (const char* f : {"pano_r01_p004_b1.xmp.tmp", "pano_r01_p005_b1.jpg.part"}) d.write(f, "");
       }, "", 2},
      // Saved again by a spreadsheet: a byte-order mark reads as before; lone
      // CR line ends are damage, not a torn row before nothing done.
      {"a byte-order mark", [&](TempDir& d) { d.write("pano_log.csv", "\xEF\xBB\xBF" + two_whole); }, "", 2},
      {"lone CR line ends", [&](TempDir& d) {
         std::string log = two_whole;
         std::erase(log, '\n');
         d.write("pano_log.csv", log);
       }, "the log pano_log.csv is damaged at line 1 (from this line on, its lines end in a carriage return alone)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir);
    const PanoCheck check = check_stopped_pano(dir.path(), Json::object(), plan, shots);
    EXPECT_EQ(check.problem, c.problem) << c.name;
    EXPECT_EQ(check.done.size(), c.done) << c.name;
  }
}

}  // namespace
}  // namespace pivotta

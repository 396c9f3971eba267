// A session folder moved away while its export writes into it, between two
// steps or two photos, as a photographer who tidies up meanwhile does it:
// renamed, or copied to another disk and then removed. The export (Metashape,
// COLMAP and the spin viewer) ends with the line that says so and never with
// success: no step makes the session again under its old name, and nothing
// more goes into the folder where it went. With the photos in the session, and
// in the camera software's own folder, where they stay found after the move.
//
// The folder of the photos outside the session (the camera's folder of a watch
// session, the developed images' folder) moved the same way while the export
// reads its photos and writes beside them: the export ends with the line that
// names that folder, writes nothing into a folder made again under its name and
// nothing more where it went, and never ends well with a photo of it gone.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/core/paths.h"
#include "app/exports/export_job.h"
#include "app/exports/masks.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/session_fixture.h"
#include "tests/support/case_names.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using exports_test::only;
using exports_test::Ran;
using exports_test::run_export;
using testing::TempDir;

enum class Move { renamed, copied_then_removed };

struct MovedCase {
  const char* at;     // the progress text at which the folder moves
  int nth;            // at its nth report (from 1)
  Move move;
  bool photos_in_session;
};

void PrintTo(const MovedCase& c, std::ostream* os) {
  *os << (c.move == Move::renamed ? "renamed" : "copied, then removed") << " at \"" << c.at << "\" " << c.nth
      << (c.photos_in_session ? ", the photos in the session" : ", the photos in the watch folder");
}

// Moves the session's photos and their sidecars into `folder`, where the camera
// software saved them.
void move_photos(const fs::path& session, const fs::path& folder) {
  fs::create_directories(folder);
  for (const auto& e : fs::directory_iterator(session)) {
    const fs::path ext = e.path().extension();
    if (ext == ".jpg" || ext == ".xmp") fs::rename(e.path(), folder / e.path().filename());
  }
}

class ExportSessionMoved : public ::testing::TestWithParam<MovedCase> {};

TEST_P(ExportSessionMoved, EndsSayingSoAndMakesNothingUnderTheOldNameNorWritesWhereItWent) {
  const MovedCase& c = GetParam();
  TempDir tmp;
  const fs::path session = tmp / "vase_20241112_143005";
  const fs::path watch = tmp / "camera";
  testing::FixtureSession shape{.rings = 1, .stops = 4};
  if (!c.photos_in_session) {
    shape.engine = "watch";
    shape.watch_folder = path_to_utf8(watch);
  }
  testing::write_session(session, testing::turntable(shape));
  if (!c.photos_in_session) move_photos(session, watch);

  fs::path moved_to;
  std::map<std::string, std::string> at_move;
  int seen = 0;
  const Ran ran = run_export(session, only({"ms", "colmap", "viewer"}),
                             [&](ExportJob&, std::int64_t, std::int64_t, const std::string& text) {
                               if (!moved_to.empty() || text != c.at || ++seen < c.nth) return;
                               if (c.move == Move::renamed) {
                                 moved_to = tmp / "vase_tidied";
                                 fs::rename(session, moved_to);
                               } else {
                                 moved_to = tmp / "other_disk" / "vase";
                                 fs::create_directories(moved_to.parent_path());
                                 fs::copy(session, moved_to, fs::copy_options::recursive);
                                 fs::remove_all(session);
                               }
                               at_move = testing::file_contents(moved_to);
                             });
  ASSERT_FALSE(moved_to.empty()) << "the export ended before the move";
  EXPECT_EQ(ran.error, path_to_utf8(session) +
                           " was moved, renamed or removed while the export wrote into it; what it wrote before "
                           "went with it.");
  EXPECT_EQ(ran.done_calls, 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(session))) << "made again: " << session;
  EXPECT_EQ(testing::file_contents(moved_to), at_move);
}

INSTANTIATE_TEST_SUITE_P(
    BetweenStepsAndPhotos, ExportSessionMoved,
    ::testing::ValuesIn([] {
      std::vector<MovedCase> cases;
      for (const bool in_session : {true, false}) {
        for (const Move move : {Move::renamed, Move::copied_then_removed}) {
          for (const auto& [at, nth] : {std::pair{"ms", 1}, std::pair{"colmap", 1}, std::pair{"viewer", 1},
                                        std::pair{"spin viewer", 2}}) {
            cases.push_back({at, nth, move, in_session});
          }
        }
      }
      return cases;
    }()),
    [](const ::testing::TestParamInfo<MovedCase>& info) {
      std::string at;
      for (const char ch : std::string(info.param.at)) at += ch == ' ' ? '_' : ch;
      return std::string(info.param.move == Move::renamed ? "Renamed" : "CopiedThenRemoved") + "At_" + at + "_" +
             std::to_string(info.param.nth) + (info.param.photos_in_session ? "_PhotosInSession" : "_PhotosInWatch");
    });

enum class Outside { camera, developed };
enum class Gone {
  renamed_and_made_again,  // renamed, and made again empty by the camera software
  removed,
  a_photo_removed,         // the folder stays, one photo in the middle goes
};

struct OutsideCase {
  Outside folder;
  Gone gone;
  const char* at;  // the progress text at which it goes, at its nth report
  int nth;
};

std::string words(const OutsideCase& c) {
  return std::string(c.folder == Outside::camera ? "the camera's folder " : "the developed images' folder ") +
         (c.gone == Gone::renamed_and_made_again ? "renamed and made again"
          : c.gone == Gone::removed              ? "removed"
                                                 : "losing a photo") +
         " at " + c.at + " " + std::to_string(c.nth);
}

void PrintTo(const OutsideCase& c, std::ostream* os) { *os << words(c); }

class ExportPhotosFolderMoved : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(ExportPhotosFolderMoved, EndsNamingItAndWritesNothingIntoAFolderMadeAgainUnderItsName) {
  const OutsideCase& c = GetParam();
  const bool masks = std::string_view(c.at).starts_with("mask ");
  if (masks && !masks_available()) GTEST_SKIP() << "no masks in this build";
  TempDir tmp;
  const fs::path session = tmp / "vase_20241112_143005";
  const fs::path outside = tmp / (c.folder == Outside::camera ? "camera" : "developed");
  testing::FixtureSession shape{.rings = 1, .stops = 4};
  if (c.folder == Outside::camera) {
    shape.engine = "watch";
    shape.watch_folder = path_to_utf8(outside);
  }
  testing::write_session(session, testing::turntable(shape));
  ExportOptions options = only({"rc", "colmap", "viewer"});
  options.masks = masks;
  // COLMAP with the lens entered, so that it reads the first image's size.
  options.focal = 50.0;
  options.sensor = 36.0;
  if (c.folder == Outside::camera) {
    move_photos(session, outside);
  } else {
    fs::create_directories(outside);
    for (const auto& e : fs::directory_iterator(session)) {
      if (e.path().extension() == ".jpg") fs::copy_file(e.path(), outside / e.path().filename());
    }
    options.images = path_to_utf8(outside);
  }

  const fs::path moved_to = tmp / "tidied";
  std::map<std::string, std::string> at_move;
  bool gone = false;
  int seen = 0;
  const Ran ran = run_export(session, options, [&](ExportJob&, std::int64_t, std::int64_t, const std::string& text) {
    if (gone || text != c.at || ++seen < c.nth) return;
    gone = true;
    switch (c.gone) {
      case Gone::renamed_and_made_again:
        fs::rename(outside, moved_to);
        fs::create_directory(outside);
        at_move = testing::file_contents(moved_to);
        break;
      case Gone::removed: fs::remove_all(outside); break;
      case Gone::a_photo_removed: fs::remove(outside / "vase_r01_s003.jpg"); break;
    }
  });
  ASSERT_TRUE(gone) << "the export ended before the folder went";
  // A photo gone from the folder is named; the folder gone is said as such.
  EXPECT_EQ(ran.error, c.gone == Gone::a_photo_removed
                           ? path_to_utf8(outside) +
                                 " no longer holds photos the export took from it: vase_r01_s003.jpg; put them back "
                                 "and export again."
                           : path_to_utf8(outside) +
                                 " was moved, renamed, removed or replaced while the export read photos from it or "
                                 "wrote beside them, or photos the export took from it are gone; put them back and "
                                 "export again.");
  EXPECT_EQ(ran.done_calls, 1u);
  if (c.gone == Gone::renamed_and_made_again) {
    EXPECT_EQ(testing::file_contents(outside), (std::map<std::string, std::string>{}));
    EXPECT_EQ(testing::file_contents(moved_to), at_move);
  }
  if (c.gone == Gone::removed) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "made again: " << outside;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BetweenStepsAndPhotos, ExportPhotosFolderMoved,
    ::testing::ValuesIn([] {
      std::vector<OutsideCase> cases;
      for (const Outside folder : {Outside::camera, Outside::developed}) {
        for (const Gone gone : {Gone::renamed_and_made_again, Gone::removed, Gone::a_photo_removed}) {
          for (const auto& [at, nth] : {std::pair{"mask vase_r01_s002", 1}, std::pair{"RealityCapture", 2},
                                        std::pair{"colmap", 1}, std::pair{"viewer", 1},
                                        std::pair{"spin viewer", 2}}) {
            cases.push_back({folder, gone, at, nth});
          }
        }
      }
      return cases;
    }()),
    testsupport::named_by(words));

}  // namespace
}  // namespace pivotta

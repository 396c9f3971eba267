// A session folder moved away while its export writes into it, between two
// steps or two photos, as a photographer who tidies up meanwhile does it:
// renamed, or copied to another disk and then removed. The export (Metashape,
// COLMAP and the spin viewer) ends with the line that says so and never with
// success: no step makes the session again under its old name, and nothing
// more goes into the folder where it went. With the photos in the session, and
// in the camera software's own folder, where they stay found after the move.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "app/core/paths.h"
#include "app/exports/export_job.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/session_fixture.h"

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
  if (!c.photos_in_session) {
    // Where the camera software saved them, their sidecars beside them.
    fs::create_directories(watch);
    for (const auto& e : fs::directory_iterator(session)) {
      const fs::path ext = e.path().extension();
      if (ext == ".jpg" || ext == ".xmp") fs::rename(e.path(), watch / e.path().filename());
    }
  }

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

}  // namespace
}  // namespace pivotta

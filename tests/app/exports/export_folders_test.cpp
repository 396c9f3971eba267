// The folders an export makes below its session, as the window holds them
// while it writes: each folder a real export made is among them, and with RAW
// photos, the lens described and every step each of them is one it made.

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/exports/export_job.h"
#include "app/exports/masks.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using exports_test::only;
using exports_test::Ran;
using exports_test::run_export;
using testing::TempDir;

// Every folder below `session`, as a path relative to it.
std::set<fs::path> folders_below(const fs::path& session) {
  std::set<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(session)) {
    if (e.is_directory()) out.insert(fs::relative(e.path(), session));
  }
  return out;
}

struct FoldersCase {
  const char* name;
  ExportOptions options;
  testing::PhotoFile file;
  bool makes_each = false;  // the export makes every folder named
};

ExportOptions with_lens(ExportOptions o) {
  o.focal = 50.0;
  o.sensor = 36.0;
  return o;
}

class ExportFolders : public ::testing::TestWithParam<FoldersCase> {};

TEST_P(ExportFolders, AreTheFoldersTheExportMakesBelowItsSession) {
  const FoldersCase& c = GetParam();
  TempDir tmp;
  const fs::path session = tmp / "vase";
  testing::write_session(
      session,
      testing::turntable(
          {.rings = 1, .stops = 3, .mask_pass = true, .width = 2000, .height = 1333, .file = c.file}));
  const std::set<fs::path> before = folders_below(session);
  const Ran ran = run_export(session, c.options);
  // Without OpenCV the masks step refuses and the export stops there: what it
  // made is still among the folders named, but not all of them.
  const bool runs_through = !c.options.masks || masks_available();
  if (runs_through) {
    EXPECT_EQ(ran.error, "");
  }
  std::set<fs::path> made;
  for (const fs::path& folder : folders_below(session)) {
    if (!before.contains(folder)) made.insert(folder);
  }
  std::set<fs::path> named;
  for (const fs::path& folder : export_folders_below(session, c.options))
    named.insert(fs::relative(folder, session));
  for (const fs::path& folder : made) EXPECT_TRUE(named.contains(folder)) << folder << " made, not named";
  if (c.makes_each && runs_through) {
    EXPECT_EQ(made, named);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StepsAndSettings, ExportFolders,
    ::testing::Values(FoldersCase{"EveryStepRawPhotosAndTheLens",
                                  with_lens(only({"masks", "rc", "ms", "colmap", "viewer"})),
                                  testing::PhotoFile::raw, true},
                      FoldersCase{"ColmapOfJpegsWithoutTheLens", only({"colmap"}), testing::PhotoFile::jpeg},
                      FoldersCase{"MetashapeAlone", only({"ms"}), testing::PhotoFile::jpeg, true},
                      FoldersCase{"MasksAlone", only({"masks"}), testing::PhotoFile::jpeg, true},
                      FoldersCase{"NoneBelowTheSession", only({"rc", "viewer"}), testing::PhotoFile::jpeg,
                                  true}),
    [](const ::testing::TestParamInfo<FoldersCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pivotta
